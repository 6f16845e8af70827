// The online handler: one warning per offline period, the logged-out state, the token in memory emptied while the
// stored one stays, and the request pipeline's flags always those of the window.
#include "WidgetFixture.h"

#include "core/net/Session.h"
#include "mainwindow/Widget.h"
#include "widgets/BottomDate.h"
#include "widgets/BtnActionBar.h"
#include "widgets/SettingSelect.h"
#include "widgets/TitleBar.h"

#include "core/net/RequestPipeline.h"
#include "core/net/RequestThread.h"

#include <QIcon>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QTest>

using namespace varnix;
using namespace varnix::test;

namespace {
QStringList rows(QListWidget* list)
{
    QStringList texts;
    for (int i = 0; i < list->count(); ++i)
        texts.append(list->item(i)->text());
    return texts;
}
} // namespace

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
    void offlineShowsTheLoggedOutFrame();
    void networkIconFollowsTheState();
    void settingsMenuAndPopups();

private:
    std::unique_ptr<WidgetFixture> m_fx;
    Widget* m_window = nullptr;
};

void TestWidgetOnline::init()
{
    // The real engine: the store's token goes through its string cipher.
    m_fx = std::make_unique<WidgetFixture>(WidgetFixture::Engine::Real);
    m_window = m_fx->build();
    QTRY_VERIFY_WITH_TIMEOUT(!m_window->session()->deviceId().isEmpty(), 30000);
    // The device registration has been answered before a test queues replies of its own.
    QVERIFY(m_fx->service.waitForRequests(1, 30000));
    QTRY_COMPARE_WITH_TIMEOUT(RunningRequestThreads(), 0, 30000);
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
        m_window->session()->OnNetworkUpdate(online);
        QCOMPARE(m_window->session()->isOnline(), online);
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
    m_window->store()->write(QStringLiteral("Token"), QStringLiteral("stored-token"));
    m_window->session()->setToken(QStringLiteral("session-token"));
    m_window->session()->setLoggedIn(true);
    QCOMPARE(m_window->pipeline()->token(), QStringLiteral("session-token"));
    QVERIFY(m_window->pipeline()->isLoggedIn());

    m_window->session()->OnNetworkUpdate(false);
    QVERIFY(!m_window->session()->isLoggedIn());
    QCOMPARE(m_window->session()->token(), QString());
    QVERIFY(!m_window->pipeline()->isLoggedIn());
    QCOMPARE(m_window->pipeline()->token(), QString());
    QString stored;
    stored = m_window->store()->read(QStringLiteral("Token"));
    QCOMPARE(stored, QStringLiteral("stored-token"));

    // Coming back online changes only the flag: the user stays logged out until the next login.
    m_window->session()->OnNetworkUpdate(true);
    QVERIFY(m_window->session()->isOnline());
    QVERIFY(!m_window->session()->isLoggedIn());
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
    m_window->session()->setLoggedIn(true);
    QVERIFY(m_window->session()->isLoggedIn() && m_window->pipeline()->isLoggedIn());
    m_window->session()->setToken(QStringLiteral("t"));
    QCOMPARE(m_window->pipeline()->token(), QStringLiteral("t"));
    m_window->ResetToLoggedOut();
    QVERIFY(!m_window->session()->isLoggedIn() && !m_window->pipeline()->isLoggedIn());
    m_window->session()->setNetworkOnline(false);
    QVERIFY(!m_window->pipeline()->networkOnline());
    // A login that expired at the service (501 on a request that resets the login) logs the window out too.
    m_window->session()->setNetworkOnline(true);
    m_window->session()->setLoggedIn(true);
    m_fx->service.enqueue(CannedReply::json(R"({"code":501,"msg":"expired"})"));
    QVERIFY(m_window->pipeline()->SendGetLatelyUserList());
    QTRY_VERIFY_WITH_TIMEOUT(!m_window->session()->isLoggedIn(), 30000);
    QVERIFY(!m_window->pipeline()->isLoggedIn());
}

void TestWidgetOnline::offlineShowsTheLoggedOutFrame()
{
    // Logged in: the nickname on the login button, the two logged-in rows in the settings menu.
    QPushButton* login = m_window->titleBar()->getPushButton(0);
    login->setText(QStringLiteral("演示用户"));
    login->setToolTip(QStringLiteral("演示用户"));
    login->setIcon(QIcon(QStringLiteral(":/Image/selectuser.png")));
    QListWidget* menu = m_window->settingSelect()->getListWidget(0);
    const QStringList loggedOutRows = rows(menu);
    QCOMPARE(loggedOutRows.size(), 3);
    menu->addItem(QStringLiteral("退出登录"));
    menu->addItem(QStringLiteral("注销账号"));
    m_window->session()->setLoggedIn(true);

    m_window->session()->OnNetworkUpdate(false);
    QCOMPARE(login->text(), QStringLiteral("登录"));
    QCOMPARE(login->toolTip(), QString());
    QVERIFY(login->icon().isNull());
    QCOMPARE(rows(menu), loggedOutRows);
    // A second offline report changes nothing more.
    m_window->session()->OnNetworkUpdate(false);
    QCOMPARE(rows(menu), loggedOutRows);
}

void TestWidgetOnline::networkIconFollowsTheState()
{
    QLabel* icon = m_window->bottomDate()->getLabel(8);
    const QImage online = icon->pixmap(Qt::ReturnByValue).toImage();
    QVERIFY(!online.isNull());
    const QImage onlinePicture = QPixmap(QStringLiteral(":/Image/havenet.png"))
                                     .scaled(icon->size(), Qt::IgnoreAspectRatio, Qt::FastTransformation)
                                     .toImage();
    QCOMPARE(online, onlinePicture);
    m_window->session()->OnNetworkUpdate(false);
    const QImage offline = icon->pixmap(Qt::ReturnByValue).toImage();
    QCOMPARE(offline,
             QPixmap(QStringLiteral(":/Image/nonet.png"))
                 .scaled(icon->size(), Qt::IgnoreAspectRatio, Qt::FastTransformation)
                 .toImage());
    // Every offline report sets the icon again, online brings the first back.
    m_window->session()->OnNetworkUpdate(false);
    QCOMPARE(icon->pixmap(Qt::ReturnByValue).toImage(), offline);
    m_window->session()->OnNetworkUpdate(true);
    QCOMPARE(icon->pixmap(Qt::ReturnByValue).toImage(), onlinePicture);
}

void TestWidgetOnline::settingsMenuAndPopups()
{
    m_window->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_window));
    SettingSelect* menu = m_window->settingSelect();
    QPushButton* settings = m_window->titleBar()->getPushButton(1);
    // The settings button opens the menu at its place under the title bar, a second click closes it.
    settings->click();
    QVERIFY(menu->isVisible());
    QTRY_COMPARE_WITH_TIMEOUT(menu->pos(), m_window->menuPosition().target(1.0), 30000);
    settings->click();
    QVERIFY(menu->isHidden());
    // A press on the title bar, the tool bar or the status line closes it.
    for (QWidget* bar : QList<QWidget*>({m_window->titleBar(), m_window->actionBar(), m_window->bottomDate()})) {
        settings->click();
        QVERIFY(menu->isVisible());
        QTest::mouseClick(bar, Qt::LeftButton, Qt::NoModifier, QPoint(bar->width() / 2 + 3, 2));
        QVERIFY2(menu->isHidden(), bar->metaObject()->className());
    }
}

QTEST_MAIN(TestWidgetOnline)
#include "tst_widget_online.moc"
