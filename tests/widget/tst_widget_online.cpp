// The online handler: one warning per offline period, the logged-out state, the token in memory emptied while the
// stored one stays, and the request pipeline's flags always those of the window.
#include "WidgetFixture.h"

#include "mainwindow/Widget.h"

#include "core/net/RequestPipeline.h"
#include "core/net/RequestThread.h"

#include <QTest>

using namespace varnix;
using namespace varnix::test;

class TestWidgetOnline : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void oneBoxPerOfflinePeriod_data();
    void oneBoxPerOfflinePeriod();
    void offlineEndsTheLoginInMemoryOnly();
    void statusChangesReachTheHandler();
    void pipelineFollowsTheWindow();

private:
    std::unique_ptr<WidgetFixture> m_fx;
    Widget* m_window = nullptr;
};

void TestWidgetOnline::init()
{
    // The real engine: the store's token goes through its string cipher.
    m_fx = std::make_unique<WidgetFixture>(WidgetFixture::Engine::Real);
    m_window = m_fx->build();
    QTRY_VERIFY_WITH_TIMEOUT(!m_window->deviceId().isEmpty(), 10000);
    // The device registration has been answered before a test queues replies of its own.
    QVERIFY(m_fx->service.waitForRequests(1, 10000));
    QTRY_COMPARE_WITH_TIMEOUT(RunningRequestThreads(), 0, 10000);
}

void TestWidgetOnline::cleanup()
{
    m_fx.reset();
}

void TestWidgetOnline::oneBoxPerOfflinePeriod_data()
{
    QTest::addColumn<QList<bool>>("reports");
    QTest::addColumn<int>("boxes");
    QTest::newRow("offline twice") << QList<bool> {false, false} << 1;
    QTest::newRow("offline, online, offline") << QList<bool> {false, true, false} << 2;
    QTest::newRow("online only") << QList<bool> {true, true} << 0;
    QTest::newRow("two periods of repeated reports") << QList<bool> {false, false, true, true, false, false} << 2;
    QTest::newRow("online then offline") << QList<bool> {true, false} << 1;
}

void TestWidgetOnline::oneBoxPerOfflinePeriod()
{
    QFETCH(QList<bool>, reports);
    QFETCH(int, boxes);
    for (bool online : reports) {
        m_window->OnNetworkUpdate(online);
        QCOMPARE(m_window->m_networkOnline.load(), online);
        QCOMPARE(m_window->pipeline()->networkOnline(), online);
    }
    QCOMPARE(m_fx->boxes.count(), boxes);
    for (const MessageBoxRequest& box : m_fx->boxes.boxes()) {
        QCOMPARE(box.title, QStringLiteral("warning"));
        QCOMPARE(box.text, QStringLiteral("网络已经断开，请检查网络！"));
        QCOMPARE(box.buttons, int(MessageBoxRequest::Ok));
    }
}

void TestWidgetOnline::offlineEndsTheLoginInMemoryOnly()
{
    m_window->WriteConfig(QStringLiteral("Token"), QStringLiteral("stored-token"));
    m_window->SetToken(QStringLiteral("session-token"));
    m_window->SetLoggedIn(true);
    QCOMPARE(m_window->pipeline()->token(), QStringLiteral("session-token"));
    QVERIFY(m_window->pipeline()->isLoggedIn());

    m_window->OnNetworkUpdate(false);
    QVERIFY(!m_window->m_isLogin.load());
    QCOMPARE(m_window->m_token, QString());
    QVERIFY(!m_window->pipeline()->isLoggedIn());
    QCOMPARE(m_window->pipeline()->token(), QString());
    QString stored;
    m_window->ReadConfig(QStringLiteral("Token"), stored);
    QCOMPARE(stored, QStringLiteral("stored-token"));

    // Coming back online changes only the flag: the user stays logged out until the next login.
    m_window->OnNetworkUpdate(true);
    QVERIFY(m_window->m_networkOnline.load());
    QVERIFY(!m_window->m_isLogin.load());
    QCOMPARE(m_window->pipeline()->token(), QString());
}

void TestWidgetOnline::statusChangesReachTheHandler()
{
    m_fx->network.setOnline(false);
    QCOMPARE(m_fx->boxes.count(), 1);
    QVERIFY(!m_window->pipeline()->networkOnline());
    // Offline, the pipeline refuses what needs the network.
    QVERIFY(!m_window->pipeline()->SendAddMac({}));
    m_fx->network.setOnline(true);
    QVERIFY(m_window->pipeline()->networkOnline());
    m_fx->network.setOnline(false);
    QCOMPARE(m_fx->boxes.count(), 2);
}

void TestWidgetOnline::pipelineFollowsTheWindow()
{
    m_window->SetLoggedIn(true);
    QVERIFY(m_window->m_isLogin.load() && m_window->pipeline()->isLoggedIn());
    m_window->SetToken(QStringLiteral("t"));
    QCOMPARE(m_window->pipeline()->token(), QStringLiteral("t"));
    m_window->ResetToLoggedOut();
    QVERIFY(!m_window->m_isLogin.load() && !m_window->pipeline()->isLoggedIn());
    m_window->SetNetworkOnline(false);
    QVERIFY(!m_window->pipeline()->networkOnline());
    // A login that expired at the service (501 on a request that resets the login) logs the window out too.
    m_window->SetNetworkOnline(true);
    m_window->SetLoggedIn(true);
    m_fx->service.enqueue(CannedReply::json(R"({"code":501,"msg":"expired"})"));
    QVERIFY(m_window->pipeline()->SendGetLatelyUserList());
    QTRY_VERIFY_WITH_TIMEOUT(!m_window->m_isLogin.load(), 10000);
    QVERIFY(!m_window->pipeline()->isLoggedIn());
}

QTEST_MAIN(TestWidgetOnline)
#include "tst_widget_online.moc"
