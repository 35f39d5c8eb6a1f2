// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The setup window: eight pages, one per link box, and the console, mod folder and favourite-site
// settings. Every edit is written to the settings file the moment it is made; closing the window
// asks the main window to show the file's state.

#include <QMainWindow>
#include <array>
#include <cstdint>

#include "config.h"
#include "platform.h"

class QAction;
class QGroupBox;
class QLineEdit;
class QPushButton;

namespace brindle {

class LinkList;
class TwoRowTabs;

class frmSetup : public QMainWindow
{
    Q_OBJECT
public:
    static constexpr int kBoxes = config::kLinkBoxCount;

    explicit frmSetup(Dialogs& dialogs, QWidget* parent = nullptr);

    // Fills the lists and fields from the settings file; setting each field writes it back, so
    // missing keys come into being empty. Runs once, before the window is first shown.
    void Form_Load();

    // Page n (1 ... 8).
    void cmdAddLink_Click(int n);
    void cmdRemoveLink_Click(int n);
    void List_Click(int n, int row);
    void cmdVisible_Click(int n);
    void mnuEINI_Click();
    void mnuExit_Click();

    TwoRowTabs* tabs() const { return SSTab1; }

signals:
    // Show or hide link box n on the main window, at once.
    void boxVisibilityChanged(int n, bool visible);
    // The window is closing: the main window refills its boxes, then takes this site name for
    // its favourite-site button.
    void linkBoxesChanged();
    void siteNameChanged(const QString& name);
    void editorRequested();

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    struct Page
    {
        QPushButton* cmdVisible = nullptr;
        QLineEdit* txtBName = nullptr;
        QPushButton* cmdAddLink = nullptr;
        QPushButton* cmdRemoveLink = nullptr;
        LinkList* list = nullptr;
    };
    QWidget* buildPage(int n);
    QGroupBox* buildFtpFrame();
    QGroupBox* buildModFolderFrame();
    QGroupBox* buildWebsiteFrame();
    Page& page(int n) { return pages_[static_cast<size_t>(n - 1)]; }
    void bindField(QLineEdit* edit, const config::Key& key);
    void loadField(QLineEdit* edit, const config::Key& key);
    void refillList(int n);
    void Form_Unload();

    Dialogs& dialogs_;
    bool loading_ = false; // Form_Load is setting the fields from the file
    // The one file dialog: its file name lasts as long as the window.
    FileDialogState cnd;
    std::array<Page, kBoxes> pages_{};
    TwoRowTabs* SSTab1 = nullptr;
    QLineEdit* txtXboxIP = nullptr;
    QLineEdit* txtUser = nullptr;
    QLineEdit* txtPass = nullptr;
    QLineEdit* txtRemoteFolder = nullptr;
    QLineEdit* txtModFolder = nullptr;
    QLineEdit* txtFavName = nullptr;
    QLineEdit* txtFavURL = nullptr;
    QAction* mnuEINI = nullptr;
    QAction* mnuExit = nullptr;
};

} // namespace brindle
