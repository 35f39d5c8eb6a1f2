// SPDX-License-Identifier: GPL-3.0-or-later
// The update check against a real HTTP server on 127.0.0.1 that the test starts: what each answer
// leads to, a server that never answers, and Cancel while waiting.

#include <QNetworkProxy>
#include <QPushButton>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>
#include <QWidget>

#include "fakeplatform.h"
#include "qtservices.h"
#include "updatecheck.h"
#include "workingwindow.h"

using namespace brindle;
using test::FakeDialogs;

namespace {

const QString kUpToDate = QStringLiteral("You have the most up to date version of this program. ");
const QString kNewer = QStringLiteral(
    "A new version of this program is available at http://download.brindle.example.com/BRDL/BRDL.rar. This "
    "program does not yet support automatic downlaods, so you will have to download it yourself.");

// Answers each request for the check file with `response`, followed by `stream` more body bytes
// sent only as fast as the client takes them; any other path gets "3". Never answers when
// `response` is null. "{port}" in the response stands for the server's own port.
class Server : public QObject
{
public:
    explicit Server(QByteArray response, qint64 stream = 0) : response_(std::move(response)), stream_(stream)
    {
        if (!server_.listen(QHostAddress::LocalHost, 0))
            qFatal("cannot listen on 127.0.0.1");
        response_.replace("{port}", QByteArray::number(port()));
        connect(&server_, &QTcpServer::newConnection, this, [this] {
            while (QTcpSocket* socket = server_.nextPendingConnection()) {
                socket->setParent(this);
                connect(socket, &QTcpSocket::readyRead, this, [this, socket] { serve(socket); });
            }
        });
    }
    int port() const { return server_.serverPort(); }
    QByteArray requestLine() const { return firstLine_; }
    int requests() const { return requests_; }
    qint64 streamed() const { return streamed_; }

    static QByteArray ok(const QByteArray& body)
    {
        return "HTTP/1.1 200 OK\r\nContent-Type: text/plain\r\nContent-Length: " +
               QByteArray::number(body.size()) + "\r\nConnection: close\r\n\r\n" + body;
    }

private:
    void serve(QTcpSocket* socket)
    {
        QByteArray& received = received_[socket];
        received += socket->readAll();
        // A kept-alive connection may bring the next request after the first.
        for (qsizetype end; (end = received.indexOf("\r\n\r\n")) >= 0;) {
            const QByteArray line = received.left(received.indexOf("\r\n"));
            received.remove(0, end + 4);
            ++requests_;
            if (firstLine_.isEmpty())
                firstLine_ = line;
            if (response_.isNull())
                continue;
            if (!line.startsWith("GET /BRDL/chkversion.txt ")) {
                socket->write(ok("3"));
                socket->disconnectFromHost();
                return;
            }
            socket->write(response_);
            if (stream_ > 0)
                startStream(socket);
            else if (response_.contains("Connection: close"))
                socket->disconnectFromHost();
        }
    }

    void startStream(QTcpSocket* socket)
    {
        auto more = [this, socket] {
            const QByteArray chunk(64 * 1024, 'x');
            while (socket->state() == QAbstractSocket::ConnectedState && streamed_ < stream_ &&
                   socket->bytesToWrite() < 4 * chunk.size()) {
                const qint64 n = std::min<qint64>(chunk.size(), stream_ - streamed_);
                socket->write(chunk.constData(), n);
                streamed_ += n;
            }
            if (streamed_ >= stream_)
                socket->disconnectFromHost();
        };
        connect(socket, &QTcpSocket::bytesWritten, this, more);
        more();
    }

    QTcpServer server_;
    QByteArray response_;
    qint64 stream_;
    QHash<QTcpSocket*, QByteArray> received_;
    QByteArray firstLine_;
    int requests_ = 0;
    qint64 streamed_ = 0;
};

} // namespace

class TestUpdateCheck : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void answers_data();
    void answers();
    void limits_data();
    void limits();
    void cancelWhileWaiting();
    void realServerSettings();
};

void TestUpdateCheck::initTestCase()
{
    // Only the test's own server, whatever the environment says about proxies.
    QNetworkProxy::setApplicationProxy(QNetworkProxy::NoProxy);
}

void TestUpdateCheck::answers_data()
{
    QTest::addColumn<QByteArray>("response"); // null: the server never answers
    QTest::addColumn<UpdateOutcome>("outcome");
    QTest::addColumn<QString>("text"); // the message, or a part of it for failures

    QTest::addRow("3") << Server::ok("3") << UpdateOutcome::UpToDate << kUpToDate;
    QTest::addRow("3 and a line break") << Server::ok("3\r\n") << UpdateOutcome::UpToDate << kUpToDate;
    QTest::addRow("4") << Server::ok("4") << UpdateOutcome::NewerRelease << kNewer;
    QTest::addRow("2") << Server::ok("2") << UpdateOutcome::NewerRelease << kNewer;
    QTest::addRow("empty") << Server::ok("") << UpdateOutcome::Failed << "not a release number";
    QTest::addRow("abc") << Server::ok("abc") << UpdateOutcome::Failed << "not a release number";
    QTest::addRow("404") << QByteArray(
                                "HTTP/1.1 404 Not Found\r\nContent-Length: 9\r\nConnection: close\r\n\r\n"
                                "not found")
                         << UpdateOutcome::Failed << "Not Found";
    QTest::addRow("never answers") << QByteArray() << UpdateOutcome::Failed << "did not answer in time";
}

void TestUpdateCheck::answers()
{
    QFETCH(QByteArray, response);
    QFETCH(UpdateOutcome, outcome);
    QFETCH(QString, text);
    Server server(response);
    FakeDialogs dialogs;
    QtServices services(dialogs);
    QWidget window;
    UpdateCheck check(dialogs, services, &window, {QStringLiteral("127.0.0.1"), server.port()},
                      std::chrono::milliseconds(500));
    QSignalSpy finished(&check, &UpdateCheck::finished);
    dialogs.messageAnswers << Answer::Ok; // one answer, whatever it was

    check.cmdUpdate_Click();
    check.cmdUpdate_Click(); // a second click while waiting asks nothing more
    QTRY_COMPARE_WITH_TIMEOUT(finished.size(), 1, 10000);

    QCOMPARE(server.requestLine(), QByteArray("GET /BRDL/chkversion.txt HTTP/1.1"));
    QCOMPARE(server.requests(), 1);
    QCOMPARE(finished[0][0].value<UpdateOutcome>(), outcome);
    QCOMPARE(dialogs.messages.size(), 1);
    const Message& m = dialogs.messages[0].message;
    QCOMPARE(dialogs.messages[0].parent, &window);
    if (outcome == UpdateOutcome::Failed) {
        QVERIFY2(m.text.contains(text), qPrintable(m.text));
        QVERIFY(m.icon == Icon::Exclamation);
    } else {
        QCOMPARE(m.text, text);
        QVERIFY(m.icon == Icon::None);
        QVERIFY(m.buttons == Buttons::Ok);
        QCOMPARE(m.title, outcome == UpdateOutcome::UpToDate ? services.shortDate() : kAppTitle);
    }
    if (text == u"not a release number")
        QVERIFY(
            m.detail.contains(response.endsWith("abc") ? QStringLiteral("abc") : QStringLiteral("empty")));
    QVERIFY(!check.isChecking());
}

void TestUpdateCheck::limits_data()
{
    QTest::addColumn<QByteArray>("response"); // "{other}": the port of a second server
    QTest::addColumn<qint64>("stream");       // body bytes sent after the response
    QTest::addColumn<UpdateOutcome>("outcome");
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("requests"); // that the test's server got

    const QString tooLong = QStringLiteral("longer than the 64 KiB");
    const QByteArray atLimit = QByteArray("3").leftJustified(kHttpBodyLimit, ' ');
    const qint64 gib = qint64(1) << 30;
    QTest::addRow("body at the limit")
        << Server::ok(atLimit) << qint64(0) << UpdateOutcome::UpToDate << kUpToDate << 1;
    QTest::addRow("body one byte past it")
        << Server::ok(atLimit + ' ') << qint64(0) << UpdateOutcome::Failed << tooLong << 1;
    QTest::addRow("1 GiB with its length")
        << QByteArray("HTTP/1.1 200 OK\r\nContent-Length: 1073741824\r\n\r\n3") << gib
        << UpdateOutcome::Failed << tooLong << 1;
    QTest::addRow("1 GiB until the connection closes")
        << QByteArray("HTTP/1.1 200 OK\r\nConnection: close\r\n\r\n3") << gib << UpdateOutcome::Failed
        << tooLong << 1;

    auto redirect = [](const QByteArray& location) {
        return "HTTP/1.1 302 Found\r\nLocation: " + location + "\r\nContent-Length: 0\r\n\r\n";
    };
    const QString elsewhere = QStringLiteral("sent the request on to another server");
    QTest::addRow("redirect on the same server")
        << redirect("/BRDL/moved.txt") << qint64(0) << UpdateOutcome::UpToDate << kUpToDate << 2;
    QTest::addRow("redirect to another port") << redirect("http://127.0.0.1:{other}/BRDL/chkversion.txt")
                                              << qint64(0) << UpdateOutcome::Failed << elsewhere << 1;
    // Another name for this machine: the second server would get the request were it followed.
    QTest::addRow("redirect to another host") << redirect("http://localhost:{other}/BRDL/chkversion.txt")
                                              << qint64(0) << UpdateOutcome::Failed << elsewhere << 1;
    QTest::addRow("redirect loop") << redirect("http://127.0.0.1:{port}/BRDL/chkversion.txt") << qint64(0)
                                   << UpdateOutcome::Failed << "sent the request on more than"
                                   << 1 + kHttpRedirectLimit;
}

// A huge answer is streamed and cut off at the limit, not kept; redirects stay on the server asked.
void TestUpdateCheck::limits()
{
    QFETCH(QByteArray, response);
    QFETCH(qint64, stream);
    QFETCH(UpdateOutcome, outcome);
    QFETCH(QString, text);
    QFETCH(int, requests);
    Server other(Server::ok("4"));
    Server server(response.replace("{other}", QByteArray::number(other.port())), stream);
    FakeDialogs dialogs;
    QtServices services(dialogs);
    QWidget window;
    UpdateCheck check(dialogs, services, &window, {QStringLiteral("127.0.0.1"), server.port()},
                      std::chrono::seconds(30));
    QSignalSpy finished(&check, &UpdateCheck::finished);

    dialogs.messageAnswers << Answer::Ok; // one answer, whatever it was
    check.cmdUpdate_Click();
    QTRY_COMPARE_WITH_TIMEOUT(finished.size(), 1, 30000);
    QCOMPARE(finished[0][0].value<UpdateOutcome>(), outcome);
    QCOMPARE(dialogs.messages.size(), 1);
    QVERIFY2(dialogs.messages[0].message.text.contains(text), qPrintable(dialogs.messages[0].message.text));
    QCOMPARE(server.requests(), requests);
    QCOMPARE(other.requests(), 0);
    if (stream > 0) // what the server managed to push before the check hung up
        QVERIFY2(server.streamed() < 16 * 1024 * 1024, qPrintable(QString::number(server.streamed())));
}

void TestUpdateCheck::cancelWhileWaiting()
{
    Server server{QByteArray()};
    FakeDialogs dialogs;
    QtServices services(dialogs);
    QWidget window;
    UpdateCheck check(dialogs, services, &window, {QStringLiteral("127.0.0.1"), server.port()},
                      std::chrono::seconds(60), std::chrono::milliseconds(0));
    QSignalSpy finished(&check, &UpdateCheck::finished);

    check.cmdUpdate_Click();
    auto* working = window.findChild<WorkingWindow*>(QStringLiteral("frmWorking"));
    QVERIFY(working);
    QTRY_VERIFY(working->isVisible());
    QTest::mouseClick(working->findChild<QPushButton*>(QStringLiteral("cmdCancel")), Qt::LeftButton);
    QTRY_COMPARE(finished.size(), 1);
    QCOMPARE(finished[0][0].value<UpdateOutcome>(), UpdateOutcome::Cancelled);
    QVERIFY(dialogs.messages.isEmpty());
}

// Without a test's server the check asks our own update host on port 81; nothing is sent here.
void TestUpdateCheck::realServerSettings()
{
    FakeDialogs dialogs;
    test::FakeServices services;
    UpdateCheck check(dialogs, services, nullptr);
    QCOMPARE(check.checkAddress(),
             QStringLiteral("http://update.brindle.example.com:81/BRDL/chkversion.txt"));
}

QTEST_MAIN(TestUpdateCheck)
#include "test_updatecheck.moc"
