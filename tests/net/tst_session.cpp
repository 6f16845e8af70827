// The session on its own, with a real request pipeline against the canned server and a store kept in memory: one
// warning and one logged-out reset per offline period, the login flag and token always those of the pipeline, the
// stored device identifier winning over the computed one and never replaced once known, the device registered only
// while online, and the flags and identifier read from other threads.
#include "CannedHttpServer.h"
#include "MessageRecorder.h"
#include "NetTestUtil.h"
#include "PostedEvents.h"
#include "core/net/RequestPipeline.h"
#include "core/net/RequestThread.h"
#include "core/net/Session.h"
#include "core/platform/DeploymentSettings.h"

#include <QHash>
#include <QJsonDocument>
#include <QSignalSpy>
#include <QThread>
#include <QtTest>

#include <atomic>
#include <memory>

using namespace varnix;
using namespace varnix::test;

namespace {
constexpr int GuardMs = 30000;
const QString kOfflineText = QStringLiteral("网络已经断开，请检查网络！");
} // namespace

class SessionTest : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void offlinePeriods_data();
    void offlinePeriods();
    void offlineEndsTheLoginAfterTheWindowsReset();
    void settersKeepThePipelineInStep();
    void deviceIdentifier_data();
    void deviceIdentifier();
    void deviceRegisteredOnlyOnline_data();
    void deviceRegisteredOnlyOnline();
    void readsFromOtherThreads();

private:
    void useStore();
    void waitIdle();

    std::unique_ptr<MessageRecorder> m_boxes;
    std::unique_ptr<CannedHttpServer> m_server;
    std::unique_ptr<RequestPipeline> m_pipeline;
    std::unique_ptr<Session> m_session;
    QHash<QString, QString> m_store;
    QStringList m_writes;
};

void SessionTest::init()
{
    m_boxes = std::make_unique<MessageRecorder>();
    DeploymentSettings settings = DeploymentSettings::current();
    settings.requestTimeoutMs = GuardMs;
    settings.caFile.clear();
    DeploymentSettings::setCurrent(settings);
    m_server = std::make_unique<CannedHttpServer>();
    QVERIFY(m_server->start());
    m_server->setDefaultReply(CannedReply::json(R"({"code":200,"msg":"ok"})"));
    m_pipeline = std::make_unique<RequestPipeline>();
    m_pipeline->setHashFunction([](const QByteArray& data) { return Md5Hex(data); });
    m_pipeline->setServerBase(m_server->serviceBase());
    m_session = std::make_unique<Session>(m_pipeline.get());
    m_store.clear();
    m_writes.clear();
    useStore();
}

void SessionTest::cleanup()
{
    waitIdle();
    m_session.reset();
    m_pipeline.reset();
    m_server.reset();
    m_boxes.reset();
}

void SessionTest::useStore()
{
    m_session->setStore([this](const QString& key) { return m_store.value(key); },
                        [this](const QString& key, const QString& value) {
                            m_store.insert(key, value);
                            m_writes.append(key);
                        });
}

void SessionTest::waitIdle()
{
    QTRY_VERIFY_WITH_TIMEOUT(RequestPipeline::RunningHashThreads() == 0 && RunningRequestThreads() == 0, GuardMs);
    QVERIFY(RunPostedEvents(3));
}

void SessionTest::offlinePeriods_data()
{
    QTest::addColumn<QList<bool>>("reports");
    QTest::addColumn<int>("periods"); // offline periods begun: boxes and resets

    QTest::newRow("offline twice") << QList<bool> {false, false} << 1;
    QTest::newRow("offline, online, offline") << QList<bool> {false, true, false} << 2;
    QTest::newRow("online only") << QList<bool> {true, true} << 0;
    QTest::newRow("two periods of repeated reports") << QList<bool> {false, false, true, true, false, false} << 2;
    QTest::newRow("online then offline") << QList<bool> {true, false} << 1;
}

void SessionTest::offlinePeriods()
{
    QFETCH(QList<bool>, reports);
    QFETCH(int, periods);
    m_session->setToken(QStringLiteral("session-token"));
    m_session->setLoggedIn(true);
    QSignalSpy began(m_session.get(), &Session::offlineBegan);
    QSignalSpy changed(m_session.get(), &Session::onlineChanged);

    for (bool online : reports) {
        m_session->OnNetworkUpdate(online);
        QCOMPARE(m_session->isOnline(), online);
        QCOMPARE(m_pipeline->networkOnline(), online);
        QCOMPARE(changed.takeLast().at(0).toBool(), online);
    }
    QVERIFY(changed.isEmpty()); // exactly one per report
    QCOMPARE(began.count(), periods);
    QCOMPARE(m_boxes->count(), periods);
    for (const MessageBoxRequest& box : m_boxes->boxes()) {
        QCOMPARE(box.title, QStringLiteral("warning"));
        QCOMPARE(box.text, kOfflineText);
    }
    // Without an offline period the login stays; with one it has ended, in the session and in the pipeline alike.
    const bool stillLoggedIn = periods == 0;
    QCOMPARE(m_session->isLoggedIn(), stillLoggedIn);
    QCOMPARE(m_pipeline->isLoggedIn(), stillLoggedIn);
    const QString token = stillLoggedIn ? QStringLiteral("session-token") : QString();
    QCOMPARE(m_session->token(), token);
    QCOMPARE(m_pipeline->token(), token);
    // The stored token is the window's business: the session writes nothing.
    QVERIFY(m_writes.isEmpty());
}

void SessionTest::offlineEndsTheLoginAfterTheWindowsReset()
{
    m_session->setToken(QStringLiteral("t"));
    m_session->setLoggedIn(true);
    // What the window's reset sees: the box already shown, the token still in memory.
    int boxesAtReset = -1;
    QString tokenAtReset;
    connect(m_session.get(), &Session::offlineBegan, this, [&]() {
        boxesAtReset = m_boxes->count();
        tokenAtReset = m_session->token();
    });
    m_session->OnNetworkUpdate(false);
    QCOMPARE(boxesAtReset, 1);
    QCOMPARE(tokenAtReset, QStringLiteral("t"));

    // A login made during the offline period is not ended by a further offline report of the same period.
    m_session->setToken(QStringLiteral("u"));
    m_session->setLoggedIn(true);
    m_session->OnNetworkUpdate(false);
    QVERIFY(m_session->isLoggedIn());
    QCOMPARE(m_session->token(), QStringLiteral("u"));
    // Back online, the user stays as they are until the next offline period.
    m_session->OnNetworkUpdate(true);
    QVERIFY(m_session->isLoggedIn());
    m_session->OnNetworkUpdate(false);
    QVERIFY(!m_session->isLoggedIn());
    QCOMPARE(m_pipeline->token(), QString());
    QCOMPARE(m_boxes->count(), 2);
}

void SessionTest::settersKeepThePipelineInStep()
{
    for (bool value : {true, false, true}) {
        m_session->setLoggedIn(value);
        QCOMPARE(m_pipeline->isLoggedIn(), value);
        QCOMPARE(m_session->isLoggedIn(), value);
        m_session->setNetworkOnline(!value);
        QCOMPARE(m_pipeline->networkOnline(), !value);
        QCOMPARE(m_session->isOnline(), !value);
    }
    for (const QString& token : {QStringLiteral("a"), QString(), QStringLiteral("b")}) {
        m_session->setToken(token);
        QCOMPARE(m_pipeline->token(), token);
        QCOMPARE(m_session->token(), token);
    }
    // The setters alone never show a box.
    QCOMPARE(m_boxes->count(), 0);

    // Without a pipeline the session still keeps its own state.
    Session alone(nullptr);
    alone.setLoggedIn(true);
    alone.setToken(QStringLiteral("x"));
    alone.OnNetworkUpdate(false);
    QVERIFY(!alone.isLoggedIn());
    QCOMPARE(alone.token(), QString());
    alone.ApplyDeviceId(QStringLiteral("id"));
    QCOMPARE(alone.deviceId(), QStringLiteral("id"));
}

void SessionTest::deviceIdentifier_data()
{
    QTest::addColumn<QString>("stored");
    QTest::addColumn<QStringList>("computed"); // what arrives, in order
    QTest::addColumn<QString>("identifier");
    QTest::addColumn<QStringList>("writes");

    const QString key = QStringLiteral("hashValue");
    QTest::newRow("fresh store keeps the computed one")
        << QString() << QStringList {QStringLiteral("new")} << QStringLiteral("new") << QStringList {key};
    QTest::newRow("stored one wins") << QStringLiteral("kept") << QStringList {QStringLiteral("new")}
                                     << QStringLiteral("kept") << QStringList {};
    QTest::newRow("a second value changes nothing")
        << QString() << QStringList {QStringLiteral("first"), QStringLiteral("second")} << QStringLiteral("first")
        << QStringList {key};
    QTest::newRow("stored one wins over every later value")
        << QStringLiteral("kept") << QStringList {QStringLiteral("a"), QStringLiteral("b")} << QStringLiteral("kept")
        << QStringList {};
}

void SessionTest::deviceIdentifier()
{
    QFETCH(QString, stored);
    QFETCH(QStringList, computed);
    QFETCH(QString, identifier);
    QFETCH(QStringList, writes);
    if (!stored.isEmpty())
        m_store.insert(QStringLiteral("hashValue"), stored);
    QSignalSpy known(m_session.get(), &Session::deviceIdKnown);

    QCOMPARE(m_session->deviceId(), QString());
    for (const QString& value : computed)
        m_session->ApplyDeviceId(value);
    QCOMPARE(m_session->deviceId(), identifier);
    QCOMPARE(known.count(), 1);
    QCOMPARE(known.at(0).at(0).toString(), identifier);
    QCOMPARE(m_writes, writes);
    QCOMPARE(m_store.value(QStringLiteral("hashValue")), identifier);
}

void SessionTest::deviceRegisteredOnlyOnline_data()
{
    QTest::addColumn<bool>("online");
    QTest::newRow("online") << true;
    QTest::newRow("offline") << false;
}

void SessionTest::deviceRegisteredOnlyOnline()
{
    QFETCH(bool, online);
    m_session->setNetworkOnline(online);
    m_session->ApplyDeviceId(QStringLiteral("device-1"));
    if (online) {
        QVERIFY(m_server->waitForRequests(1, GuardMs));
        const RecordedRequest request = m_server->requests().at(0);
        QVERIFY2(request.path.endsWith("server/user/addMac"), request.path.constData());
        QCOMPARE(QJsonDocument::fromJson(request.body).object().value(QStringLiteral("mac")).toString(),
                 QStringLiteral("device-1"));
    }
    // Nothing else is under way once what was started has ended.
    waitIdle();
    QCOMPARE(m_server->requestCount(), online ? 1 : 0);
}

void SessionTest::readsFromOtherThreads()
{
    // Readers on other threads see the identifier either not yet or whole, and the flags as last set.
    std::atomic<bool> stop {false};
    std::atomic<int> torn {0};
    std::atomic<int> sawIdentifier {0};
    const QString identifier = QStringLiteral("0123456789abcdef0123456789abcdef");
    QList<QThread*> readers;
    for (int i = 0; i < 3; ++i) {
        readers.append(QThread::create([&]() {
            bool seen = false;
            while (!stop.load()) {
                const QString id = m_session->deviceId();
                if (!id.isEmpty() && id != identifier)
                    torn.fetch_add(1);
                if (!id.isEmpty() && !seen) {
                    seen = true;
                    sawIdentifier.fetch_add(1);
                }
                (void)m_session->isOnline();
                (void)m_session->isLoggedIn();
            }
        }));
        readers.last()->start();
    }
    for (int round = 0; round < 200; ++round) {
        m_session->setNetworkOnline(round % 2 == 0);
        m_session->setLoggedIn(round % 3 == 0);
    }
    m_session->ApplyDeviceId(identifier);
    QTRY_COMPARE_WITH_TIMEOUT(sawIdentifier.load(), 3, GuardMs);
    stop.store(true);
    for (QThread* reader : readers) {
        QVERIFY(reader->wait(GuardMs));
        delete reader;
    }
    QCOMPARE(torn.load(), 0);
    QCOMPARE(m_session->deviceId(), identifier);
}

QTEST_GUILESS_MAIN(SessionTest)
#include "tst_session.moc"
