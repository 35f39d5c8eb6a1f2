// SPDX-License-Identifier: GPL-3.0-or-later
// Time from process start to the main window on screen, against a bare Qt window with the same
// widgets filled from memory. Every measurement runs in a fresh child process (this program run
// with --child), so each one pays for a cold QApplication, window construction, loading and
// the first paint, as a user's start does.

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFrame>
#include <QHBoxLayout>
#include <QListView>
#include <QMainWindow>
#include <QMenuBar>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>
#include <QWindow>

#include <algorithm>
#include <array>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <map>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <tuple>
#include <unistd.h>
#include <vector>

#include "frmMain.h"
#include "profilestore.h"
#include "qtbench.h"
#include "settingsfile.h"

namespace {

using namespace bench;

// --- Child side ----------------------------------------------------------------------------------

// app <folder> | bare <entries> | bare-contents <entries> | combo-frmmain <entries> | combo-contents
// <entries>
int runChild(const QElapsedTimer& clock, int argc, char** argv)
{
    // The clock was started at the top of main(), so tApp includes process start-up inside main
    // and the QApplication construction.
    if (argc < 4)
        return 2;
    const std::string scenario = argv[2];
    const std::string arg = argv[3];
    int qargc = 1;
    // Only the program name is passed to Qt, so the scenario arguments are never parsed as Qt
    // options. qargc outlives app, as QApplication requires.
    char* qargv[] = {argv[0], nullptr};
    QApplication app(qargc, qargv);
    const double tApp = ms(clock);

    // Times loading and showing a window that has just been built.
    auto measure = [&](QWidget& window, const auto& load) {
        const double tBuilt = ms(clock);
        load();
        const double tLoaded = ms(clock);
        // If the window is not painted within 10 s, the child exits with 3 and the parent reports
        // the run as failed.
        if (!showAndWaitForPaint(window))
            return 3;
        const double tShown = ms(clock);
        printResult({{"total", tShown},
                     {"app", tApp},
                     {"build", tBuilt - tApp},
                     {"load", tLoaded - tBuilt},
                     {"show", tShown - tLoaded}});
        return 0;
    };
    if (scenario == "app") {
        IdleDialogs dialogs;
        IdleServices services;
        // The folder must be set before frmMain is constructed, so that Form_Load reads the
        // Settings.ini prepared for this scenario.
        brindle::settings::setProgramFolder(arg);
        brindle::frmMain window(dialogs, services);
        return measure(window, [&] { window.Form_Load(); });
    }
    // Every scenario after "app" takes an entry count; a non-numeric value gives 0 from atoi.
    const int entries = std::atoi(arg.c_str());
    if (scenario == "bare" || scenario == "bare-contents") {
        // "bare-contents" builds the same window but lets its combo boxes size themselves to their
        // longest entry.
        BareWindow window(scenario == "bare-contents");
        return measure(window, [&] { window.fill(entries); });
    }
    if (scenario == "combo-frmmain" || scenario == "combo-contents") {
        // One box of the largest file; the first size request is where the entries get measured.
        QComboBox box;
        box.setEditable(true);
        if (scenario == "combo-contents") {
            // AdjustToContents makes the size hint depend on the width of every entry, so the
            // first sizeHint() call measures all 999 texts.
            box.setSizeAdjustPolicy(QComboBox::AdjustToContents);
        } else {
            // This branch sizes the box to eight characters and uses uniform item sizes, the setup
            // BareWindow uses when it is not sized to contents.
            box.setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
            box.setMinimumContentsLength(8);
            if (auto* view = qobject_cast<QListView*>(box.view()))
                view->setUniformItemSizes(true);
        }
        const QStringList items = itemList(1, entries);
        QElapsedTimer t;
        t.start();
        box.insertItems(0, items);
        const double fill = ms(t);
        t.restart();
        // The width is reported as a value too; the parent parses every value as a double and
        // casts it back to int when printing.
        const int width = box.sizeHint().width();
        const double size = ms(t);
        printResult({{"total", fill + size}, {"fill", fill}, {"size", size}, {"width", width}});
        return 0;
    }
    // An unknown scenario exits with 2, which the parent reports as a failed child.
    return 2;
}

// --- Parent side ---------------------------------------------------------------------------------

int runParent(int argc, char** argv)
{
    int runs = 9;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--runs") == 0 && i + 1 < argc)
            runs = std::max(1, std::atoi(argv[++i]));
        else {
            std::fprintf(stderr, "usage: %s [--runs N]\n", argv[0]);
            return 2;
        }
    }
    // Without a display the children draw offscreen; with one they open real windows.
    if (!std::getenv("QT_QPA_PLATFORM") && !std::getenv("DISPLAY") && !std::getenv("WAYLAND_DISPLAY"))
        ::setenv("QT_QPA_PLATFORM", "offscreen", 1);

    // A typical file has 10 entries per box and the largest has 999. Both are written once, before
    // any child runs.
    constexpr int kTypical = 10, kLargest = 999;
    const std::string typicalFolder = bench::makeTempFolder("typical");
    const std::string largestFolder = bench::makeTempFolder("largest");
    const bench::SettingsFile typicalFile = bench::makeSettingsFile(kTypical);
    const bench::SettingsFile largestFile = bench::makeSettingsFile(kLargest);
    bench::writeFileOrDie(typicalFolder + "/Settings.ini", typicalFile.bytes);
    bench::writeFileOrDie(largestFolder + "/Settings.ini", largestFile.bytes);
    bench::letFileAge();

    // All children append their messages to one log, kept in the typical folder.
    const std::string log = typicalFolder + "/children.log";
    const std::string self = argv[0];
    // The child argument list starts with the program path and "--child", followed by the scenario
    // and its argument.
    auto child = [&](std::vector<std::string> rest) {
        std::vector<std::string> a{self, "--child"};
        a.insert(a.end(), rest.begin(), rest.end());
        return a;
    };
    const std::string nT = std::to_string(kTypical), nL = std::to_string(kLargest);
    // The order of these entries matters: the ratios below divide entry 0 by 1 (typical) and entry
    // 2 by 3 (largest).
    std::vector<Scenario> main{
        {"brindle, typical (8 x 10)", child({"app", typicalFolder}), {}},
        {"bare Qt, typical (8 x 10)", child({"bare", nT}), {}},
        {"brindle, largest (8 x 999)", child({"app", largestFolder}), {}},
        {"bare Qt, largest (8 x 999)", child({"bare", nL}), {}},
    };
    // info[0] is printed in the main table; the remaining entries only feed the one-box sizing
    // lines.
    std::vector<Scenario> info{
        {"bare Qt, largest, boxes sized to contents", child({"bare-contents", nL}), {}},
        {"one 999-entry box, sized as frmMain does", child({"combo-frmmain", nL}), {}},
        {"one 999-entry box, AdjustToContents", child({"combo-contents", nL}), {}},
    };

    std::string platform;
    std::printf(
        "Start-up benchmark: %d fresh processes per scenario, run in turns; one unmeasured run of each "
        "first.\n",
        runs);
    std::printf("Settings files: typical %zu bytes, largest %zu bytes (%d keys).\n", typicalFile.bytes.size(),
                largestFile.bytes.size(), largestFile.keys);
    bool ok = true;
    // Each round spawns every scenario once, in turn, so slow periods of the machine spread over
    // all scenarios. Round -1 is a warm-up whose runs are dropped, and the first failed child ends
    // the loop.
    for (int round = -1; round < runs && ok; ++round) {
        for (auto* list : {&main, &info}) {
            for (Scenario& s : *list) {
                Run run;
                ok = spawnChild(s.args, log, run);
                if (!ok)
                    break;
                platform = run.platform;
                if (round >= 0)
                    s.runs.push_back(run);
            }
        }
    }
    if (!ok)
        return 1;
    const std::vector<std::string> messages = distinctLines(log);
    bench::removeFolder(typicalFolder, {"Settings.ini", "children.log"});
    bench::removeFolder(largestFolder, {"Settings.ini"});

    std::printf("Qt platform: %s. In-process time: top of main() until the window is exposed and painted.\n",
                platform.c_str());
    std::printf("\n%-44s %9s %9s %9s %9s %9s | %9s\n", "scenario (medians, ms)", "total", "QApp", "build",
                "load", "show", "process");
    for (const Scenario& s : main)
        std::printf("%-44s %9.2f %9.2f %9.2f %9.2f %9.2f | %9.2f\n", s.label.c_str(), s.med("total"),
                    s.med("app"), s.med("build"), s.med("load"), s.med("show"), s.medProcess());
    const Scenario& contents = info[0];
    std::printf("%-44s %9.2f %9.2f %9.2f %9.2f %9.2f | %9.2f\n", contents.label.c_str(),
                contents.med("total"), contents.med("app"), contents.med("build"), contents.med("load"),
                contents.med("show"), contents.medProcess());
    std::printf(
        "  (build: window construction; load: Form_Load or filling from memory; show: show() to first "
        "paint;\n   process: spawn until the child reported, including exec and library loading)\n");

    std::printf("\nSizing one box of 999 entries (medians, ms):\n");
    for (size_t i = 1; i < info.size(); ++i)
        std::printf("  %-44s fill %7.2f  first size request %7.2f  (width %d px)\n", info[i].label.c_str(),
                    info[i].med("fill"), info[i].med("size"), static_cast<int>(info[i].med("width")));

    // The in-process ratios compare time from main() to paint. The process ratios below also
    // include exec and library loading.
    const double rt = main[0].med("total") / main[1].med("total");
    const double rl = main[2].med("total") / main[3].med("total");
    const double pt = main[0].medProcess() / main[1].medProcess();
    const double pl = main[2].medProcess() / main[3].medProcess();
    std::printf("\n== Summary ==\n");
    std::printf("  %-44s %7s %7s %6s\n", "measure", "ratio", "goal", "");
    std::printf("  %-44s %7.2f %7s %6s\n", "start to painted window, typical / bare", rt, "<= 1.3",
                rt <= 1.3 ? "PASS" : "MISS");
    std::printf("  %-44s %7.2f %7s %6s\n", "start to painted window, largest / bare", rl, "<= 1.3",
                rl <= 1.3 ? "PASS" : "MISS");
    // Each round ran both programs back to back: the ratio of each pair shows the spread that
    // the machine's load puts on the medians above.
    auto spread = [](const Scenario& app, const Scenario& bare) {
        std::vector<double> r;
        for (size_t i = 0; i < app.runs.size() && i < bare.runs.size(); ++i)
            r.push_back(app.runs[i].values.at("total") / bare.runs[i].values.at("total"));
        std::sort(r.begin(), r.end());
        return std::array<double, 3>{r.front(), median(r), r.back()};
    };
    // Each tuple holds a label and pointers to an app scenario and its bare counterpart.
    for (const auto& [label, app, bare] :
         {std::tuple{"typical", &main[0], &main[1]}, std::tuple{"largest", &main[2], &main[3]}}) {
        const auto [lo, mid, hi] = spread(*app, *bare);
        std::printf("  %-44s min %.2f  median %.2f  max %.2f\n",
                    (std::string("  per round, ") + label + " / bare").c_str(), lo, mid, hi);
    }
    std::printf("  %-44s %7.2f %7s\n", "  whole process, typical / bare (info)", pt, "");
    std::printf("  %-44s %7.2f %7s\n", "  whole process, largest / bare (info)", pl, "");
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
    // The clock starts before anything else in main(), so every reported time is measured from the
    // same point.
    QElapsedTimer clock;
    clock.start();
    if (argc >= 2 && std::strcmp(argv[1], "--child") == 0)
        return runChild(clock, argc, argv);
    return runParent(argc, argv);
}
