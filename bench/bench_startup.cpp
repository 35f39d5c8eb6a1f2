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
#include "settingsfile.h"

extern char** environ;

namespace {

// --- Child side ----------------------------------------------------------------------------------

// Dialogs and services that are never asked for anything during start-up.
class IdleDialogs : public brindle::Dialogs
{
public:
    brindle::Answer messageBox(QWidget*, const brindle::Message&) override { return brindle::Answer::Ok; }
    bool showOpenDialog(QWidget*, brindle::FileDialogState&) override { return false; }
    std::optional<QString> inputBox(QWidget*, const QString&, const QString&) override
    {
        return std::nullopt;
    }
};
class IdleServices : public brindle::Services
{
public:
    brindle::StartResult startProcess(const QString&, brindle::WindowStyle) override { return {}; }
    std::unique_ptr<brindle::ProcessJob> runProcess(const QString&, const QStringList&,
                                                    const QString&) override
    {
        return nullptr;
    }
    std::unique_ptr<brindle::FileJob> copyFile(const QString&, const QString&) override { return nullptr; }
    bool shellFileOperation(QWidget*, const brindle::ShellFileRequest&) override { return false; }
    bool openInBrowser(const QString&) override { return false; }
    brindle::OpenResult openFtp(const QString&) override { return {}; }
    bool openFolder(const QString&) override { return false; }
    void setClipboardText(const QString&) override {}
    std::unique_ptr<brindle::HttpJob> httpGet(const QString&, std::chrono::milliseconds) override
    {
        return nullptr;
    }
    QString shortDate() const override { return QStringLiteral("12/12/2026"); }
};

// Notices the first paint of a window; the loop then ends once that paint's dispatch (which
// paints and flushes the whole window) has finished.
class FirstPaint : public QObject
{
public:
    FirstPaint(QWidget* window, QEventLoop* loop) : window_(window), loop_(loop) {}
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (!seen_ && event->type() == QEvent::Paint && watched->isWidgetType() &&
            static_cast<QWidget*>(watched)->window() == window_) {
            seen_ = true;
            QTimer::singleShot(0, loop_, [this] {
                if (window_->windowHandle() && window_->windowHandle()->isExposed())
                    loop_->quit();
                else
                    seen_ = false; // painted before being exposed: wait for the real one
            });
        }
        return false;
    }
    bool seen() const { return seen_; }

private:
    QWidget* window_;
    QEventLoop* loop_;
    bool seen_ = false;
};

// Shows the window and returns when it has been exposed and painted; false after 10 s.
bool showAndWaitForPaint(QWidget& window)
{
    QEventLoop loop;
    FirstPaint watch(&window, &loop);
    qApp->installEventFilter(&watch);
    QTimer timeout;
    timeout.setSingleShot(true);
    QObject::connect(&timeout, &QTimer::timeout, &loop, [&loop] { loop.exit(1); });
    timeout.start(10'000);
    window.show();
    const bool ok = loop.exec() == 0;
    qApp->removeEventFilter(&watch);
    return ok;
}

double ms(const QElapsedTimer& clock)
{
    return static_cast<double>(clock.nsecsElapsed()) / 1e6;
}

QStringList itemList(int box, int entries)
{
    QStringList items;
    items.reserve(entries);
    for (const std::string& s : bench::itemTexts(box, entries))
        items << QString::fromStdString(s);
    return items;
}

// The main window's widgets and layout shape without the program behind them.
class BareWindow : public QMainWindow
{
public:
    explicit BareWindow(bool sizeToContents)
    {
        setWindowTitle(QStringLiteral("Bare"));
        menuBar()->addAction(QStringLiteral("Setup..."));
        menuBar()->addAction(QStringLiteral("Help"));
        menuBar()->addAction(QStringLiteral("Exit"));
        auto* central = new QWidget(this);
        setCentralWidget(central);

        const char* captions[] = {"Backup your current mod",
                                  "Restore your backup",
                                  "Apply a PPF",
                                  "Make a PPF",
                                  "Go To Example Modding Site",
                                  "Check for new mods",
                                  "Check for Program Updates",
                                  "Open your mod folder",
                                  "FTP to your maps"};
        std::vector<QPushButton*> buttons;
        int width = 0;
        for (const char* c : captions) {
            buttons.push_back(new QPushButton(QString::fromLatin1(c), central));
            width = std::max(width, buttons.back()->sizeHint().width());
        }
        for (QPushButton* b : buttons)
            b->setFixedWidth(width);

        auto* left = new QVBoxLayout;
        for (int n = 1; n <= bench::kBoxes; ++n) {
            auto* box = new QComboBox(central);
            box->setEditable(true);
            box->setInsertPolicy(QComboBox::NoInsert);
            if (sizeToContents) {
                box->setSizeAdjustPolicy(QComboBox::AdjustToContents);
            } else {
                box->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
                box->setMinimumContentsLength(8);
                box->setFixedWidth(width);
            }
            if (n > 1)
                left->addStretch(1);
            left->addWidget(box);
            boxes.push_back(box);
        }
        auto line = [central](QFrame::Shape shape) {
            auto* f = new QFrame(central);
            f->setFrameShape(shape);
            return f;
        };
        auto* right = new QVBoxLayout;
        for (size_t i = 0; i < buttons.size(); ++i) {
            if (i == 2 || i == 4 || i == 7)
                right->addWidget(line(QFrame::HLine));
            right->addWidget(buttons[i]);
        }
        auto* columns = new QHBoxLayout(central);
        columns->addLayout(left);
        columns->addWidget(line(QFrame::VLine));
        columns->addLayout(right);
        layout()->setSizeConstraint(QLayout::SetFixedSize);
    }

    void fill(int entries)
    {
        for (int n = 1; n <= bench::kBoxes; ++n) {
            QComboBox* box = boxes[static_cast<size_t>(n - 1)];
            box->clear();
            box->insertItems(0, itemList(n, entries));
            box->setCurrentIndex(-1);
            box->setEditText(QString::fromStdString(bench::boxName(n)));
        }
    }

    std::vector<QComboBox*> boxes;
};

void printResult(const std::map<std::string, double>& values)
{
    std::string line = "RESULT";
    for (const auto& [k, v] : values)
        line += " " + k + "=" + std::to_string(v);
    line += " platform=" + QGuiApplication::platformName().toStdString() + "\n";
    std::fputs(line.c_str(), stdout);
    std::fflush(stdout);
}

// app <folder> | bare <entries> | bare-contents <entries> | combo-frmmain <entries> | combo-contents
// <entries>
int runChild(const QElapsedTimer& clock, int argc, char** argv)
{
    if (argc < 4)
        return 2;
    const std::string scenario = argv[2];
    const std::string arg = argv[3];
    int qargc = 1;
    char* qargv[] = {argv[0], nullptr};
    QApplication app(qargc, qargv);
    const double tApp = ms(clock);

    // Times loading and showing a window that has just been built.
    auto measure = [&](QWidget& window, const auto& load) {
        const double tBuilt = ms(clock);
        load();
        const double tLoaded = ms(clock);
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
        brindle::settings::setProgramFolder(arg);
        brindle::frmMain window(dialogs, services);
        return measure(window, [&] { window.Form_Load(); });
    }
    const int entries = std::atoi(arg.c_str());
    if (scenario == "bare" || scenario == "bare-contents") {
        BareWindow window(scenario == "bare-contents");
        return measure(window, [&] { window.fill(entries); });
    }
    if (scenario == "combo-frmmain" || scenario == "combo-contents") {
        // One box of the largest file; the first size request is where the entries get measured.
        QComboBox box;
        box.setEditable(true);
        if (scenario == "combo-contents") {
            box.setSizeAdjustPolicy(QComboBox::AdjustToContents);
        } else {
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
        const int width = box.sizeHint().width();
        const double size = ms(t);
        printResult({{"total", fill + size}, {"fill", fill}, {"size", size}, {"width", width}});
        return 0;
    }
    return 2;
}

// --- Parent side ---------------------------------------------------------------------------------

using Clock = std::chrono::steady_clock;

struct Run
{
    std::map<std::string, double> values; // as the child reported them
    std::string platform;
    double processMs = 0; // spawn until the child's report arrived, for information
};

// The children's messages (Qt's warnings) go to `log`, shown once at the end, so that they do not
// break up the table.
bool spawnChild(const std::vector<std::string>& args, const std::string& log, Run& run)
{
    int fds[2];
    if (::pipe(fds) != 0)
        return false;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, fds[1], STDOUT_FILENO);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, log.c_str(), O_WRONLY | O_CREAT | O_APPEND,
                                     0600);
    posix_spawn_file_actions_addclose(&actions, fds[0]);
    posix_spawn_file_actions_addclose(&actions, fds[1]);
    std::vector<char*> argv;
    for (const std::string& a : args)
        argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    pid_t pid = 0;
    const auto t0 = Clock::now();
    const int err = ::posix_spawn(&pid, "/proc/self/exe", &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    ::close(fds[1]);
    if (err != 0) {
        ::close(fds[0]);
        return false;
    }
    std::string out;
    char buf[4096];
    bool reported = false;
    for (;;) {
        const ssize_t n = ::read(fds[0], buf, sizeof buf);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        out.append(buf, static_cast<size_t>(n));
        if (!reported && out.find("RESULT") != std::string::npos && out.back() == '\n') {
            reported = true;
            run.processMs = std::chrono::duration<double, std::milli>(Clock::now() - t0).count();
        }
    }
    ::close(fds[0]);
    int status = 0;
    ::waitpid(pid, &status, 0);
    const size_t at = out.find("RESULT");
    if (!reported || at == std::string::npos || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        std::fprintf(stderr, "child %s %s failed (status %d): %s\nIts messages are in %s\n", args[2].c_str(),
                     args[3].c_str(), status, out.c_str(), log.c_str());
        return false;
    }
    const std::string line = out.substr(at + 6, out.find('\n', at) - at - 6);
    size_t pos = 0;
    while ((pos = line.find(' ', pos)) != std::string::npos) {
        const size_t eq = line.find('=', pos);
        const size_t end = line.find(' ', pos + 1);
        const std::string key = line.substr(pos + 1, eq - pos - 1);
        const std::string value =
            line.substr(eq + 1, end == std::string::npos ? std::string::npos : end - eq - 1);
        if (key == "platform")
            run.platform = value;
        else
            run.values[key] = std::atof(value.c_str());
        pos = eq;
    }
    return true;
}

std::vector<std::string> distinctLines(const std::string& path)
{
    std::vector<std::string> lines;
    if (std::FILE* f = std::fopen(path.c_str(), "r")) {
        char buf[1024];
        while (std::fgets(buf, sizeof buf, f)) {
            std::string line(buf);
            while (!line.empty() && (line.back() == '\n' || line.back() == '\r'))
                line.pop_back();
            if (!line.empty() && std::find(lines.begin(), lines.end(), line) == lines.end())
                lines.push_back(line);
        }
        std::fclose(f);
    }
    return lines;
}

double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    const size_t n = v.size();
    return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

struct Scenario
{
    std::string label;
    std::vector<std::string> args; // after the program and --child
    std::vector<Run> runs;
    double med(const std::string& key) const
    {
        std::vector<double> v;
        for (const Run& r : runs)
            v.push_back(r.values.at(key));
        return median(v);
    }
    double medProcess() const
    {
        std::vector<double> v;
        for (const Run& r : runs)
            v.push_back(r.processMs);
        return median(v);
    }
};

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

    constexpr int kTypical = 10, kLargest = 999;
    const std::string typicalFolder = bench::makeTempFolder("typical");
    const std::string largestFolder = bench::makeTempFolder("largest");
    const bench::SettingsFile typicalFile = bench::makeSettingsFile(kTypical);
    const bench::SettingsFile largestFile = bench::makeSettingsFile(kLargest);
    bench::writeFileOrDie(typicalFolder + "/Settings.ini", typicalFile.bytes);
    bench::writeFileOrDie(largestFolder + "/Settings.ini", largestFile.bytes);
    bench::letFileAge();

    const std::string log = typicalFolder + "/children.log";
    const std::string self = argv[0];
    auto child = [&](std::vector<std::string> rest) {
        std::vector<std::string> a{self, "--child"};
        a.insert(a.end(), rest.begin(), rest.end());
        return a;
    };
    const std::string nT = std::to_string(kTypical), nL = std::to_string(kLargest);
    std::vector<Scenario> main{
        {"brindle, typical (8 x 10)", child({"app", typicalFolder}), {}},
        {"bare Qt, typical (8 x 10)", child({"bare", nT}), {}},
        {"brindle, largest (8 x 999)", child({"app", largestFolder}), {}},
        {"bare Qt, largest (8 x 999)", child({"bare", nL}), {}},
    };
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
    QElapsedTimer clock;
    clock.start();
    if (argc >= 2 && std::strcmp(argv[1], "--child") == 0)
        return runChild(clock, argc, argv);
    return runParent(argc, argv);
}
