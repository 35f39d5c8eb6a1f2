// SPDX-License-Identifier: GPL-3.0-or-later
// The setup window on the largest settings file (8 boxes of 999 entries): opening it until it is
// painted, against a bare Qt window with the same widgets filled from memory; one keystroke in a
// field until its write is done, against the bare durable write of the same bytes; and closing
// it, which makes the main window refill its boxes right after a write. Each round runs in fresh
// child processes of this program, after the program's (or the bare) main window is up.

#include <QApplication>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QTabWidget>
#include <cstdio>

#include <cstring>

#include "application.h"
#include "frmMain.h"
#include "frmSetup.h"
#include "qtbench.h"
#include "settingsfile.h"

namespace {

using namespace bench;

// --- Child side ----------------------------------------------------------------------------------

// The setup window's widgets without the program behind them, filled from memory.
class BareSetup : public QMainWindow
{
public:
    // Builds one tab per box, each with a name field and a link list, then three frames holding 4,
    // 1 and 2 fields. That gives seven fields in total, which must match the seven values that
    // fill() assigns by index.
    BareSetup()
    {
        // Only the menu captions are added; the actions have no handlers, since this window is
        // only drawn and timed.
        menuBar()->addAction(QStringLiteral("Edit INI..."));
        menuBar()->addAction(QStringLiteral("Exit"));
        auto* central = new QWidget(this);
        setCentralWidget(central);
        auto* column = new QVBoxLayout(central);
        auto* tabs = new QTabWidget(central);
        for (int n = 1; n <= kBoxes; ++n) {
            auto* page = new QWidget;
            auto* grid = new QGridLayout(page);
            grid->addWidget(new QPushButton(QStringLiteral("Visible"), page), 0, 1);
            grid->addWidget(new QLabel(QStringLiteral("Name for Drop-Down box:"), page), 1, 0);
            auto* name = new QLineEdit(page);
            names.push_back(name);
            grid->addWidget(name, 2, 0);
            grid->addWidget(new QPushButton(QStringLiteral("Add a link"), page), 3, 0);
            grid->addWidget(new QPushButton(QStringLiteral("Remove a link"), page), 4, 0);
            grid->addWidget(new QLabel(QStringLiteral("Edit Links:"), page), 1, 1);
            auto* list = new QListWidget(page);
            // Uniform item sizes let the list take one item's size for every row, so showing a
            // 999-entry list does not measure each entry.
            list->setUniformItemSizes(true);
            lists.push_back(list);
            grid->addWidget(list, 2, 1, 3, 1);
            tabs->addTab(page, QStringLiteral("Box #%1").arg(n));
        }
        // The window opens on the second tab, so its first paint lays out that page's list rather
        // than the first one's.
        tabs->setCurrentIndex(1);
        column->addWidget(tabs);
        const char* frames[] = {"Xbox FTP Settings", "Where Is Your Halo 2 Modding Folder?",
                                "Define Your Favorite Halo 2 Modding Website"};
        const int fieldsPerFrame[] = {4, 1, 2};
        for (int f = 0; f < 3; ++f) {
            auto* box = new QGroupBox(QString::fromLatin1(frames[f]), central);
            auto* grid = new QGridLayout(box);
            for (int i = 0; i < fieldsPerFrame[f]; ++i) {
                grid->addWidget(new QLabel(QStringLiteral("Label:"), box), i, 0);
                auto* field = new QLineEdit(box);
                fields.push_back(field);
                grid->addWidget(field, i, 1);
            }
            column->addWidget(box);
        }
        // With a fixed-size constraint the window takes exactly its layout's size hint, so the
        // hint is computed before the first paint.
        layout()->setSizeConstraint(QLayout::SetFixedSize);
    }

    // Fills every list with the same texts that the settings file of `entries` entries holds, and
    // sets each box name. Calling it twice appends the items again, because it does not clear the
    // lists.
    void fill(int entries)
    {
        for (int n = 1; n <= kBoxes; ++n) {
            lists[static_cast<size_t>(n - 1)]->addItems(itemList(n, entries));
            names[static_cast<size_t>(n - 1)]->setText(QString::fromStdString(bench::boxName(n)));
        }
        // The seven values line up one-to-one with `fields` in construction order (4 + 1 + 2). The
        // loop below indexes this array by the field count.
        const char* values[] = {"192.168.0.20",
                                "xbox",
                                "xbox",
                                "/E/Games/Maps",
                                "/home/user/Maps/Mods",
                                "Example Modding Site",
                                "http://modding.example.org/"};
        for (size_t i = 0; i < fields.size(); ++i)
            fields[i]->setText(QString::fromLatin1(values[i]));
    }

    std::vector<QListWidget*> lists;
    std::vector<QLineEdit*> names;
    std::vector<QLineEdit*> fields;
};

// Sends one key press and release to `field`, as typing does.
void type(QWidget* field, Qt::Key key, const QString& text)
{
    // QApplication::sendEvent dispatches synchronously, so when type() returns the field has
    // handled both events. Only work done inside that dispatch is counted by the caller's clock.
    QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier, text);
    QApplication::sendEvent(field, &press);
    QKeyEvent release(QEvent::KeyRelease, key, Qt::NoModifier, text);
    QApplication::sendEvent(field, &release);
}

// app <folder> <keystrokes> | bare <entries>
int runChild(int argc, char** argv)
{
    // argv is laid out as program, "--child", scenario, then the scenario's own arguments, so at
    // least argv[3] must be present.
    if (argc < 4)
        return 2;
    const std::string scenario = argv[2];
    // QApplication keeps a reference to its argc, so qargc is declared before qapp and outlives
    // it. Passing only the program name keeps the child's own arguments from being parsed as Qt
    // options.
    int qargc = 1;
    char* qargv[] = {argv[0], nullptr};
    QApplication qapp(qargc, qargv);
    QElapsedTimer clock;

    if (scenario == "bare") {
        // A non-numeric argument gives 0 from atoi, so the windows are built with empty lists.
        const int entries = std::atoi(argv[3]);
        // The bare main window is shown first and only then is the clock started, so "open" covers
        // just the setup window's construction, filling and first paint.
        BareWindow main(false);
        main.fill(entries);
        if (!showAndWaitForPaint(main))
            return 3;
        clock.start();
        BareSetup setup;
        setup.fill(entries);
        if (!showAndWaitForPaint(setup))
            return 3;
        const double open = ms(clock);
        // For comparison with the close: the main window's boxes refilled from memory.
        clock.restart();
        // fill() clears each combo box before inserting, so this times a full reload of the boxes
        // from memory rather than an append.
        main.fill(entries);
        printResult({{"open", open}, {"refill", ms(clock)}});
        return 0;
    }
    // The app scenario needs two more arguments: argv[4] is the keystroke count, and argv[5] is
    // the entry count that the refresh check below compares box 8 against.
    if (scenario != "app" || argc < 6)
        return 2;
    const std::string folder = argv[3];
    // At least two keystrokes, so each round has both a typed letter and a backspace, and the
    // medians have values.
    const int keystrokes = std::max(2, std::atoi(argv[4]));
    IdleDialogs dialogs;
    IdleServices services;
    // The program folder is set before the Application is built, so start() reads Settings.ini
    // from the benchmark's temporary folder.
    brindle::config::setProgramFolder(folder);
    // The exit callback uses std::_Exit, which ends the process at once without running
    // destructors or atexit handlers.
    brindle::Application app(dialogs, services, [](int code) { std::_Exit(code); });
    app.start();
    if (!showAndWaitForPaint(*app.mainWindow()))
        return 3;

    clock.start();
    // The setup window is recognised by its object name, because it does not exist until
    // showSetup() has run.
    if (!openAndWaitForPaint(QStringLiteral("frmSetup"), [&app] { app.showSetup(); }))
        return 3;
    brindle::frmSetup* setup = app.setupWindow();
    const double open = ms(clock);

    // Keystrokes in a box name in the middle of the file, each one written at once, alternating
    // with the bare durable write of the very bytes that keystroke left in the file.
    auto* field = setup->findChild<QLineEdit*>(QStringLiteral("txtBName4"));
    // Focus goes to the field first, so the synthetic key events land in it as typed input.
    field->setFocus();
    field->end(false); // typing goes on at the end of the name
    const std::string settingsPath = folder + "/Settings.ini";
    const std::string floorPath = folder + "/Floor.ini";
    std::vector<double> key, floor;
    bool ok = true;
    // Even steps type 'a' and odd steps erase it. With the default 41 keystrokes there are 21
    // letters and 20 backspaces, so the name ends one 'a' longer; with an even count it returns to
    // its starting text.
    for (int i = 0; i < keystrokes; ++i) {
        clock.restart();
        if (i % 2 == 0)
            type(field, Qt::Key_A, QStringLiteral("a"));
        else
            type(field, Qt::Key_Backspace, QString());
        key.push_back(ms(clock));
        // The file is read after each keystroke, so the floor write below stores exactly the bytes
        // that keystroke left on disk. Only the write itself is timed.
        const std::string bytes = readFile(settingsPath);
        clock.restart();
        // Every floor write is folded into `ok`, so a single failed write makes the whole child
        // fail with status 4.
        ok &= replaceFile(folder, floorPath, bytes, true);
        floor.push_back(ms(clock));
    }
    ::unlink(floorPath.c_str());

    // Closing right after a write: the main window refills its eight boxes from the file.
    type(field, Qt::Key_A, QStringLiteral("a"));
    // One more 'a' has just been written. Whatever the keystroke count, the name in box 4
    // therefore ends in 'a', which is what the check below expects after the main window reloads
    // from the file.
    clock.restart();
    setup->close();
    const double close = ms(clock);
    // Box 4's text proves the main window picked up the edited name, and box 8's count (999 by
    // default, passed as argv[5]) proves every box was reloaded.
    const bool refreshed = app.mainWindow()->linkBox(4)->currentText().endsWith(u'a') &&
                           app.mainWindow()->linkBox(8)->count() == std::atoi(argv[5]);
    if (!ok || !refreshed) {
        std::fprintf(stderr, "bench_setup: %s\n",
                     !ok ? "a floor write failed"
                         : qPrintable(QStringLiteral(
                                          "the main window was not refreshed: box 4 \"%1\", box 8 %2 entries")
                                          .arg(app.mainWindow()->linkBox(4)->currentText())
                                          .arg(app.mainWindow()->linkBox(8)->count())));
        // A nonzero exit makes spawnChild print the child's output and treat the round as failed.
        return 4;
    }
    printResult({{"open", open}, {"key", median(key)}, {"floor", median(floor)}, {"close", close}});
    return 0;
}

// --- Parent side ---------------------------------------------------------------------------------

int runParent(int argc, char** argv)
{
    // These are the defaults. Each round spawns one app child and one bare child, so the default
    // run costs eight rounds of two processes.
    int runs = 7;
    int keystrokes = 41;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--runs") == 0 && i + 1 < argc)
            runs = std::max(1, std::atoi(argv[++i]));
        else if (std::strcmp(argv[i], "--keys") == 0 && i + 1 < argc)
            keystrokes = std::max(2, std::atoi(argv[++i]));
        else {
            std::fprintf(stderr, "usage: %s [--runs N] [--keys N]\n", argv[0]);
            return 2;
        }
    }
    // When no display is configured, the children draw with the offscreen platform. Because setenv
    // changes this process's environment, every spawned child inherits the choice.
    if (!std::getenv("QT_QPA_PLATFORM") && !std::getenv("DISPLAY") && !std::getenv("WAYLAND_DISPLAY"))
        ::setenv("QT_QPA_PLATFORM", "offscreen", 1);

    constexpr int kLargest = 999;
    // The 999-entry file is built once and rewritten before every round.
    const bench::SettingsFile file = bench::makeSettingsFile(kLargest);
    const std::string folder = bench::makeTempFolder("setup");
    const std::string log = folder + "/children.log";
    const std::string self = argv[0];
    const std::string n = std::to_string(kLargest);
    // The app child also gets the keystroke count and the entry count, which it checks box 8
    // against after closing the setup window.
    Scenario app{"brindle", {self, "--child", "app", folder, std::to_string(keystrokes), n}, {}};
    Scenario bare{"bare Qt", {self, "--child", "bare", n}, {}};

    std::printf("Setup window benchmark: largest settings file, %zu bytes (%d keys); %d rounds of fresh "
                "processes, one unmeasured round first; %d keystrokes per round.\n",
                file.bytes.size(), file.keys, runs, keystrokes);
    std::string platform;
    // Round -1 runs both children without recording them, so cold caches from the first start do
    // not enter the medians.
    for (int round = -1; round < runs; ++round) {
        // Every round starts from the same file, old enough to be settled.
        bench::writeFileOrDie(folder + "/Settings.ini", file.bytes);
        bench::letFileAge();
        // Both programs run back to back within each round, so machine load shifts both sides of
        // each ratio together.
        for (Scenario* s : {&app, &bare}) {
            Run run;
            // The first failed child stops the benchmark and clears the temporary folder.
            if (!spawnChild(s->args, log, run)) {
                bench::removeFolder(folder, {"Settings.ini", "Floor.ini"});
                return 1;
            }
            // The platform name is taken from the most recent child and is printed once in the
            // header.
            platform = run.platform;
            if (round >= 0)
                s->runs.push_back(run);
        }
    }
    // The log lives inside the temporary folder, so it is read before the folder is removed.
    const std::vector<std::string> messages = distinctLines(log);
    bench::removeFolder(folder, {"Settings.ini", "children.log"});

    // Each value is the median over the recorded rounds only; the warm-up round is not included.
    const double open = app.med("open"), bareOpen = bare.med("open");
    const double key = app.med("key"), floor = app.med("floor");
    const double close = app.med("close"), refill = bare.med("refill");
    std::printf("Qt platform: %s. Medians over rounds, ms.\n\n", platform.c_str());
    std::printf("  %-58s %9s %9s %7s %7s %6s\n", "measure", "brindle", "baseline", "ratio", "goal", "");
    // The ratio is checked against its goal. For example, 52 ms against 45 ms gives 1.16, which
    // prints PASS against 1.3.
    std::printf("  %-58s %9.2f %9.2f %7.2f %7s %6s\n",
                "open setup until painted / bare Qt window, same lists", open, bareOpen, open / bareOpen,
                "<= 1.3", open / bareOpen <= 1.3 ? "PASS" : "MISS");
    std::printf("  %-58s %9.2f %9.2f %7.2f %7s %6s\n", "one keystroke until written / durable write floor",
                key, floor, key / floor, "<= 1.5", key / floor <= 1.5 ? "PASS" : "MISS");
    // The keystroke is also set against a 16 ms frame, roughly one frame at 60 Hz; this is for
    // information only and has no goal.
    std::printf("  %-58s %9.2f %9.2f %7.2f\n", "  the keystroke against a 16 ms frame (info)", key, 16.0,
                key / 16.0);
    std::printf("  %-58s %9.2f %9.2f %7.2f\n", "close right after a write / bare refill from memory (info)",
                close, refill, close / refill);
    std::printf(
        "\n  (floor: temporary file, write of the same bytes, fsync, close, rename, fsync of the folder;\n"
        "   close: the setup window's closing, the main window's LoadLinkBoxes of 8 x 999 entries and\n"
        "   its favourite-site caption)\n");
    if (!messages.empty()) {
        std::printf("\nMessages of the child processes (each once):\n");
        for (const std::string& m : messages)
            std::printf("  %s\n", m.c_str());
    }
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    // A child is this same executable started with "--child" as its first argument; any other
    // command line is the parent.
    if (argc >= 2 && std::strcmp(argv[1], "--child") == 0)
        return runChild(argc, argv);
    return runParent(argc, argv);
}
