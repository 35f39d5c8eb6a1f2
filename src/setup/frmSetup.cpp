// SPDX-License-Identifier: GPL-3.0-or-later
#include "frmSetup.h"

#include <QAction>
#include <QCloseEvent>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenuBar>
#include <QPushButton>
#include <QScopedValueRollback>
#include <QScopeGuard>
#include <QVBoxLayout>
#include <QValidator>
#include <functional>
#include <limits>

#include "backdrop.h"
#include "linklist.h"
#include "tworowtabs.h"
#include "wrappingbutton.h"

namespace brindle {

namespace {

constexpr int kTabsPerRow = 4;
constexpr int kMostEntries = 999; // the add reads the count through three characters

// Design-time texts: the load replaces every one of them before the window shows.
const char* const kDesignIp = "192.168.0.20";
const char* const kDesignUser = "xbox";
const char* const kDesignPass = "kelp";
const char* const kDesignRemoteFolder = "/F/Games/Halo 2/Maps/";
const char* const kDesignModFolder = "C:\\Halo2Mods\\";

int scaled(const QWidget* w, int pixelsAt96)
{
    return qRound(pixelsAt96 * w->logicalDpiX() / 96.0);
}

// The console address box takes at most kIpLength characters. Longer text is refused whole, never
// cut: a cut address is another console's. A refused paste is reported (typing past the end just
// stops); an address stored longer, by hand, is shown and kept whole.
constexpr int kIpLength = 15;

class AddressLength : public QValidator
{
public:
    // While *loading, the stored value is taken as it is.
    AddressLength(QLineEdit* edit, const bool* loading, std::function<void()> refused)
        : QValidator(edit), edit_(edit), loading_(loading), refused_(std::move(refused))
    {
    }
    State validate(QString& input, int&) const override
    {
        if (*loading_ || input.size() <= kIpLength || input.size() <= last_.size()) {
            last_ = input;
            return Acceptable;
        }
        // More than one character at once: a paste, worth a word.
        if (input.size() - last_.size() > 1)
            QMetaObject::invokeMethod(edit_, refused_, Qt::QueuedConnection);
        return Invalid;
    }

private:
    QLineEdit* edit_;
    const bool* loading_;
    std::function<void()> refused_;
    mutable QString last_; // the text as last taken
};

QLabel* buddyLabel(const QString& text, QLineEdit* field, QWidget* parent)
{
    auto* label = new QLabel(text, parent);
    label->setBuddy(field);
    QString spoken = text;
    if (spoken.endsWith(u':'))
        spoken.chop(1);
    field->setAccessibleName(spoken);
    return label;
}

} // namespace

frmSetup::frmSetup(Dialogs& dialogs, QWidget* parent) : QMainWindow(parent), dialogs_(dialogs)
{
    setObjectName(QStringLiteral("frmSetup"));
    setWindowTitle(tr("Setup"));
    setWindowIcon(programIcon());
    // Fixed dialog border: no resizing, no minimize or maximize button.
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                   Qt::WindowCloseButtonHint | Qt::MSWindowsFixedSizeDialogHint);
    cnd.filter = tr("Executables (*.exe)|*.exe|All files (*)|*");

    mnuEINI = menuBar()->addAction(tr("Edit INI..."));
    mnuEINI->setObjectName(QStringLiteral("mnuEINI"));
    mnuExit = menuBar()->addAction(tr("Exit"));
    mnuExit->setObjectName(QStringLiteral("mnuExit"));
    connect(mnuEINI, &QAction::triggered, this, &frmSetup::mnuEINI_Click);
    connect(mnuExit, &QAction::triggered, this, &frmSetup::mnuExit_Click);

    auto* central = new QWidget(this);
    setCentralWidget(central);
    SSTab1 = new TwoRowTabs(kTabsPerRow, central);
    SSTab1->setObjectName(QStringLiteral("SSTab1"));
    for (int n = 1; n <= kBoxes; ++n)
        SSTab1->addPage(buildPage(n), tr("Box #%1").arg(n));
    SSTab1->setCurrentIndex(1); // "Box #2" at every opening

    auto* column = new QVBoxLayout(central);
    column->addWidget(SSTab1);
    column->addWidget(buildFtpFrame());
    column->addWidget(buildModFolderFrame());
    column->addWidget(buildWebsiteFrame());
    // Fixed at the size the layout needs for the current font.
    layout()->setSizeConstraint(QLayout::SetFixedSize);
}

QWidget* frmSetup::buildPage(int n)
{
    auto* w = new QWidget;
    w->setObjectName(QStringLiteral("page%1").arg(n));
    Page& p = page(n);

    auto* nameLabel = new QLabel(tr("Name for Drop-Down box:"), w);
    p.txtBName = new QLineEdit(tr("Name"), w);
    p.txtBName->setObjectName(QStringLiteral("txtBName%1").arg(n));
    nameLabel->setBuddy(p.txtBName);
    p.txtBName->setAccessibleName(tr("Name for drop-down box %1").arg(n));
    bindField(p.txtBName, config::boxName(n));

    p.cmdAddLink = new WrappingButton(tr("Add a link"), w);
    p.cmdAddLink->setObjectName(QStringLiteral("cmdAddLink%1").arg(n));
    p.cmdAddLink->setAccessibleName(tr("Add a link to box %1").arg(n));
    p.cmdRemoveLink = new WrappingButton(tr("Remove a link"), w);
    p.cmdRemoveLink->setObjectName(QStringLiteral("cmdRemoveLink%1").arg(n));
    p.cmdRemoveLink->setAccessibleName(tr("Remove the last link of box %1").arg(n));
    // Square, big enough for the longer caption on two lines.
    const int side = std::max(
        {2 * p.cmdAddLink->sizeHint().height(),
         p.cmdRemoveLink->fontMetrics().horizontalAdvance(tr("Remove a")) + scaled(w, 16), scaled(w, 57)});
    p.cmdAddLink->setFixedSize(side, side);
    p.cmdRemoveLink->setFixedSize(side, side);

    p.cmdVisible = new QPushButton(tr("Visible"), w);
    p.cmdVisible->setObjectName(QStringLiteral("cmdVisible%1").arg(n));
    // A toggle for assistive tools: its name stays, its checked state says what the caption says.
    p.cmdVisible->setCheckable(true);
    p.cmdVisible->setChecked(true);
    p.cmdVisible->setAccessibleName(tr("Box %1 visible").arg(n));
    p.cmdVisible->setAccessibleDescription(tr("Shows or hides box %1 on the main window").arg(n));

    auto* linksLabel = new QLabel(tr("Edit Links:"), w);
    p.list = new LinkList(w);
    p.list->setObjectName(QStringLiteral("List%1").arg(n));
    p.list->setAccessibleName(tr("Links of box %1").arg(n));
    linksLabel->setBuddy(p.list);
    p.list->setMinimumSize(scaled(w, 180), scaled(w, 96));

    connect(p.cmdAddLink, &QPushButton::clicked, this, [this, n] { cmdAddLink_Click(n); });
    connect(p.cmdRemoveLink, &QPushButton::clicked, this, [this, n] { cmdRemoveLink_Click(n); });
    connect(p.cmdVisible, &QPushButton::clicked, this, [this, n] { cmdVisible_Click(n); });
    connect(p.list, &LinkList::chosen, this, [this, n](int row) { List_Click(n, row); });

    auto* buttons = new QHBoxLayout;
    buttons->addWidget(p.cmdAddLink);
    buttons->addWidget(p.cmdRemoveLink);
    buttons->addStretch(1);

    auto* left = new QVBoxLayout;
    left->addSpacing(p.cmdVisible->sizeHint().height() / 2);
    left->addWidget(nameLabel);
    left->addWidget(p.txtBName);
    left->addLayout(buttons);
    left->addStretch(1);

    auto* right = new QVBoxLayout;
    right->addWidget(p.cmdVisible, 0, Qt::AlignRight);
    right->addWidget(linksLabel);
    right->addWidget(p.list, 1);

    auto* columns = new QHBoxLayout(w);
    columns->setContentsMargins(0, 0, 0, 0);
    columns->addLayout(left, 1);
    columns->addLayout(right, 1);
    return w;
}

QGroupBox* frmSetup::buildFtpFrame()
{
    auto* frame = new QGroupBox(tr("Xbox FTP Settings"));
    frame->setObjectName(QStringLiteral("frmFTP"));
    auto edit = [frame](const char* name, const char* text) {
        auto* e = new QLineEdit(QString::fromUtf8(text), frame);
        e->setObjectName(QString::fromLatin1(name));
        return e;
    };
    txtXboxIP = edit("txtXboxIP", kDesignIp);
    txtXboxIP->setValidator(new AddressLength(txtXboxIP, &loading_, [this] {
        tell(dialogs_, this,
             tr("The Xbox's IP address takes at most %1 characters; the pasted text was not taken.")
                 .arg(kIpLength),
             Icon::Exclamation);
    }));
    txtUser = edit("txtUser", kDesignUser);
    txtPass = edit("txtPass", kDesignPass); // shown in clear, as the user asked to see it
    txtRemoteFolder = edit("txtRemoteFolder", kDesignRemoteFolder);

    auto* grid = new QGridLayout(frame);
    grid->addWidget(buddyLabel(tr("Your Xbox's IP:"), txtXboxIP, frame), 0, 0);
    grid->addWidget(txtXboxIP, 0, 1);
    grid->addWidget(buddyLabel(tr("Username:"), txtUser, frame), 1, 0);
    grid->addWidget(txtUser, 1, 1);
    grid->addWidget(buddyLabel(tr("Password:"), txtPass, frame), 1, 2);
    grid->addWidget(txtPass, 1, 3);
    grid->addWidget(buddyLabel(tr("Remote Halo 2 Map Folder:"), txtRemoteFolder, frame), 2, 0, 1, 2);
    grid->addWidget(txtRemoteFolder, 2, 2, 1, 2);
    grid->setColumnStretch(1, 1);
    grid->setColumnStretch(3, 1);

    bindField(txtXboxIP, config::kXboxIp);
    bindField(txtUser, config::kXboxUser);
    bindField(txtPass, config::kXboxPass);
    bindField(txtRemoteFolder, config::kRemoteFolder);
    return frame;
}

QGroupBox* frmSetup::buildModFolderFrame()
{
    auto* frame = new QGroupBox(tr("Where Is Your Halo 2 Modding Folder?"));
    frame->setObjectName(QStringLiteral("Frame1"));
    txtModFolder = new QLineEdit(QString::fromUtf8(kDesignModFolder), frame);
    txtModFolder->setObjectName(QStringLiteral("txtModFolder"));
    txtModFolder->setAccessibleName(tr("Halo 2 modding folder"));
    auto* box = new QVBoxLayout(frame);
    box->addWidget(txtModFolder);
    bindField(txtModFolder, config::kModFolder);
    return frame;
}

QGroupBox* frmSetup::buildWebsiteFrame()
{
    auto* frame = new QGroupBox(tr("Define Your Favorite Halo 2 Modding Website"));
    frame->setObjectName(QStringLiteral("frmWebiste"));
    txtFavName = new QLineEdit(config::kDefaultSiteName, frame);
    txtFavName->setObjectName(QStringLiteral("txtFavName"));
    txtFavURL = new QLineEdit(config::kDefaultSiteUrl, frame);
    txtFavURL->setObjectName(QStringLiteral("txtFavURL"));
    auto* grid = new QGridLayout(frame);
    grid->addWidget(buddyLabel(tr("Name:"), txtFavName, frame), 0, 0);
    grid->addWidget(txtFavName, 0, 1);
    grid->addWidget(buddyLabel(tr("URL:"), txtFavURL, frame), 1, 0);
    grid->addWidget(txtFavURL, 1, 1);
    txtFavName->setAccessibleName(tr("Favorite site name"));
    txtFavURL->setAccessibleName(tr("Favorite site URL"));
    bindField(txtFavName, config::kSiteNameTyped);
    bindField(txtFavURL, config::kSiteUrl);
    return frame;
}

void frmSetup::bindField(QLineEdit* edit, const config::Key& key)
{
    // No field cuts what is typed or pasted: a cut address, folder or password is another one.
    edit->setMaxLength(std::numeric_limits<int>::max());
    // Every change, typed, pasted or set by the load, is stored exactly as the box holds it.
    connect(edit, &QLineEdit::textChanged, this, [key](const QString& text) { config::write(key, text); });
}

void frmSetup::loadField(QLineEdit* edit, const config::Key& key)
{
    edit->setText(config::readWhole(key));
}

void frmSetup::Form_Load()
{
    const config::ReadSnapshot snapshot;
    const QScopedValueRollback loading(loading_, true);
    for (int n = 1; n <= kBoxes; ++n)
        refillList(n);

    // Each field is written back by its change handler as the load sets it, so each is read
    // whole: a narrower read would store a cut value back the moment the window opens.
    for (int n = 1; n <= kBoxes; ++n)
        loadField(page(n).txtBName, config::boxName(n));

    // In this order.
    loadField(txtXboxIP, config::kXboxIp);
    loadField(txtUser, config::kXboxUser);
    loadField(txtPass, config::kXboxPass);
    loadField(txtRemoteFolder, config::kRemoteFolder);
    loadField(txtFavName, config::kSiteNameTyped);
    loadField(txtFavURL, config::kSiteUrl);
    loadField(txtModFolder, config::kModFolder);
    for (QLineEdit* field : findChildren<QLineEdit*>())
        field->setCursorPosition(0); // long values show their beginning
}

void frmSetup::refillList(int n)
{
    const config::ReadSnapshot snapshot;
    LinkList* list = page(n).list;
    list->clear();
    const int count = config::readCount(n);
    QStringList items;
    items.reserve(std::max(count, 0));
    for (int k = 1; k <= count; ++k)
        items << config::read(config::boxItem(n, k));
    list->addItems(items);
}

void frmSetup::cmdAddLink_Click(int n)
{
    // A count of 999 or more does not fit the three characters the add reads; adding would
    // overwrite entries of the box.
    if (config::readCount(n) >= kMostEntries) {
        tell(dialogs_, this,
             tr("Box %1 already holds %2 links, the most a box can hold. Remove a link before adding "
                "another.")
                 .arg(n)
                 .arg(kMostEntries),
             Icon::Exclamation);
        return;
    }
    dialogs_.showOpenDialog(this, cnd);
    if (cnd.fileName.isEmpty()) {
        dialogs_.messageBox(
            this,
            Message{tr("Please specify a program to load!"), Buttons::Ok, Icon::Critical, tr("Error"), {}});
        return;
    }
    const QString name =
        dialogs_.inputBox(this, tr("Specify a name for your new link"), QString()).value_or(QString());

    const int count = std::max<int>(config::readCount(n), 0);
    const int k = count + 1;
    config::write(config::boxItem(n, k), name);
    config::write(config::boxLink(n, k), cnd.fileName);
    config::write(config::boxCount(n), QString::number(k));
    refillList(n);
}

void frmSetup::cmdRemoveLink_Click(int n)
{
    LinkList* list = page(n).list;
    const int last = list->count() - 1;
    if (last < 0) {
        tell(dialogs_, this, tr("There is no link to remove in box %1.").arg(n), Icon::Exclamation);
        return;
    }
    delete list->takeItem(last);
    // The entry's keys stay above the new count; the next add overwrites them.
    config::write(config::boxCount(n), QString::number(last));
}

void frmSetup::List_Click(int n, int row)
{
    if (row < 0)
        return;
    const int k = row + 1;
    // A cancelled dialog or prompt leaves the entry as it was: no empty path or stale file over
    // a working link.
    if (!dialogs_.showOpenDialog(this, cnd))
        return;
    const std::optional<QString> name =
        dialogs_.inputBox(this, tr("Enter a name for your new item."), QString());
    if (!name)
        return;
    config::write(config::boxItem(n, k), *name);
    config::write(config::boxLink(n, k), cnd.fileName);
}

void frmSetup::cmdVisible_Click(int n)
{
    QPushButton* button = page(n).cmdVisible;
    // The click has toggled the check already; it follows the caption, whatever the file held.
    const auto followCaption = qScopeGuard([button] { button->setChecked(button->text() == tr("Visible")); });
    const QString flag = config::read(config::boxVisible(n));
    if (flag == u"0") {
        emit boxVisibilityChanged(n, true);
        button->setText(tr("Visible"));
        config::write(config::boxVisible(n), QStringLiteral("1"));
    } else if (flag == u"1") {
        emit boxVisibilityChanged(n, false);
        button->setText(tr("Invisible"));
        config::write(config::boxVisible(n), QStringLiteral("0"));
    }
}

void frmSetup::mnuEINI_Click()
{
    tell(dialogs_, this,
         tr("Editing the INI file by hand is still new and may not be entirely stable. Don't worry too "
            "much: the worst it can do is muddle your settings file."));
    emit editorRequested();
}

void frmSetup::mnuExit_Click()
{
    close();
}

void frmSetup::Form_Unload()
{
    emit linkBoxesChanged();
    emit siteNameChanged(config::read(config::kSiteName));
}

void frmSetup::closeEvent(QCloseEvent* event)
{
    Form_Unload();
    QMainWindow::closeEvent(event);
}

} // namespace brindle
