#include "frmMain.h"

#include <QAction>
#include <QComboBox>
#include <QCoreApplication>
#include <QFrame>
#include <QHBoxLayout>
#include <QMenuBar>
#include <QPainter>
#include <QPushButton>
#include <QStyle>
#include <QStyleOptionButton>
#include <QVBoxLayout>

#include "linkbox.h"
#include "settingsaccess.h"

namespace brindle {

namespace {

// The window's picture, drawn unscaled from the top-left corner; a larger window (big fonts)
// continues in the picture's darkest tone.
class Backdrop : public QWidget
{
public:
    explicit Backdrop(QWidget* parent) : QWidget(parent), picture_(QStringLiteral(":/brindle/background.jpg"))
    {
        setAutoFillBackground(false);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.fillRect(rect(), QColor(0x12, 0x1c, 0x27));
        p.drawPixmap(0, 0, picture_);
    }

private:
    QPixmap picture_;
};

// A push button whose caption wraps onto a second line instead of being cut; its text()
// stays the caption as set.
class WrappingButton : public QPushButton
{
public:
    using QPushButton::QPushButton;

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        QStyleOptionButton option;
        initStyleOption(&option);
        const QString caption = option.text;
        option.text.clear();
        style()->drawControl(QStyle::CE_PushButton, &option, &p, this);
        const QRect area = style()->subElementRect(QStyle::SE_PushButtonContents, &option, this);
        style()->drawItemText(&p, area, Qt::AlignCenter | Qt::TextWordWrap, option.palette, isEnabled(),
                              caption, QPalette::ButtonText);
    }
};

QFrame* makeLine(QWidget* parent, const char* name, QFrame::Shape shape)
{
    auto* line = new QFrame(parent);
    line->setObjectName(QString::fromLatin1(name));
    line->setFrameShape(shape);
    line->setFrameShadow(QFrame::Plain);
    QPalette pal = line->palette();
    pal.setColor(QPalette::WindowText, QColor(0xc8, 0xd8, 0xe6, 0x90));
    line->setPalette(pal);
    return line;
}

} // namespace

frmMain::frmMain(Platform& platform, QWidget* parent) : QMainWindow(parent), platform_(platform)
{
    setObjectName(QStringLiteral("frmMain"));
    setWindowTitle(QStringLiteral("Brindle"));
    setWindowIcon(QIcon(QStringLiteral(":/brindle/brindle.png")));
    // Fixed single border: no resizing, no minimize or maximize button.
    setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                   Qt::WindowCloseButtonHint | Qt::MSWindowsFixedSizeDialogHint);
    buildControls();
    connectSlots();
}

void frmMain::buildControls()
{
    auto* menu = menuBar();
    mnuSetup = menu->addAction(QStringLiteral("Setup..."));
    mnuHelp = menu->addAction(QStringLiteral("Help"));
    mnuExit = menu->addAction(QStringLiteral("Exit"));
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
    cmdBackup = button("cmdBackup", QStringLiteral("Backup your current mod"));
    cmdRestore = button("cmdRestore", QStringLiteral("Restore your backup"));
    cmdApplyPPF = button("cmdApplyPPF", QStringLiteral("Apply a PPF"));
    cmdCreatePPF = button("cmdCreatePPF", QStringLiteral("Make a PPF"));
    cmdWebsite = new WrappingButton(QStringLiteral("Go to"), backdrop);
    cmdWebsite->setObjectName(QStringLiteral("cmdWebsite"));
    cmdOnline = button("cmdOnline", QStringLiteral("Check for new mods"));
    cmdUpdate = button("cmdUpdate", QStringLiteral("Check for Program Updates"));
    cmdOMF = button("cmdOMF", QStringLiteral("Open your mod folder"));
    cmdFTP = button("cmdFTP", QStringLiteral("FTP to your maps"));
    const std::array<QPushButton*, 9> buttons{cmdBackup, cmdRestore, cmdApplyPPF, cmdCreatePPF, cmdWebsite,
                                              cmdOnline, cmdUpdate,  cmdOMF,      cmdFTP};

    // Both columns are as wide as the design (2415 twips) or the widest caption, whichever is more.
    int width = qRound(161.0 * logicalDpiX() / 96.0);
    for (QPushButton* b : buttons)
        width = std::max(width, b->sizeHint().width());
    const int buttonHeight = cmdBackup->sizeHint().height();
    for (QPushButton* b : buttons) {
        b->setFixedWidth(width);
        b->setFixedHeight(buttonHeight);
    }
    cmdWebsite->setFixedHeight(2 * buttonHeight);

    for (int n = 1; n <= kBoxes; ++n) {
        auto* box = new LinkBox(backdrop);
        const QString name = QStringLiteral("Combo%1").arg(n);
        box->setObjectName(name);
        box->setFixedWidth(width);
        box->setEditText(name);
        box->setAccessibleName(QStringLiteral("Link box %1").arg(n));
        combos_[static_cast<size_t>(n - 1)] = box;
    }

    auto* left = new QVBoxLayout;
    left->setSpacing(0);
    for (int n = 1; n <= kBoxes; ++n) {
        if (n > 1)
            left->addStretch(1);
        left->addWidget(linkBox(n));
    }

    auto* right = new QVBoxLayout;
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

    QWidget* order[] = {linkBox(1), linkBox(2), linkBox(3),  linkBox(4),   linkBox(5), linkBox(6),
                        linkBox(7), linkBox(8), cmdBackup,   cmdRestore,   cmdOnline,  cmdFTP,
                        cmdWebsite, cmdUpdate,  cmdApplyPPF, cmdCreatePPF, cmdOMF};
    for (size_t i = 1; i < std::size(order); ++i)
        setTabOrder(order[i - 1], order[i]);
}

void frmMain::connectSlots()
{
    using Handler = void (frmMain::*)();
    static constexpr Handler clicks[kBoxes] = {
        &frmMain::Combo1_Click, &frmMain::Combo2_Click, &frmMain::Combo3_Click, &frmMain::Combo4_Click,
        &frmMain::Combo5_Click, &frmMain::Combo6_Click, &frmMain::Combo7_Click, &frmMain::Combo8_Click};
    for (int n = 1; n <= kBoxes; ++n)
        connect(linkBox(n), &LinkBox::picked, this, clicks[n - 1]);
    connect(mnuExit, &QAction::triggered, this, &frmMain::mnuExit_Click);
}

std::int16_t frmMain::readCount(int n, bool repairEmpty)
{
    const std::string box = keys::comboSection(n);
    const QString text = readSetting(keys::kEntries, box, keys::kCountWidth);
    if (text.isEmpty() && repairEmpty)
        writeSetting(keys::kEntries, box, QStringLiteral("0"));
    return keys::parseCount(text.toStdString());
}

void frmMain::setBoxName(int n, const QString& name)
{
    QComboBox* box = linkBox(n);
    box->setCurrentIndex(-1);
    box->setEditText(name);
    box->setAccessibleName(name.isEmpty() ? QStringLiteral("Link box %1").arg(n)
                                          : QStringLiteral("Link box %1: %2").arg(n).arg(name));
}

void frmMain::fillBox(int n, int count)
{
    const std::string section = keys::comboSection(n);
    QStringList items;
    items.reserve(std::max(count, 0));
    for (int k = 1; k <= count; ++k)
        items << readSetting(section, keys::itemKey(k), keys::kItemWidth);
    QComboBox* box = linkBox(n);
    box->clear();
    box->insertItems(0, items);
}

void frmMain::Form_Load()
{
    for (int n = 1; n <= kBoxes; ++n)
        entryCounts_[static_cast<size_t>(n - 1)] = readCount(n, true);

    for (int n = 1; n <= kBoxes; ++n) {
        const std::string section = keys::comboSection(n);
        const QString visible = readSetting(section, keys::kVisible, keys::kVisibleWidth);
        if (visible == u"0")
            linkBox(n)->setVisible(false);
        else if (visible == u"1")
            linkBox(n)->setVisible(true);
        const QString name = readSetting(section, keys::kName, keys::kBoxNameWidth);
        fillBox(n, entryCounts_[static_cast<size_t>(n - 1)]);
        setBoxName(n, name);
    }

    const QString site = readSetting(keys::kWebsite, keys::kName, keys::kSiteNameWidth);
    if (site.isEmpty()) {
        writeSetting(keys::kWebsite, keys::kName, kDefaultSiteName);
        writeSetting(keys::kWebsite, keys::kUrl, kDefaultSiteUrl);
    }
    // The name as read before the repair: a first start shows "Go To " alone.
    setWebsiteCaption(site);
}

void frmMain::setWebsiteCaption(const QString& siteName)
{
    cmdWebsite->setText(QStringLiteral("Go To ") + siteName);
    cmdWebsite->setAccessibleName(siteName.isEmpty() ? QStringLiteral("Go to your favourite site")
                                                     : cmdWebsite->text());
}

void frmMain::LoadLinkBoxes()
{
    for (int n = 1; n <= kBoxes; ++n)
        entryCounts_[static_cast<size_t>(n - 1)] = readCount(n, false);
    for (int n = 1; n <= kBoxes; ++n) {
        const QString name = readSetting(keys::comboSection(n), keys::kName, keys::kBoxNameWidth);
        fillBox(n, entryCounts_[static_cast<size_t>(n - 1)]);
        setBoxName(n, name);
    }
}

void frmMain::comboClick(int n)
{
    QComboBox* box = linkBox(n);
    const int position = box->currentIndex();
    if (position < 0 || position >= box->count())
        return;
    const QString link = readSetting(keys::comboSection(n), keys::linkKey(position + 1), keys::kLinkWidth);
    startProgram(platform_, link, WindowStyle::Normal);
}

void frmMain::mnuExit_Click()
{
    // Ends at once: no window's closing handling runs; every setting is already written.
    QCoreApplication::exit(0);
}

} // namespace brindle
