// SPDX-License-Identifier: GPL-3.0-or-later
// The platform's map copy (temporary file beside the target, flushed, renamed over it) against the
// durable floor: a plain 1 MiB read/write loop into a temporary file, fsync and rename. `cp`, which
// neither flushes nor renames, is printed beside them. One 300 MB file in the build folder (or the
// folder given as the first argument), removed afterwards.

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QProcess>
#include <QRandomGenerator>

#include <algorithm>
#include <cstdio>
#include <fcntl.h>
#include <unistd.h>
#include <vector>

#include "filecopy.h"
#include "platform.h"
#include "qtservices.h"

namespace {

// 300 MB in decimal units, so the report's kSize / 1000000 prints 300; it is not a multiple of the
// 1 MiB block, so the source ends in a short block.
constexpr qint64 kSize = 300LL * 1000 * 1000;
// Timed runs per way; with five samples the median is the third value after sorting.
constexpr int kRounds = 5;

// Dialogs that never wait: every message is answered Ok, the open dialog returns false and an
// input box gives no text.
class NoDialogs : public brindle::Dialogs
{
public:
    brindle::Answer messageBox(QWidget*, const brindle::Message&) override { return brindle::Answer::Ok; }
    bool showOpenDialog(QWidget*, brindle::FileDialogState&) override { return false; }
    std::optional<QString> inputBox(QWidget*, const QString&, const QString&) override
    {
        return std::nullopt;
    }
};

// Fills the source in 1 MiB blocks of pseudo-random words, with a fixed seed so every run writes
// the same bytes; 300,000,000 bytes are 286 full blocks and a last write of 107,264 bytes; flush
// only empties the QFile buffer and does not sync to disk.
bool makeSource(const QString& path)
{
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly))
        return false;
    QByteArray block(1 << 20, Qt::Uninitialized);
    QRandomGenerator rng(42);
    for (qint64 done = 0; done < kSize; done += block.size()) {
        rng.fillRange(reinterpret_cast<quint32*>(block.data()), block.size() / 4);
        const qint64 n = std::min<qint64>(block.size(), kSize - done);
        if (f.write(block.constData(), n) != n)
            return false;
    }
    return f.flush();
}

// Blocks on a local event loop until the job's finished signal arrives, then returns its ok flag;
// the job is owned here and lives until the loop has returned.
bool platformCopy(const QString& from, const QString& to)
{
    std::unique_ptr<brindle::FileJob> job = brindle::copyInBackground(from, to);
    QEventLoop loop;
    bool ok = false;
    QObject::connect(job.get(), &brindle::FileJob::finished, &loop, [&](const brindle::FileResult& r) {
        ok = r.ok;
        loop.quit();
    });
    loop.exec();
    return ok;
}

bool durableFloor(const QString& from, const QString& to)
{
    const QByteArray src = QFile::encodeName(from), dst = QFile::encodeName(to);
    // mkostemp replaces the XXXXXX in place, so tmp then holds the real name the rename needs; it
    // sits beside the target, in the same folder.
    QByteArray tmp = dst + ".floor.XXXXXX";
    const int in = ::open(src.constData(), O_RDONLY | O_CLOEXEC);
    const int out = ::mkostemp(tmp.data(), O_CLOEXEC);
    if (in < 0 || out < 0)
        return false;
    std::vector<char> buffer(1 << 20);
    bool ok = true;
    for (;;) {
        const ssize_t n = ::read(in, buffer.data(), buffer.size());
        // A read of 0 is the end of the source and counts as success; a negative one is an error.
        if (n <= 0) {
            ok = n == 0;
            break;
        }
        if (::write(out, buffer.data(), size_t(n)) != n) {
            ok = false;
            break;
        }
    }
    // fsync runs only after a complete copy; close(out) is placed first in the next expression so
    // it runs even when ok is already false, and its own failure also fails the copy.
    ok = ok && ::fsync(out) == 0;
    ::close(in);
    ok = ::close(out) == 0 && ok;
    return ok && ::rename(tmp.constData(), dst.constData()) == 0;
}

bool plainCp(const QString& from, const QString& to)
{
    // execute returns cp's exit code, or a negative value if cp could not start or crashed, so
    // only a clean zero exit counts.
    return QProcess::execute(QStringLiteral("cp"), {from, to}) == 0;
}

double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    // Sorts a copy and takes the element at size / 2, the upper middle for an even count.
    return v[v.size() / 2];
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const QString folder =
        argc > 1 ? QString::fromLocal8Bit(argv[1]) : QCoreApplication::applicationDirPath();
    QDir dir(folder);
    const QString source = dir.filePath(QStringLiteral("bench-copy-source.map"));
    const QString target = dir.filePath(QStringLiteral("bench-copy-target.map"));
    if (!makeSource(source)) {
        std::fprintf(stderr, "cannot write %s\n", qPrintable(source));
        return 1;
    }

    NoDialogs dialogs;
    brindle::QtServices services(dialogs);
    struct Way
    {
        const char* name;
        std::function<bool()> run;
        std::vector<double> ms;
    };
    Way ways[] = {
        {"this copy", [&] { return platformCopy(source, target); }, {}},
        {"durable floor", [&] { return durableFloor(source, target); }, {}},
        {"cp", [&] { return plainCp(source, target); }, {}},
    };
    // One unmeasured run of each warms the page cache; then the ways take turns, each over an
    // existing target, as a backup replaces the previous one.
    for (Way& w : ways)
        w.run();
    bool ok = true;
    // A failed run ends the rounds after the current one; because of the short-circuit, the
    // remaining ways in that round are not run but still record a near-zero time.
    for (int round = 0; round < kRounds && ok; ++round)
        for (Way& w : ways) {
            ::sync();
            QElapsedTimer timer;
            timer.start();
            ok = ok && w.run();
            w.ms.push_back(timer.nsecsElapsed() / 1e6);
        }
    // Both files are removed before the failure check, so a failed run leaves neither 300 MB file
    // behind.
    QFile::remove(source);
    QFile::remove(target);
    if (!ok) {
        std::fprintf(stderr, "a copy failed\n");
        return 1;
    }

    const double mine = median(ways[0].ms), floor = median(ways[1].ms), cp = median(ways[2].ms);
    std::printf("copy of %lld MB, median of %d runs each (%s)\n", kSize / 1000000, kRounds,
                qPrintable(folder));
    std::printf("  this copy      %8.1f ms\n", mine);
    std::printf("  durable floor  %8.1f ms   (1 MiB loop, fsync, rename)\n", floor);
    std::printf("  cp             %8.1f ms   (no fsync)\n", cp);
    // For example 1,200 ms against a 1,000 ms floor prints 1.20, exactly at the goal.
    std::printf("  ratio this copy / durable floor: %.2f (goal <= 1.2)\n", mine / floor);
    return 0;
}
