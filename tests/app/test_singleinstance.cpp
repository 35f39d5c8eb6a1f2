// SPDX-License-Identifier: GPL-3.0-or-later
// One Brindle per user and settings folder: a second start hands its arguments to the first.

#include <QDir>
#include <QLocalServer>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include "singleinstance.h"

using brindle::SingleInstance;

// Drives SingleInstance through its three signals: primary on the start that ends up serving a
// name, handedOver on a start that passed its arguments on, and received on the serving instance
// with those arguments.
class TestSingleInstance : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void secondHandsItsArgumentsToTheFirst_data();
    void secondHandsItsArgumentsToTheFirst();
    void otherFoldersRunSideBySide();
    void aLeftOverSocketIsTakenOver();

private:
    // Serves as XDG_RUNTIME_DIR for every test function, and the server names are expected to lie
    // below its path.
    QTemporaryDir runtime_;
};

void TestSingleInstance::initTestCase()
{
    // The user's runtime folder, private to this test.
    QVERIFY(runtime_.isValid());
    // Owner-only access, as a per-user runtime folder has.
    QFile::setPermissions(runtime_.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    // Set before any serverName call, and the variable is process-wide, so every later test
    // function derives its names below this folder.
    qputenv("XDG_RUNTIME_DIR", QFile::encodeName(runtime_.path()));
}

void TestSingleInstance::secondHandsItsArgumentsToTheFirst_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::newRow("a patch") << QStringList{"/home/u/My Patches/sniper fix.ppf"};
    // An empty list is still handed over: handedOver and received must fire with nothing in them.
    QTest::newRow("nothing") << QStringList{};
    // A line break and non-ASCII characters must come through the hand-over unchanged.
    QTest::newRow("odd names") << QStringList{"/tmp/line\nbreak.ppf",
                                              QString::fromUtf8("/tmp/\xc3\xa9t\xc3\xa9.ppf")};
}

void TestSingleInstance::secondHandsItsArgumentsToTheFirst()
{
    QFETCH(QStringList, arguments);
    // A fresh data folder per row gives a fresh name, so no server left from an earlier row can
    // answer.
    QTemporaryDir data;
    const QString name = SingleInstance::serverName(data.path());
    QVERIFY(name.startsWith(runtime_.path()));

    SingleInstance first(name);
    QSignalSpy firstPrimary(&first, &SingleInstance::primary);
    QSignalSpy received(&first, &SingleInstance::received);
    first.start({});
    // The signal comes from the event loop, not from start itself, so the check waits for it.
    QTRY_COMPARE(firstPrimary.size(), 1);

    SingleInstance second(name);
    QSignalSpy secondPrimary(&second, &SingleInstance::primary);
    QSignalSpy handedOver(&second, &SingleInstance::handedOver);
    second.start(arguments);
    QTRY_COMPARE(handedOver.size(), 1);
    QTRY_COMPARE(received.size(), 1);
    QCOMPARE(received[0][0].toStringList(), arguments);
    // A start that handed over never also becomes primary.
    QCOMPARE(secondPrimary.size(), 0);

    // The first keeps taking later starts.
    SingleInstance third(name);
    QSignalSpy thirdHandedOver(&third, &SingleInstance::handedOver);
    third.start({"/x.ppf"});
    QTRY_COMPARE(thirdHandedOver.size(), 1);
    // A second received shows the first keeps listening after serving one client.
    QTRY_COMPARE(received.size(), 2);
}

void TestSingleInstance::otherFoldersRunSideBySide()
{
    QTemporaryDir one, two;
    // A trailing slash names the same folder and must give the same server name.
    QCOMPARE(SingleInstance::serverName(one.path() + "/"), SingleInstance::serverName(one.path()));
    QVERIFY(SingleInstance::serverName(one.path()) != SingleInstance::serverName(two.path()));

    SingleInstance a(SingleInstance::serverName(one.path())), b(SingleInstance::serverName(two.path()));
    QSignalSpy aPrimary(&a, &SingleInstance::primary), bPrimary(&b, &SingleInstance::primary);
    QSignalSpy bHandedOver(&b, &SingleInstance::handedOver);
    a.start({});
    QTRY_COMPARE(aPrimary.size(), 1);
    b.start({"/x.ppf"});
    QTRY_COMPARE(bPrimary.size(), 1);
    // b has arguments, yet under its own name nobody is listening to take them, so it becomes
    // primary itself.
    QCOMPARE(bHandedOver.size(), 0);
}

void TestSingleInstance::aLeftOverSocketIsTakenOver()
{
    QTemporaryDir data;
    const QString name = SingleInstance::serverName(data.path());
    {
        // What a Brindle that was killed leaves behind: the socket, with no one listening.
        QLocalServer dead;
        dead.setSocketOptions(QLocalServer::UserAccessOption);
        QVERIFY(dead.listen(name));
        // Moved aside, it outlives the server's closing, which removes the socket by name.
        QVERIFY(QFile::rename(name, name + ".old"));
    }
    // Back under the name once the server has closed: a socket file with no server behind it.
    QVERIFY(QFile::rename(name + ".old", name));

    SingleInstance next(name);
    QSignalSpy primary(&next, &SingleInstance::primary);
    next.start({"/x.ppf"});
    // The start must take the name over and serve it, rather than fail or try to hand over.
    QTRY_COMPARE(primary.size(), 1);
    // And it is reachable again.
    SingleInstance later(name);
    QSignalSpy handedOver(&later, &SingleInstance::handedOver);
    later.start({});
    QTRY_COMPARE(handedOver.size(), 1);
}

// No widgets here, so a QCoreApplication is enough.
QTEST_GUILESS_MAIN(TestSingleInstance)
#include "test_singleinstance.moc"
