// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The start-up window: eight link boxes of the user's tools and the buttons of the map and
// console chores.

#include <QMainWindow>
#include <array>
#include <cstdint>

#include "config.h"
#include "linkbox.h"
#include "platform.h"

class QAction;
class QPushButton;

namespace brindle {

class frmMain : public QMainWindow
{
    Q_OBJECT
public:
    static constexpr int kBoxes = config::kLinkBoxCount;

    frmMain(Dialogs& dialogs, Services& services, QWidget* parent = nullptr);

    // Fills the boxes and the favourite-site caption from the settings file, repairing a
    // missing entry count or favourite site. Runs once, before the window is first shown.
    void Form_Load();
    // Re-reads the entry counts and refills the eight boxes; leaves visibility and the
    // favourite-site caption alone and writes nothing.
    void LoadLinkBoxes();

    // "Go To " and the favourite site's name, on the favourite-site button.
    void setWebsiteCaption(const QString& siteName);

    LinkBox* linkBox(int n) const { return combos_[static_cast<size_t>(n - 1)]; }
    QPushButton* websiteButton() const { return cmdWebsite; }
    // The action buttons, for whoever carries out their work.
    QPushButton* cmdBackupButton() const { return cmdBackup; }
    QPushButton* cmdRestoreButton() const { return cmdRestore; }
    QPushButton* cmdApplyPPFButton() const { return cmdApplyPPF; }
    QPushButton* cmdCreatePPFButton() const { return cmdCreatePPF; }
    QPushButton* cmdOnlineButton() const { return cmdOnline; }
    QPushButton* cmdUpdateButton() const { return cmdUpdate; }
    QPushButton* cmdOMFButton() const { return cmdOMF; }
    QPushButton* cmdFTPButton() const { return cmdFTP; }
    // Shows or hides link box n at once (the setup window's visibility switch).
    void setBoxVisible(int n, bool visible);
    // The entry counts the boxes were last filled from.
    const std::array<std::int16_t, kBoxes>& entryCounts() const { return entryCounts_; }

    // Picking an entry of link box n (1 ... kBoxes) starts its program.
    void comboClick(int n);
    void mnuExit_Click();

signals:
    void setupRequested();
    void helpRequested();
    // The window is closing: the other windows close first.
    void closing();

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    void buildControls();
    void connectSlots();
    std::int16_t readCount(int n, bool repairEmpty);
    void fillBox(int n, int count);
    void setBoxName(int n, const QString& name);

    Dialogs& dialogs_;
    Services& services_;
    std::array<std::int16_t, kBoxes> entryCounts_{};
    std::array<LinkBox*, kBoxes> combos_{};
    QPushButton* cmdBackup = nullptr;
    QPushButton* cmdRestore = nullptr;
    QPushButton* cmdApplyPPF = nullptr;
    QPushButton* cmdCreatePPF = nullptr;
    QPushButton* cmdWebsite = nullptr;
    QPushButton* cmdOnline = nullptr;
    QPushButton* cmdUpdate = nullptr;
    QPushButton* cmdOMF = nullptr;
    QPushButton* cmdFTP = nullptr;
    QAction* mnuSetup = nullptr;
    QAction* mnuHelp = nullptr;
    QAction* mnuExit = nullptr;
};

} // namespace brindle
