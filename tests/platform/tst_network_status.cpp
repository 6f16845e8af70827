// The production network status when its first user is a short-lived worker thread: it must still live on the
// application's thread, keep polling there and report changes there. A process of its own, so that nothing else
// touches the instance first.
#include "core/platform/NetworkStatus.h"

#include <QCoreApplication>
#include <QSignalSpy>
#include <QTest>
#include <QThread>
#include <QTimer>

#include <atomic>

using namespace varnix;

class TestNetworkStatus : public QObject
{
    Q_OBJECT
private slots:
    void firstAskedFromAShortLivedThread();
    void changesReachTheApplicationThread();
};

void TestNetworkStatus::firstAskedFromAShortLivedThread()
{
    NetworkStatus* status = nullptr;
    QThread* asker = QThread::create([&status]() { status = &NetworkStatus::instance(); });
    asker->start();
    QVERIFY(asker->wait(30000));
    delete asker; // the thread that created the instance is gone

    QVERIFY(status);
    QCOMPARE(status->thread(), QCoreApplication::instance()->thread());
    auto* poll = status->findChild<QTimer*>();
    QVERIFY(poll);
    QCOMPARE(poll->thread(), QCoreApplication::instance()->thread());
    QTRY_VERIFY_WITH_TIMEOUT(poll->isActive(), 30000);
}

void TestNetworkStatus::changesReachTheApplicationThread()
{
    // Made the way the seam makes it, on a thread that ends at once; then the network goes down and comes back.
    auto online = std::make_shared<std::atomic<bool>>(true);
    SystemNetworkStatus* status = nullptr;
    QThread* maker = QThread::create(
        [&status, online]() { status = new SystemNetworkStatus([online]() { return online->load(); }, 20); });
    maker->start();
    QVERIFY(maker->wait(30000));
    delete maker;
    QVERIFY(status);
    QVERIFY(status->isOnline());

    QList<QThread*> emittedOn;
    connect(
        status, &NetworkStatus::onlineChanged, this, [&emittedOn]() { emittedOn.append(QThread::currentThread()); },
        Qt::DirectConnection);
    QSignalSpy changes(status, &NetworkStatus::onlineChanged);
    online->store(false);
    QVERIFY(changes.wait(30000));
    QCOMPARE(changes.takeFirst().at(0).toBool(), false);
    QVERIFY(!status->isOnline());
    online->store(true);
    QVERIFY(changes.wait(30000));
    QCOMPARE(changes.takeFirst().at(0).toBool(), true);
    QCOMPARE(emittedOn, (QList<QThread*> {QThread::currentThread(), QThread::currentThread()}));
    delete status;
}

QTEST_GUILESS_MAIN(TestNetworkStatus)
#include "tst_network_status.moc"
