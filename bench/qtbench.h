// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// What the Qt benchmarks share: dialogs and services that are never asked anything, waiting for a
// window's first paint, the main window's widgets without the program behind them, and running
// each measurement in a fresh child process of the benchmark itself (argv: --child scenario arg).

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFrame>
#include <QHBoxLayout>
#include <QMainWindow>
#include <QMenuBar>
#include <QPainter>
#include <QPixmap>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>
#include <QWindow>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <functional>
#include <map>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include "platform.h"
#include "settingsfile.h"

// posix_spawn below passes `environ` explicitly, so children see variables set with setenv, such
// as QT_QPA_PLATFORM.
extern char** environ;

namespace bench {

// Dialogs and services that are never asked for anything during start-up.
class IdleDialogs : public brindle::Dialogs
{
public:
    // Every prompt gets a fixed reply without showing anything, so a start-up that asked would
    // neither block nor draw a dialog.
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
    // Every service returns an empty result or nullptr and starts nothing, so no process, browser,
    // network or clipboard work enters the timings.
    brindle::StartResult startProcess(const QString&) override { return {}; }
    std::unique_ptr<brindle::ProcessJob> runProcess(const QString&, const QStringList&,
                                                    const QString&) override
    {
        return nullptr;
    }
    std::unique_ptr<brindle::FileJob> shellFileOperation(QWidget*, const brindle::ShellFileRequest&) override
    {
        return nullptr;
    }
    bool openInBrowser(const QString&) override { return false; }
    brindle::OpenResult openFtp(const QString&) override { return {}; }
    bool openFolder(const QString&) override { return false; }
    void setClipboardText(const QString&) override {}
    std::unique_ptr<brindle::HttpJob> httpGet(const QString&, std::chrono::milliseconds) override
    {
        return nullptr;
    }
    // A fixed string keeps anything derived from the date the same from run to run.
    QString shortDate() const override { return QStringLiteral("12/12/2026"); }
};

// Notices the first paint of a window; the loop then ends once that paint's dispatch (which
// paints and flushes the whole window) has finished.
class FirstPaint : public QObject
{
public:
    // The filter is installed on the whole application, so it sees paint events for every widget.
    // It keeps only those whose top-level window is `window_`.
    FirstPaint(QWidget* window, QEventLoop* loop) : window_(window), loop_(loop) {}
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (!seen_ && event->type() == QEvent::Paint && watched->isWidgetType() &&
            static_cast<QWidget*>(watched)->window() == window_) {
            seen_ = true;
            // The zero-delay timer runs only after the current paint dispatch has returned, so the
            // loop ends after the whole window has been painted and flushed. It uses `loop_` as
            // context, so it is dropped if the loop is gone.
            QTimer::singleShot(0, loop_, [this] {
                if (window_->windowHandle() && window_->windowHandle()->isExposed())
                    loop_->quit();
                else
                    seen_ = false; // painted before being exposed: wait for the real one
            });
        }
        // Returning false lets every event go on to its widget, so watching does not change what
        // is drawn.
        return false;
    }
    bool seen() const { return seen_; }

private:
    QWidget* window_;
    QEventLoop* loop_;
    bool seen_ = false;
};

// Shows the window and returns when it has been exposed and painted; false after 10 s.
inline bool showAndWaitForPaint(QWidget& window)
{
    // The filter is installed before show(), so the first paint cannot slip past unseen.
    QEventLoop loop;
    FirstPaint watch(&window, &loop);
    qApp->installEventFilter(&watch);
    QTimer timeout;
    timeout.setSingleShot(true);
    // exit(1) on timeout makes exec() return 1, while the paint path's quit() returns 0; that
    // difference is what `ok` tests.
    QObject::connect(&timeout, &QTimer::timeout, &loop, [&loop] { loop.exit(1); });
    timeout.start(10'000);
    window.show();
    const bool ok = loop.exec() == 0;
    qApp->removeEventFilter(&watch);
    return ok;
}

// Runs `open`, which shows a window named `name`, and returns when that window has been exposed
// and painted; false after 10 s.
inline bool openAndWaitForPaint(const QString& name, const std::function<void()>& open)
{
    // The window is matched by the object name of the painted widget's top-level window, because
    // it is created inside `open` and no pointer to it exists beforehand.
    class Watch : public QObject
    {
    public:
        Watch(const QString& name, QEventLoop* loop) : name_(name), loop_(loop) {}
        bool eventFilter(QObject* watched, QEvent* event) override
        {
            if (!seen_ && event->type() == QEvent::Paint && watched->isWidgetType() &&
                static_cast<QWidget*>(watched)->window()->objectName() == name_) {
                seen_ = true;
                QWidget* window = static_cast<QWidget*>(watched)->window();
                // The window pointer is captured at paint time, so the exposure check looks at the
                // same window that was painted.
                QTimer::singleShot(0, loop_, [this, window] {
                    if (window->windowHandle() && window->windowHandle()->isExposed())
                        loop_->quit();
                    else
                        seen_ = false;
                });
            }
            return false;
        }

    private:
        QString name_;
        QEventLoop* loop_;
        bool seen_ = false;
    };
    QEventLoop loop;
    Watch watch(name, &loop);
    qApp->installEventFilter(&watch);
    QTimer timeout;
    timeout.setSingleShot(true);
    QObject::connect(&timeout, &QTimer::timeout, &loop, [&loop] { loop.exit(1); });
    timeout.start(10'000);
    // The filter is already installed when `open` runs, so a paint during the open call itself is
    // also caught.
    open();
    const bool ok = loop.exec() == 0;
    qApp->removeEventFilter(&watch);
    return ok;
}

inline double ms(const QElapsedTimer& clock)
{
    // nsecsElapsed is in nanoseconds; dividing by 1e6 gives milliseconds, so 1'500'000 ns becomes
    // 1.5 ms.
    return static_cast<double>(clock.nsecsElapsed()) / 1e6;
}

inline QStringList itemList(int box, int entries)
{
    QStringList items;
    // Reserving `entries` slots avoids growing the list while 999 strings are appended.
    items.reserve(entries);
    for (const std::string& s : itemTexts(box, entries))
        items << QString::fromStdString(s);
    return items;
}

// The window's picture, loaded and drawn as plain Qt does it.
class BarePicture : public QWidget
{
public:
    explicit BarePicture(QWidget* parent)
        : QWidget(parent), picture_(QStringLiteral(":/brindle/background.jpg"))
    {
        // Exit code 4 is distinct from the children's 2 (bad arguments) and 3 (no paint), so a
        // missing resource is easy to tell apart.
        if (picture_.isNull()) { // without it the baseline would not be the same window
            std::fputs("bench: the window's picture is missing from the resources\n", stderr);
            std::exit(4);
        }
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        // The background is filled black first, then the picture is drawn unscaled at the top-left
        // corner.
        p.fillRect(rect(), Qt::black);
        p.drawPixmap(0, 0, picture_);
    }

private:
    QPixmap picture_;
};

// The main window's widgets, picture and layout shape without the program behind them.
class BareWindow : public QMainWindow
{
public:
    explicit BareWindow(bool sizeToContents)
    {
        setWindowTitle(QStringLiteral("Bare"));
        menuBar()->addAction(QStringLiteral("Setup..."));
        menuBar()->addAction(QStringLiteral("Help"));
        menuBar()->addAction(QStringLiteral("Exit"));
        auto* central = new BarePicture(this);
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
        // Every button gets the widest caption's hint width, so the column is even. Unless the
        // boxes size to contents, they take that same width.
        int width = 0;
        for (const char* c : captions) {
            buttons.push_back(new QPushButton(QString::fromLatin1(c), central));
            width = std::max(width, buttons.back()->sizeHint().width());
        }
        for (QPushButton* b : buttons)
            b->setFixedWidth(width);

        auto* left = new QVBoxLayout;
        for (int n = 1; n <= kBoxes; ++n) {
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
            // A stretch goes before every box except the first, so spare height is shared between
            // the boxes and none sits above the first one.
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
            // Separators are inserted before buttons 2, 4 and 7, grouping the nine buttons as 2,
            // 2, 3 and 2.
            if (i == 2 || i == 4 || i == 7)
                right->addWidget(line(QFrame::HLine));
            right->addWidget(buttons[i]);
        }
        auto* columns = new QHBoxLayout(central);
        columns->addLayout(left);
        columns->addWidget(line(QFrame::VLine));
        columns->addLayout(right);
        // A fixed-size constraint makes the window exactly as large as its layout's size hint.
        layout()->setSizeConstraint(QLayout::SetFixedSize);
    }

    void fill(int entries)
    {
        for (int n = 1; n <= kBoxes; ++n) {
            QComboBox* box = boxes[static_cast<size_t>(n - 1)];
            // Clearing first lets fill() be called again as a full reload; bench_setup relies on
            // this for its refill time.
            box->clear();
            box->insertItems(0, itemList(n, entries));
            // With no current index, setEditText shows the box name rather than the first entry.
            box->setCurrentIndex(-1);
            box->setEditText(QString::fromStdString(boxName(n)));
        }
    }

    std::vector<QComboBox*> boxes;
};

inline void printResult(const std::map<std::string, double>& values)
{
    std::string line = "RESULT";
    // std::map yields the keys in sorted order, and std::to_string prints six decimals. For
    // example, {"open":1.5} becomes "RESULT open=1.500000 platform=offscreen".
    for (const auto& [k, v] : values)
        line += " " + k + "=" + std::to_string(v);
    line += " platform=" + QGuiApplication::platformName().toStdString() + "\n";
    std::fputs(line.c_str(), stdout);
    // The flush sends the line down the pipe at once, so the parent's processMs stops when the
    // report is written rather than when the child exits.
    std::fflush(stdout);
}

using Clock = std::chrono::steady_clock;

struct Run
{
    std::map<std::string, double> values; // as the child reported them
    std::string platform;
    // processMs stays 0 if no complete RESULT line was ever read.
    double processMs = 0; // spawn until the child's report arrived, for information
};

// The children's messages (Qt's warnings) go to `log`, shown once at the end, so that they do not
// break up the table.
inline bool spawnChild(const std::vector<std::string>& args, const std::string& log, Run& run)
{
    // The child's stdout goes into the pipe and its stderr is appended to the log. Both pipe ends
    // are closed in the child after the dup2, so the child's stdout is the only write end it
    // holds.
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
    // /proc/self/exe starts this same executable whatever argv[0] says, so args[0] is used only as
    // the child's argv[0].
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
        // The time is taken once the output holds "RESULT" and ends in a newline, meaning the
        // report line is complete. Reading then continues until the child closes its output.
        if (!reported && out.find("RESULT") != std::string::npos && out.back() == '\n') {
            reported = true;
            run.processMs = std::chrono::duration<double, std::milli>(Clock::now() - t0).count();
        }
    }
    ::close(fds[0]);
    int status = 0;
    ::waitpid(pid, &status, 0);
    const size_t at = out.find("RESULT");
    // A run counts only if a report arrived and the child exited normally with status 0. Anything
    // else prints the output, names the log, and returns false.
    if (!reported || at == std::string::npos || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        std::fprintf(stderr, "child %s %s failed (status %d): %s\nIts messages are in %s\n", args[2].c_str(),
                     args[3].c_str(), status, out.c_str(), log.c_str());
        return false;
    }
    // Skipping the six letters of "RESULT" leaves " key=value key=value ... platform=name", up to
    // the report's newline.
    const std::string line = out.substr(at + 6, out.find('\n', at) - at - 6);
    size_t pos = 0;
    // Each pass starts at the space before a pair. Setting pos to the '=' makes the next find land
    // on the following pair's space. For example, " a=1 platform=xcb" gives a → 1, then platform →
    // "xcb", with the last value running to the end.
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

// Returns each non-empty log line once, in the order first seen, with trailing newlines and
// carriage returns removed. A missing file gives an empty list.
inline std::vector<std::string> distinctLines(const std::string& path)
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

inline double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    const size_t n = v.size();
    // An odd count takes the middle value; an even count averages the two middle ones. For
    // example, {1, 2, 3, 9} gives 2.5.
    return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

struct Scenario
{
    std::string label;
    // `args` holds the child's full argv: the program path, "--child", the scenario and its
    // argument.
    std::vector<std::string> args; // after the program and --child
    std::vector<Run> runs;
    // at() throws std::out_of_range if a run did not report `key`. The median covers only the
    // recorded runs.
    double med(const std::string& key) const
    {
        std::vector<double> v;
        for (const Run& r : runs)
            v.push_back(r.values.at(key));
        return median(v);
    }
    // This is the median time from spawn until each child's report line arrived.
    double medProcess() const
    {
        std::vector<double> v;
        for (const Run& r : runs)
            v.push_back(r.processMs);
        return median(v);
    }
};

} // namespace bench
