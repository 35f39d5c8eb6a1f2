// SPDX-License-Identifier: GPL-3.0-or-later
#include "frmHelp.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QDir>
#include <QFrame>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QPainter>
#include <QPushButton>
#include <QStyleOptionFocusRect>
#include <QVBoxLayout>

#include "backdrop.h"
#include "config.h"
#include "decoration.h"
#include "version.h"

namespace brindle {

namespace {

// The three sites, each opened at its home page.
const QString kAuthorSite = QStringLiteral("http://brindle.example.com/");
const QString kCommunitySite = QStringLiteral("http://modding.example.org/");
const QString kNewModsHost = QStringLiteral("http://mods.example.net/");

// Accessibility interface that presents a LinkLabel to assistive tools as a link, with its address
// as the value and a single press action that opens it.
class LinkAccessible : public QAccessibleWidget
{
public:
    explicit LinkAccessible(QWidget* widget) : QAccessibleWidget(widget, QAccessible::Link) {}

    // The accessible name falls back to the visible caption only when no explicit accessible name
    // was set. The value is the target address, so a screen reader can announce where the link
    // leads.
    QString text(QAccessible::Text t) const override
    {
        const auto* link = static_cast<LinkLabel*>(widget());
        if (t == QAccessible::Name && link->accessibleName().isEmpty())
            return link->text();
        if (t == QAccessible::Value)
            return link->address();
        return QAccessibleWidget::text(t);
    }
    // Starts from the state the base widget reports, so focus and visibility bits are kept, and
    // adds the linked flag.
    QAccessible::State state() const override
    {
        QAccessible::State s = QAccessibleWidget::state();
        s.linked = true;
        return s;
    }
    // Only the press action is offered. doAction emits the same activated signal that a click or
    // key press emits, so all three paths reach the owner's slot.
    QStringList actionNames() const override { return {pressAction()}; }
    void doAction(const QString& name) override
    {
        if (name == pressAction()) {
            auto* link = static_cast<LinkLabel*>(widget());
            emit link->activated(link->address());
        }
    }
};

// Factory handed to QAccessible. It is called with each object's meta-object class name, namespace
// included. It returns nullptr for every other class, so Qt falls back to its default interfaces.
QAccessibleInterface* linkAccessibleFactory(const QString& className, QObject* object)
{
    if (className == QLatin1String("brindle::LinkLabel") && object && object->isWidgetType())
        return new LinkAccessible(static_cast<QWidget*>(object));
    // A window of its own without an owner, yet a dialog to the user.
    if (className == QLatin1String("brindle::frmHelp") && object && object->isWidgetType())
        return new QAccessibleWidget(static_cast<QWidget*>(object), QAccessible::Dialog);
    return nullptr;
}

// Builds a plain-text label, so any markup in a translated string is shown literally. Wrapping is
// on by default, and callers pass false for single-line captions.
QLabel* label(const char* name, const QString& text, QWidget* parent, bool wrap = true)
{
    auto* l = new QLabel(text, parent);
    l->setObjectName(QString::fromLatin1(name));
    l->setWordWrap(wrap);
    l->setTextFormat(Qt::PlainText);
    return l;
}

// A sunken horizontal rule placed between sections. It is hidden from assistive tools because it
// carries no content.
QFrame* line(const char* name, QWidget* parent)
{
    auto* f = new QFrame(parent);
    f->setObjectName(QString::fromLatin1(name));
    f->setFrameShape(QFrame::HLine);
    f->setFrameShadow(QFrame::Sunken);
    hideFromAssistiveTools(f);
    return f;
}

} // namespace

// The function-local static runs its lambda once per process, so the factory is installed the
// first time any LinkLabel is built. That happens before assistive tools ask for the label's
// interface.
LinkLabel::LinkLabel(const QString& caption, QString address, QWidget* parent)
    : QLabel(caption, parent), address_(std::move(address))
{
    static const bool installed = [] {
        QAccessible::installFactory(linkAccessibleFactory);
        return true;
    }();
    (void)installed;
    // Styled as a hyperlink: underlined blue text and a pointing-hand cursor. StrongFocus makes it
    // reachable by Tab, and the tooltip shows the address.
    setTextFormat(Qt::PlainText);
    QFont f = font();
    f.setUnderline(true);
    setFont(f);
    QPalette pal = palette();
    pal.setColor(QPalette::WindowText, QColor(0, 0, 255));
    setPalette(pal);
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::StrongFocus);
    setToolTip(address_);
}

// Fires only on a left-button release that is still inside the label, so pressing and dragging off
// cancels the activation. The base handler runs in either case.
void LinkLabel::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
        emit activated(address_);
    QLabel::mouseReleaseEvent(event);
}

// Return, Enter and Space activate the link and are not passed on. Every other key goes to QLabel.
void LinkLabel::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter || event->key() == Qt::Key_Space) {
        emit activated(address_);
        return;
    }
    QLabel::keyPressEvent(event);
}

// QLabel draws no focus indicator. After the normal paint, a style focus rectangle is drawn over
// the label whenever it has focus, which gives keyboard users a visible cue.
void LinkLabel::paintEvent(QPaintEvent* event)
{
    QLabel::paintEvent(event);
    if (hasFocus()) {
        QPainter painter(this);
        QStyleOptionFocusRect opt;
        opt.initFrom(this);
        opt.backgroundColor = palette().color(QPalette::Window);
        style()->drawPrimitive(QStyle::PE_FrameFocusRect, &opt, &painter, this);
    }
}

// The whole window is built here. The dialogs and services objects are kept for openSite, which
// uses them when a link is activated.
frmHelp::frmHelp(Dialogs& dialogs, Services& services, QWidget* parent)
    : QWidget(parent), dialogs_(dialogs), services_(services)
{
    setObjectName(QStringLiteral("frmHelp"));
    setWindowTitle(tr("About This Program"));
    setWindowIcon(programIcon());
    // A fixed tool window: small title bar with a close box only.
    setWindowFlags(Qt::Tool | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint |
                   Qt::MSWindowsFixedSizeDialogHint);

    // Header: title and author on the left, and the contact address at the top right. The address
    // can be selected with the mouse so it can be copied.
    auto* Label1 = label("Label1", tr("Brindle"), this, false);
    auto* Label2 = label("Label2", tr("by Ansel Wardrop"), this, false);
    auto* Label7 = label("Label7", tr("ansel@brindle.example.com"), this, false);
    Label7->setTextInteractionFlags(Qt::TextSelectableByMouse);

    auto* Label3 = label(
        "Label3",
        tr("This simple program allows you to store your Halo 2 modding programs for quick access. It also "
           "gives you quick access to things that would otherwise take running through folders or other "
           "dialogs, like opening your xbox's FTP and backing up maps. It was bult with simplicity in mind, "
           "while allowing the most flexibility."),
        this);
    auto* Label4 = label("Label4",
                         tr("To open your programs: Just click on the down arrows on the boxes on the main "
                            "window to see your programs. Click one to start it up."),
                         this);
    auto* Label5 = label(
        "Label5",
        tr("To backup your map: Are you modding, and don't want to take the time to copy your mod, make a "
           "new "
           "folder, and paste it there? Well, just click \"Backup your current mod\" and a simple dialog "
           "will "
           "pop up asking for the mapfile you want to make a backup of. Once you've made a backup, you can "
           "restore it through \"Restore your backup\". It will delete the file you are using and overwrite "
           "it with the backup file."),
        this);
    auto* Label6 = label(
        "Label6",
        tr("To add new programs: Just click \"Setup\" on top of the main window to be brought to the setup "
           "window. In the box that asks for the name of the drop-down box, you can name the boxes that "
           "appear on the main window. By clicking \"Add link\", a window will pop up asking for the name of "
           "your new addition as well as the location. You can go between different boxes using the tabs at "
           "the top. A more advanced \"Edit INI\" Function will be enabled later as soon as I add it."),
        this);
    auto* Label8 =
        label("Label8",
              tr("To Quick FTP into your maps folder: In the setup window, just insert your xbox's "
                 "FTP settings, then click FTP to your maps on the main window and a browser will "
                 "pop up with your Halo 2 map folder."),
              this);
    // %1 is filled with tr("Go To ") followed by config::kDefaultSiteName, so the quoted button
    // caption is built from the default site name.
    auto* Label9 = label(
        "Label9",
        tr("To add your own favorite Halo 2 modding website: The button on the main window labeled \"%1\" is "
           "completely configurable for your favorite Halo 2 moding website. Just insert the name you want "
           "displayed and the URL on the settings window and the button will then point at your website!")
            .arg(tr("Go To ") + config::kDefaultSiteName),
        this);
    auto* Label10 = label("Label10",
                          tr("Check For New Mods: This button points at a website set up to be updated with "
                             "downloads for new Halo 2 mods. The website is updated as often as I can do it, "
                             "so check there often to see if there are any new additions!"),
                          this);

    // Command1 is the default button, so Return triggers it unless a focused link has already
    // consumed the key.
    Command1 = new QPushButton(tr("OK"), this);
    Command1->setObjectName(QStringLiteral("Command1"));
    Command1->setDefault(true);
    auto* Label14 = label("Label14", tr("Recoginition goes to:"), this, false);
    // The three links are members, unlike the other labels, because their click slots read the
    // address back from the label.
    Label11 = new LinkLabel(tr("Brindle Home"), kAuthorSite, this);
    Label11->setObjectName(QStringLiteral("Label11"));
    Label12 = new LinkLabel(tr("Example Modding Site"), kCommunitySite, this);
    Label12->setObjectName(QStringLiteral("Label12"));
    Label13 = new LinkLabel(tr("Mods Net"), kNewModsHost, this);
    Label13->setObjectName(QStringLiteral("Label13"));
    auto* Label15 = label("Label15", tr("Corin Halloway: testing, hosting and code samples"), this);

    // The button closes the window. Each link's activated signal goes to its own slot, and that
    // slot ignores the emitted address and re-reads it from its label.
    connect(Command1, &QPushButton::clicked, this, &frmHelp::Command1_Click);
    connect(Label11, &LinkLabel::activated, this, &frmHelp::Label11_Click);
    connect(Label12, &LinkLabel::activated, this, &frmHelp::Label12_Click);
    connect(Label13, &LinkLabel::activated, this, &frmHelp::Label13_Click);

    auto* heading = new QGridLayout;
    heading->addWidget(Label1, 0, 0);
    heading->addWidget(Label2, 1, 0);
    heading->addWidget(Label7, 0, 1, Qt::AlignRight | Qt::AlignTop);
    heading->setColumnStretch(0, 1);

    auto* bottom = new QHBoxLayout;
    bottom->addWidget(Command1);
    // Leaves a gap of half the button's height between the OK button and the credits caption.
    bottom->addSpacing(Command1->sizeHint().height() / 2);
    bottom->addWidget(Label14);
    // For each of the three links, a zero-spacing row places its comma flush against it. The
    // commas are hidden from assistive tools so a screen reader reads only the link names.
    const char* commas[] = {"Label16", "Label17", "Label18"};
    LinkLabel* links[] = {Label11, Label12, Label13};
    for (int i = 0; i < 3; ++i) {
        // The comma right after its link.
        auto* pair = new QHBoxLayout;
        pair->setSpacing(0);
        pair->addWidget(links[i]);
        QLabel* comma = label(commas[i], tr(","), this, false);
        hideFromAssistiveTools(comma);
        pair->addWidget(comma);
        bottom->addLayout(pair);
    }
    // The trailing stretch keeps the button, credits and links packed to the left.
    bottom->addStretch(1);

    auto* column = new QVBoxLayout(this);
    column->addLayout(heading);
    column->addWidget(line("Line1", this));
    QWidget* paragraphs[] = {Label3, Label4, Label5, Label6, Label8, Label9, Label10};
    const char* lines[] = {"Line2", "Line3", "Line4", "Line5", "Line6", "Line7"};
    // A rule goes before every paragraph except the first. Seven paragraphs therefore use all six
    // rule names, lines[i - 1] for i from 1 to 6.
    for (int i = 0; i < 7; ++i) {
        if (i > 0)
            column->addWidget(line(lines[i - 1], this));
        column->addWidget(paragraphs[i]);
    }
    // Leaves a gap of a third of the button's height above the bottom row.
    column->addSpacing(Command1->sizeHint().height() / 3);
    column->addLayout(bottom);
    column->addWidget(Label15);
    // Which release this is and where this copy keeps its settings, which differs between a
    // portable and an installed copy.
    auto* lblVersion = label(
        "lblVersion",
        tr("Version %1. Your settings are kept in %2")
            .arg(QString::fromLatin1(version::kText), QDir::toNativeSeparators(config::settingsFilePath())),
        this);
    // The version line can be selected for copying and is dimmed through the placeholder-text
    // role.
    lblVersion->setTextInteractionFlags(Qt::TextSelectableByMouse);
    lblVersion->setForegroundRole(QPalette::PlaceholderText);
    column->addWidget(lblVersion);

    // As wide as the design (6975 twips), or the bottom row if the font needs more; as tall as the
    // wrapped paragraphs need.
    const int width = std::max(qRound(465.0 * logicalDpiX() / 96.0), column->minimumSize().width());
    // Word-wrapped labels make the layout report height-for-width, so the height is computed from
    // the chosen width. Without that, the size hint is used. A fixed size keeps the user from
    // resizing the window.
    setFixedSize(width, column->hasHeightForWidth() ? column->totalHeightForWidth(width)
                                                    : column->sizeHint().height());
}

// Asks the services object to open the address in a browser. If that fails, it shows an
// exclamation message naming the address instead of failing silently.
void frmHelp::openSite(const QString& address)
{
    if (!services_.openInBrowser(address))
        tell(dialogs_, this, tr("No web browser could be started to show %1.").arg(address),
             Icon::Exclamation);
}

// Closing the window is the only action of the OK button.
void frmHelp::Command1_Click()
{
    close();
}

// Like the other two link slots, this uses the label's stored address rather than the signal's
// argument.
void frmHelp::Label11_Click()
{
    openSite(Label11->address());
}

void frmHelp::Label12_Click()
{
    openSite(Label12->address());
}

void frmHelp::Label13_Click()
{
    openSite(Label13->address());
}

} // namespace brindle
