// SPDX-License-Identifier: GPL-3.0-or-later
// Work that runs while the window goes on: HTTP requests against a server on loopback, programs
// run for their output, and file copies on a thread of their own.

#include <QFile>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>
#include <QThreadPool>
#include <QTimer>

#include "filecopy.h"
#include "programfolder.h"
#include "qtdialogs.h"
#include "qtservices.h"

using namespace brindle;
using namespace std::chrono_literals;
using brindle::test::ProgramFolder;

// These declarations, together with qRegisterMetaType in initTestCase, let QSignalSpy keep the
// result types and hand them back through QVariant::value.
Q_DECLARE_METATYPE(brindle::HttpResult)
Q_DECLARE_METATYPE(brindle::ProcessResult)
Q_DECLARE_METATYPE(brindle::FileResult)

namespace {

// A server on 127.0.0.1 that answers each request as `answer` says: a whole response, a
// response trickled a byte at a time, or nothing at all.
class LoopbackServer : public QObject
{
public:
    // Whole answers at once and closes, Trickle sends one byte per 100 ms, and Silent reads the
    // request and never replies.
    enum class Mode
    {
        Whole,
        Trickle,
        Silent
    };
    LoopbackServer(Mode mode, QByteArray response) : mode_(mode), response_(std::move(response))
    {
        // Listening on the loopback address with the default port lets the system pick a free
        // port, which url() then reads back.
        QVERIFY(server_.listen(QHostAddress::LocalHost));
        connect(&server_, &QTcpServer::newConnection, this, [this] {
            while (QTcpSocket* socket = server_.nextPendingConnection())
                connect(socket, &QTcpSocket::readyRead, this, [this, socket] { answer(socket); });
        });
    }
    QString url(const QString& path) const
    {
        return QStringLiteral("http://127.0.0.1:%1%2").arg(server_.serverPort()).arg(path);
    }

private:
    // The request is read and thrown away. Trickle's timer is parented to the socket so it ends
    // with the connection, and each timer keeps its own count of bytes sent.
    void answer(QTcpSocket* socket)
    {
        socket->readAll();
        if (mode_ == Mode::Whole) {
            socket->write(response_);
            socket->disconnectFromHost();
        } else if (mode_ == Mode::Trickle) {
            auto* timer = new QTimer(socket);
            connect(timer, &QTimer::timeout, socket, [socket, this, sent = qsizetype(0)]() mutable {
                if (sent < response_.size())
                    socket->write(response_.mid(sent++, 1));
            });
            timer->start(100);
        }
    }
    QTcpServer server_;
    Mode mode_;
    QByteArray response_;
};

// Content-Length is taken from the body size, so a client can tell where the body ends, and
// "Connection: close" ends the exchange.
QByteArray http(const QByteArray& status, const QByteArray& body)
{
    return "HTTP/1.1 " + status + "\r\nContent-Length: " + QByteArray::number(body.size()) +
           "\r\nConnection: close\r\n\r\n" + body;
}

// Spies on the job type's finished signal for up to 10 s. On a timeout it returns a default
// Result, so the caller's checks fail instead of hanging; otherwise it returns the first argument
// of the first emission.
template <typename Result, typename JobPtr> Result waitFor(const JobPtr& job)
{
    QSignalSpy spy(job.get(), &std::remove_reference_t<decltype(*job)>::finished);
    if (!spy.wait(10'000))
        return Result{};
    return spy.at(0).at(0).template value<Result>();
}

} // namespace

class TestJobs : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void httpAnswers_data();
    void httpAnswers();
    void httpDeadlineCoversTheWholeRequest();
    void httpCancel();
    void processOutputAndExitCode();
    void processHasNoInput();
    void processCancel();
    void processThatCannotStart();
    void copyIsWholeOrNothing();
    void copyCancelLeavesTargetAsItWas();
    void copyDroppedMidwayEndsOnItsOwn();
};

void TestJobs::initTestCase()
{
    qRegisterMetaType<HttpResult>();
    qRegisterMetaType<ProcessResult>();
    qRegisterMetaType<FileResult>();
}

void TestJobs::httpAnswers_data()
{
    QTest::addColumn<QByteArray>("response");
    QTest::addColumn<bool>("ok");
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("body");
    // The body comes back byte for byte, trailing CR LF included.
    QTest::addRow("body") << http("200 OK", "3\r\n") << true << 200 << "3\r\n";
    QTest::addRow("empty body") << http("200 OK", "") << true << 200 << "";
    // A 404 is not ok, but its status is still reported and its body is dropped.
    QTest::addRow("not found") << http("404 Not Found", "gone") << false << 404 << "";
}

void TestJobs::httpAnswers()
{
    QFETCH(QByteArray, response);
    QFETCH(bool, ok);
    QFETCH(int, status);
    QFETCH(QString, body);
    LoopbackServer server(LoopbackServer::Mode::Whole, response);
    QtDialogs dialogs;
    QtServices services(dialogs);
    const auto job = services.httpGet(server.url("/BRDL/chkversion.txt"), 5s);
    const HttpResult r = waitFor<HttpResult>(job);
    QCOMPARE(r.ok, ok);
    QCOMPARE(r.status, status);
    QCOMPARE(r.body, body);
    // Error text is present exactly when the request failed.
    QCOMPARE(r.error.isEmpty(), ok);
}

void TestJobs::httpDeadlineCoversTheWholeRequest()
{
    // A byte every 100 ms is never silent for long, yet the whole answer would take seconds.
    LoopbackServer server(LoopbackServer::Mode::Trickle, http("200 OK", QByteArray(100, '3')));
    QtDialogs dialogs;
    QtServices services(dialogs);
    const auto job = services.httpGet(server.url("/"), 700ms);
    const HttpResult r = waitFor<HttpResult>(job);
    QVERIFY(!r.ok && !r.cancelled);
    // A deadline miss is an error, not a cancellation.
    QVERIFY2(r.error.contains("in time"), qPrintable(r.error));
}

void TestJobs::httpCancel()
{
    LoopbackServer server(LoopbackServer::Mode::Silent, {});
    QtDialogs dialogs;
    QtServices services(dialogs);
    // The server stays silent, so only the cancel can end this request before the 60 s deadline.
    const auto job = services.httpGet(server.url("/"), 60s);
    QSignalSpy spy(job.get(), &HttpJob::finished);
    QTimer::singleShot(100, job.get(), &Job::cancel);
    QVERIFY(spy.wait(5000));
    const HttpResult r = spy.at(0).at(0).value<HttpResult>();
    QVERIFY(!r.ok && r.cancelled);
}

void TestJobs::processOutputAndExitCode()
{
    ProgramFolder folder;
    // The script echoes its two arguments in brackets, writes to stderr, prints its working
    // directory and exits with 3.
    folder.write("My Tools/tool.sh", "#!/bin/sh\necho \"[$1] [$2]\"\necho oops >&2\npwd\nexit 3\n", true);
    folder.write("work dir/.keep", "", false);
    QtDialogs dialogs;
    QtServices services(dialogs);
    const auto job =
        services.runProcess(folder.file("My Tools/tool.sh"), {"a map.map", "c -u"}, folder.file("work dir"));
    const ProcessResult r = waitFor<ProcessResult>(job);
    QVERIFY2(r.started, qPrintable(r.problem));
    QCOMPARE(r.exitCode, 3);
    // Arguments with blanks arrive unsplit, stderr text shows up in the output, and the process
    // runs in the given folder.
    QCOMPARE(r.output, QStringLiteral("[a map.map] [c -u]\noops\n%1\n").arg(folder.file("work dir")));
}

void TestJobs::processHasNoInput()
{
    // A tool that asks a question gets end-of-input at once instead of waiting for ever.
    ProgramFolder folder;
    folder.write(
        "ask.sh",
        "#!/bin/sh\nprintf 'continue ? (y/n): '\nif read a; then echo got; else echo Aborted...; fi\n", true);
    QtDialogs dialogs;
    QtServices services(dialogs);
    const auto job = services.runProcess(folder.file("ask.sh"), {}, folder.path());
    const ProcessResult r = waitFor<ProcessResult>(job);
    QCOMPARE(r.output, QStringLiteral("continue ? (y/n): Aborted...\n"));
}

void TestJobs::processCancel()
{
    ProgramFolder folder;
    // exec replaces the shell with sleep, so stopping the process stops the sleep as well.
    folder.write("forever.sh", "#!/bin/sh\necho started\nexec sleep 600\n", true);
    QtDialogs dialogs;
    QtServices services(dialogs);
    const auto job = services.runProcess(folder.file("forever.sh"), {}, folder.path());
    QSignalSpy spy(job.get(), &ProcessJob::finished);
    QTimer::singleShot(200, job.get(), &Job::cancel);
    QVERIFY(spy.wait(5000));
    const ProcessResult r = spy.at(0).at(0).value<ProcessResult>();
    QVERIFY(r.started && r.cancelled);
    // A cancelled process still counts as started and carries problem text.
    QVERIFY(!r.problem.isEmpty());
}

void TestJobs::processThatCannotStart()
{
    ProgramFolder folder;
    folder.write("plain.txt", "not a program", false);
    QtDialogs dialogs;
    QtServices services(dialogs);
    // A missing path, a text file without an executable bit and a folder must each fail to start,
    // with the problem naming that path.
    for (const QString& program : {folder.file("missing"), folder.file("plain.txt"), folder.path()}) {
        const auto job = services.runProcess(program, {}, folder.path());
        const ProcessResult r = waitFor<ProcessResult>(job);
        QVERIFY(!r.started);
        QVERIFY2(r.problem.contains(program), qPrintable(r.problem));
    }
}

void TestJobs::copyIsWholeOrNothing()
{
    ProgramFolder folder;
    // 3 MiB plus 5 bytes is not a whole number of large blocks. Each byte depends on its position
    // and on its 4096-byte block number, so a block lost, repeated or shifted changes the content.
    QByteArray bytes(3 * 1024 * 1024 + 5, '\0');
    for (qsizetype i = 0; i < bytes.size(); ++i)
        bytes[i] = char(i * 7 + i / 4096);
    folder.write("maps/big map.map", bytes, false);
    folder.write("backup/old.bak", "old", false);

    // The target already exists and is replaced.
    const auto job = copyInBackground(folder.file("maps/big map.map"), folder.file("backup/old.bak"));
    const FileResult r = waitFor<FileResult>(job);
    QVERIFY2(r.ok, qPrintable(r.error));
    QFile copy(folder.file("backup/old.bak"));
    QVERIFY(copy.open(QIODevice::ReadOnly));
    QCOMPARE(copy.readAll(), bytes);

    // A source that is gone: an error naming it, and the target as it was.
    const auto failed = copyInBackground(folder.file("maps/none.map"), folder.file("backup/old.bak"));
    const FileResult f = waitFor<FileResult>(failed);
    QVERIFY(!f.ok && !f.cancelled);
    QVERIFY2(f.error.contains("none.map"), qPrintable(f.error));
    // The target keeps the size of the earlier full copy.
    QCOMPARE(QFileInfo(folder.file("backup/old.bak")).size(), bytes.size());
}

void TestJobs::copyCancelLeavesTargetAsItWas()
{
    ProgramFolder folder;
    // Large enough that the copy is still running when the cancel arrives.
    {
        QFile big(folder.file("big.map"));
        QVERIFY(big.open(QIODevice::WriteOnly));
        const QByteArray chunk(1 << 20, 'm');
        // 256 one-MiB writes make a 256 MiB source.
        for (int i = 0; i < 256; ++i)
            big.write(chunk);
    }
    folder.write("dest.map", "the old map", false);
    const auto job = copyInBackground(folder.file("big.map"), folder.file("dest.map"));
    QSignalSpy spy(job.get(), &FileJob::finished);
    // The cancel is sent at once after the job starts.
    job->cancel();
    QVERIFY(spy.wait(20'000));
    const FileResult r = spy.at(0).at(0).value<FileResult>();
    QVERIFY(!r.ok && r.cancelled);
    QFile dest(folder.file("dest.map"));
    QVERIFY(dest.open(QIODevice::ReadOnly));
    QCOMPARE(dest.readAll(), QByteArray("the old map"));
    // Only the source and the untouched target remain; no partial or temporary file is left beside
    // them.
    QCOMPARE(QDir(folder.path()).entryList(QDir::Files | QDir::Hidden), (QStringList{"big.map", "dest.map"}));
}

void TestJobs::copyDroppedMidwayEndsOnItsOwn()
{
    // A job let go while its copy runs does not wait for it: the copy stops by itself and
    // leaves the target either as it was or whole, with nothing of its own beside it.
    ProgramFolder folder;
    {
        QFile big(folder.file("big.map"));
        QVERIFY(big.open(QIODevice::WriteOnly));
        const QByteArray chunk(1 << 20, 'm');
        // A 64 MiB source.
        for (int i = 0; i < 64; ++i)
            big.write(chunk);
    }
    folder.write("dest.map", "the old map", false);
    bool reported = false;
    {
        const auto job = copyInBackground(folder.file("big.map"), folder.file("dest.map"));
        // The job goes out of scope at the end of this block while the copy runs.
        connect(job.get(), &FileJob::finished, this, [&reported] { reported = true; });
    }
    // The test waits for the global thread pool to go idle before checking the files.
    QVERIFY(QThreadPool::globalInstance()->waitForDone(20'000));
    // Any finished signal already queued is delivered here; none may arrive for a job that was let
    // go.
    QCoreApplication::processEvents();
    QVERIFY(!reported);
    QCOMPARE(QDir(folder.path()).entryList(QDir::Files | QDir::Hidden), (QStringList{"big.map", "dest.map"}));
    const qint64 size = QFileInfo(folder.file("dest.map")).size();
    // 11 is the length of "the old map" and 64 << 20 is 67108864, the whole copy.
    QVERIFY2(size == 11 || size == 64 << 20, qPrintable(QString::number(size)));
}

QTEST_MAIN(TestJobs)
#include "test_jobs.moc"
