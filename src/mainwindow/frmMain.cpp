// SPDX-License-Identifier: GPL-3.0-or-later
#include "frmMain.h"

#include <QAction>
#include <QCloseEvent>
#include <QComboBox>
#include <QCoreApplication>
#include <QFrame>
#include <QHBoxLayout>
#include <QMenuBar>
#include <QPushButton>
#include <QVBoxLayout>
#include <vector>

#include "backdrop.h"
#include "decoration.h"
#include "linkbox.h"
#include "wrappingbutton.h"

namespace brindle {

namespace {

// Builds one separator line for the layouts. It is hidden from assistive tools and drawn with
// Plain shadow in the fixed colour set on the WindowText role, which is the role a QFrame line is
// painted with.
QFrame* makeLine(QWidget* parent, const char* name, QFrame::Shape shape)
{
    auto* line = new QFrame(parent);
    line->setObjectName(QString::fromLatin1(name));
    line->setFrameShape(shape);
    line->setFrameShadow(QFrame::Plain);
    hideFromAssistiveTools(line);
    QPalette pal = line->palette();
    pal.setColor(QPalette::WindowText, QColor(0xc8, 0xd8, 0xe6, 0x90));
    line->setPalette(pal);
    return line;
}

} // namespace

// Settings are not read here: the boxes stay empty until Form_Load or LoadLinkBoxes fills them.
frmMain::frmMain(Dialogs& dialogs, Services& services, QWidget* parent)
    : QMainWindow(parent), dialogs_(dialogs), services_(services)
{
    setObjectName(QStringLiteral("frmMain"));
    setWindowTitle(tr("Brindle"));
    setWindowIcon(programIcon());
    // Fixed single border: no resizing, no minimize or maximize button.
    setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                   Qt::WindowCloseButtonHint | Qt::MSWindowsFixedSizeDialogHint);
    buildControls();
    connectSlots();
}

void frmMain::buildControls()
{
    auto* menu = menuBar();
    mnuSetup = menu->addAction(tr("Setup..."));
    mnuHelp = menu->addAction(tr("Help"));
    mnuExit = menu->addAction(tr("Exit"));
    mnuSetup->setObjectName(QStringLiteral("mnuSetup"));
    mnuHelp->setObjectName(QStringLiteral("mnuHelp"));
    mnuExit->setObjectName(QStringLiteral("mnuExit"));

    auto* backdrop = new Backdrop(this);
    setCentralWidget(backdrop);

    auto button = [backdrop](const char* name, const QString& caption) {
        auto* b = new QPushButton(caption, backdrop);
        b->setObjectName(QString::fromLatin1(name));
        return b;
    };
    cmdBackup = button("cmdBackup", tr("Backup your current mod"));
    cmdRestore = button("cmdRestore", tr("Restore your backup"));
    cmdApplyPPF = button("cmdApplyPPF", tr("Apply a PPF"));
    cmdCreatePPF = button("cmdCreatePPF", tr("Make a PPF"));
    cmdWebsite = new WrappingButton(tr("Go to"), backdrop);
    cmdWebsite->setObjectName(QStringLiteral("cmdWebsite"));
    cmdOnline = button("cmdOnline", tr("Check for new mods"));
    cmdUpdate = button("cmdUpdate", tr("Check for Program Updates"));
    cmdOMF = button("cmdOMF", tr("Open your mod folder"));
    cmdFTP = button("cmdFTP", tr("FTP to your maps"));
    const std::array<QPushButton*, 9> buttons{cmdBackup, cmdRestore, cmdApplyPPF, cmdCreatePPF, cmdWebsite,
                                              cmdOnline, cmdUpdate,  cmdOMF,      cmdFTP};

    // Both columns are as wide as the design (2415 twips) or the widest caption, whichever is more.
    int width = qRound(161.0 * logicalDpiX() / 96.0);
    // 161 px is 2415 twips at 96 dpi (15 twips per pixel). At 144 dpi the base becomes
    // qRound(241.5) = 242, and any wider caption widens every button and box.
    for (QPushButton* b : buttons)
        width = std::max(width, b->sizeHint().width());
    // Every button takes the height of the first one's size hint, so the rows of the right column
    // are equal.
    const int buttonHeight = cmdBackup->sizeHint().height();
    for (QPushButton* b : buttons) {
        b->setFixedWidth(width);
        b->setFixedHeight(buttonHeight);
    }
    // The favourite-site button gets twice the height. This is set after the loop so the common
    // height does not overwrite it.
    cmdWebsite->setFixedHeight(2 * buttonHeight);

    // combos_ is indexed from 0 while boxes are numbered from 1. Each box starts with its own
    // object name (Combo1 and so on) as edit text.
    for (int n = 1; n <= kBoxes; ++n) {
        auto* box = new LinkBox(backdrop);
        const QString name = QStringLiteral("Combo%1").arg(n);
        box->setObjectName(name);
        box->setFixedWidth(width);
        box->setEditText(name);
        box->setSpokenName(tr("Link box %1").arg(n));
        combos_[static_cast<size_t>(n - 1)] = box;
    }

    auto* left = new QVBoxLayout;
    left->setSpacing(0);
    // Spacing is 0, with a stretch only between boxes. The first and last box sit at the column's
    // ends, and the rest spread evenly over the height the right column needs.
    for (int n = 1; n <= kBoxes; ++n) {
        if (n > 1)
            left->addStretch(1);
        left->addWidget(linkBox(n));
    }

    auto* right = new QVBoxLayout;
    // The gap is an eighth of a button's height, at least 2 px: 23 px buttons give 2 and 40 px
    // buttons give 5.
    right->setSpacing(std::max(2, buttonHeight / 8));
    right->addWidget(cmdBackup);
    right->addWidget(cmdRestore);
    right->addWidget(makeLine(backdrop, "Line3", QFrame::HLine));
    right->addWidget(cmdApplyPPF);
    right->addWidget(cmdCreatePPF);
    right->addWidget(makeLine(backdrop, "Line2", QFrame::HLine));
    right->addWidget(cmdWebsite);
    right->addWidget(cmdOnline);
    right->addWidget(cmdUpdate);
    right->addWidget(makeLine(backdrop, "Line4", QFrame::HLine));
    right->addWidget(cmdOMF);
    right->addWidget(cmdFTP);

    auto* columns = new QHBoxLayout(backdrop);
    columns->addLayout(left);
    columns->addWidget(makeLine(backdrop, "Line5", QFrame::VLine));
    columns->addLayout(right);
    // Fixed at the size the layout needs for the current font.
    layout()->setSizeConstraint(QLayout::SetFixedSize);

    // The boxes in their order, then the buttons.
    std::vector<QWidget*> order;
    for (int n = 1; n <= kBoxes; ++n)
        order.push_back(linkBox(n));
    // The buttons' tab order follows this list, not their top-to-bottom places in the right
    // column.
    order.insert(order.end(), {cmdBackup, cmdRestore, cmdOnline, cmdFTP, cmdWebsite, cmdUpdate, cmdApplyPPF,
                               cmdCreatePPF, cmdOMF});
    // Each setTabOrder call links one pair, so the loop chains the whole list in sequence.
    for (size_t i = 1; i < order.size(); ++i)
        setTabOrder(order[i - 1], order[i]);
}

void frmMain::connectSlots()
{
    // n is captured by value so each box's lambda reports its own number.
    for (int n = 1; n <= kBoxes; ++n)
        connect(linkBox(n), &LinkBox::picked, this, [this, n] { comboClick(n); });
    connect(mnuExit, &QAction::triggered, this, &frmMain::mnuExit_Click);
    // Setup and help only emit signals; this window opens nothing for them itself.
    connect(mnuSetup, &QAction::triggered, this, &frmMain::setupRequested);
    connect(mnuHelp, &QAction::triggered, this, &frmMain::helpRequested);
}

std::int16_t frmMain::readCount(int n, bool repairEmpty)
{
    // When the count is empty and repairEmpty is set, the initial value is written back. The count
    // returned is still parsed from the empty text read before the repair.
    const config::Key key = config::boxCount(n);
    const QString text = config::read(key);
    if (text.isEmpty() && repairEmpty)
        config::write(key, key.initial);
    return config::parseCount(text);
}

void frmMain::setBoxName(int n, const QString& name)
{
    linkBox(n)->setName(name);
    // With no name, the box is still announced by its number.
    linkBox(n)->setSpokenName(name.isEmpty() ? tr("Link box %1").arg(n)
                                             : tr("Link box %1: %2").arg(n).arg(name));
}

void frmMain::fillBox(int n, int count)
{
    QStringList items;
    // A negative count reserves nothing and runs no loop, so the box is left empty after clear.
    items.reserve(std::max(count, 0));
    // An empty setting still becomes an entry, so positions stay aligned with the 1-based link
    // keys that comboClick reads.
    for (int k = 1; k <= count; ++k)
        items << config::read(config::boxItem(n, k));
    QComboBox* box = linkBox(n);
    box->clear();
    box->insertItems(0, items);
}

void frmMain::setBoxVisible(int n, bool visible)
{
    linkBox(n)->setVisible(visible);
}

void frmMain::Form_Load()
{
    // All counts are read before any box is filled, and this first loop also repairs empty counts
    // in the file.
    const config::ReadSnapshot snapshot;
    for (int n = 1; n <= kBoxes; ++n)
        entryCounts_[static_cast<size_t>(n - 1)] = readCount(n, true);

    for (int n = 1; n <= kBoxes; ++n) {
        const QString visible = config::read(config::boxVisible(n));
        // Only an exact "0" or "1" changes visibility. Any other value, empty included, leaves the
        // box as it was built, not hidden.
        if (visible == u"0")
            linkBox(n)->setVisible(false);
        else if (visible == u"1")
            linkBox(n)->setVisible(true);
        const QString name = config::read(config::boxName(n));
        fillBox(n, entryCounts_[static_cast<size_t>(n - 1)]);
        setBoxName(n, name);
    }

    const QString site = config::read(config::kSiteName);
    if (site.isEmpty()) {
        // A missing address is written only together with a missing name, never on its own.
        config::write(config::kSiteName, config::kSiteName.initial);
        // A user who cleared the name keeps the address they stored.
        if (config::read(config::kSiteUrl).isEmpty())
            config::write(config::kSiteUrl, config::kSiteUrl.initial);
    }
    // The name as read before the repair: a first start shows "Go To " alone.
    setWebsiteCaption(site);
}

void frmMain::setWebsiteCaption(const QString& siteName)
{
    cmdWebsite->setText(tr("Go To ") + siteName);
    // With an empty name the caption would be "Go To " alone, so a descriptive spoken name is used
    // instead.
    cmdWebsite->setAccessibleName(siteName.isEmpty() ? tr("Go to your favourite site") : cmdWebsite->text());
}

void frmMain::LoadLinkBoxes()
{
    const config::ReadSnapshot snapshot;
    for (int n = 1; n <= kBoxes; ++n)
        entryCounts_[static_cast<size_t>(n - 1)] = readCount(n, false);
    for (int n = 1; n <= kBoxes; ++n) {
        const QString name = config::read(config::boxName(n));
        fillBox(n, entryCounts_[static_cast<size_t>(n - 1)]);
        setBoxName(n, name);
    }
}

void frmMain::comboClick(int n)
{
    QComboBox* box = linkBox(n);
    const int position = box->currentIndex();
    // currentIndex is -1 when nothing is selected. Position 0 maps to link 1, as the settings keys
    // count from 1.
    if (position < 0 || position >= box->count())
        return;
    const QString link = config::read(config::boxLink(n, position + 1));
    startProgram(dialogs_, services_, this, link);
}

void frmMain::mnuExit_Click()
{
    // Ends at once: no window's closing handling runs; every setting is already written.
    QCoreApplication::exit(0);
}

void frmMain::closeEvent(QCloseEvent* event)
{
    // Emitted before the base handler accepts the event, so receivers act while this window is
    // still open.
    emit closing();
    QMainWindow::closeEvent(event);
}

} // namespace brindle
