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

// Answers every request with one fixed response, or never when `response` is null; keeps the
// first request's head.
class Server : public QObject
{
public:
    explicit Server(QByteArray response) : response_(std::move(response))
    {
        if (!server_.listen(QHostAddress::LocalHost, 0))
            qFatal("cannot listen on 127.0.0.1");
        connect(&server_, &QTcpServer::newConnection, this, [this] {
            while (QTcpSocket* socket = server_.nextPendingConnection()) {
                socket->setParent(this);
                connect(socket, &QTcpSocket::readyRead, this, [this, socket] {
                    received_ += socket->readAll();
                    if (!received_.contains("\r\n\r\n") || response_.isNull() || answered_)
                        return;
                    answered_ = true;
                    socket->write(response_);
                    socket->disconnectFromHost();
                });
            }
        });
    }
    int port() const { return server_.serverPort(); }
    QByteArray requestLine() const { return received_.left(received_.indexOf("\r\n")); }

    static QByteArray ok(const QByteArray& body)
    {
        return "HTTP/1.1 200 OK\r\nContent-Type: text/plain\r\nContent-Length: " +
               QByteArray::number(body.size()) + "\r\nConnection: close\r\n\r\n" + body;
    }

private:
    QTcpServer server_;
    QByteArray response_;
    QByteArray received_;
    bool answered_ = false;
};

} // namespace

class TestUpdateCheck : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void answers_data();
    void answers();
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
