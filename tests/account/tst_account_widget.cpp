// The account features of the main window end to end, against the real varnix-service with the real engine and
// configuration store: a login from the title bar (and the time it takes), what the store holds afterwards, the
// automatic login at the next start without a new login, logout and cancellation reached from the settings menu,
// and a notice shown once over two starts.
#include "ListRows.h"
#include "Screenshot.h"
#include "ServiceProcess.h"
#include "WidgetFixture.h"

#include "account/AccountFlows.h"
#include "account/CanceAccount.h"
#include "account/LoginBtnAction.h"
#include "account/LoginFlow.h"
#include "account/QueryUi.h"
#include "account/QuitLoginUI.h"
#include "account/Slider.h"
#include "account/Verification.h"
#include "core/net/RequestPipeline.h"
#include "core/net/RequestThread.h"
#include "core/net/Session.h"
#include "core/platform/DeploymentSettings.h"
#include "dialogs/CompressUI.h"
#include "dialogs/DeCompressUI.h"
#include "flows/PackRoad.h"
#include "flows/UnpackRoad.h"
#include "mainwindow/Widget.h"
#include "widgets/SettingSelect.h"
#include "widgets/TitleBar.h"

#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QSignalSpy>
#include <QSlider>
#include <QTreeWidget>
#include <QtTest>

using namespace varnix;
using namespace varnix::test;

namespace {

// Runs the whole main window against a live service and imitates a second start by calling Build
// again. Each test has its own WidgetFixture, whose store outlasts the windows built from it; the
// automatic login and the notice shown once both depend on that. Build points the settings at the
// service, LogIn and ChooseMenuRow work the title bar and the menu, and WaitForThreads has to come
// before a window is replaced. This function finds notices by their title among the top-level
// windows, as the tests are handed no pointer to them.
QList<QWidget*> NoticeWindows()
{
    QList<QWidget*> found;
    for (QWidget* w : QApplication::topLevelWidgets()) {
        // Hidden windows are passed over, so a notice that is closed but not yet deleted does not
        // count.
        if (w->isVisible() && w->windowTitle() == QStringLiteral("最新通知"))
            found << w;
    }
    return found;
}

} // namespace

// The tests share one service, so each has its own account: alice logs in, bob logs out and carol
// is cancelled. The notice test stands last because its notice stays at the service and could turn
// up in windows built after it.
class AccountWidgetTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void loginThenAutomaticLoginAtTheNextStart();
    void logoutFromTheMenu();
    void cancellationFromTheMenu();
    void noticeOnceOverTwoStarts();

private:
    // The tests do not delete the window. The next Build replaces it, so pointers into the earlier
    // window must not be used after that.
    Widget* Build();
    // Waits until the window's hash and request threads have ended (before a window is replaced).
    static void WaitForThreads();
    // Logs in from the title bar; the milliseconds from the click on "登   录" to the nickname on the title bar,
    // or -1 when the login was refused.
    qint64 LogIn(Widget* w, const QString& user, const QString& password, const QString& nickName);
    // A failed check in a helper that returns void ends only the helper; the test that called it
    // carries on.
    void ChooseMenuRow(Widget* w, const QString& text);

    // Declared before m_fx and so destroyed after it: the service is still there while the last
    // window goes down.
    ServiceProcess m_service {{QStringLiteral("--pwhash-cost"), QStringLiteral("min")}};
    std::unique_ptr<WidgetFixture> m_fx;
};

void AccountWidgetTest::initTestCase()
{
    // On failure the service's own output becomes the test's message.
    QVERIFY2(m_service.start(), qPrintable(m_service.output()));
    QVERIFY(m_service.addUser("alice", "alice-pw-1", "Alice", "A-001") > 0);
    QVERIFY(m_service.addUser("bob", "bob-pw-22", "Bob", "B-002") > 0);
    QVERIFY(m_service.addUser("carol", "carol-pw-3", "Carol", "C-003") > 0);
}

void AccountWidgetTest::init()
{
    // The real engine is needed because the first test looks for secrets in the store file's raw
    // text, which says something only when the values are really enciphered.
    m_fx = std::make_unique<WidgetFixture>(WidgetFixture::Engine::Real);
}

void AccountWidgetTest::cleanup()
{
    m_fx.reset();
}

Widget* AccountWidgetTest::Build()
{
    // Everything is set before the window is built, because a window sends requests by itself at
    // its start: the notice test does nothing but call Build.
    DeploymentSettings settings = DeploymentSettings::current();
    settings.serviceBase = m_service.baseUrl();
    settings.webSite = QStringLiteral("https://127.0.0.1/");
    settings.caFile = m_service.caFile();
    settings.requestTimeoutMs = 60000;
    DeploymentSettings::setCurrent(settings);
    Widget* w = m_fx->build();
    w->show();
    return w;
}

void AccountWidgetTest::WaitForThreads()
{
    // Both counts must be zero in the same poll, since a thread of one kind may start just as one
    // of the other ends.
    QTRY_VERIFY_WITH_TIMEOUT(RequestPipeline::RunningHashThreads() == 0 && RunningRequestThreads() == 0, 30000);
}

qint64 AccountWidgetTest::LogIn(Widget* w, const QString& user, const QString& password, const QString& nickName)
{
    w->titleBar()->getPushButton(0)->click();
    LoginBtnAction* panel = w->accountWindows()->login();
    // A panel that did not open, a fill that did not finish, a refusal and a timeout all give -1,
    // so the caller cannot tell them apart.
    if (!panel->isVisible())
        return -1;
    // What the fill puts back comes first; then the typing.
    if (!QTest::qWaitFor([w]() { return w->accountFlows()->login()->pendingDecipherJobs() == 0; }, 30000))
        return -1;
    panel->getLineEdit(0)->setText(user);
    panel->getLineEdit(1)->setText(password);
    // Box 0 asks for the automatic login that the next start relies on; box 1 is the agreement,
    // without which the panel does not submit.
    panel->getCheckBox(0)->setChecked(true);
    panel->getCheckBox(1)->setChecked(true);
    QElapsedTimer clock;
    clock.start();
    panel->getPushButton(0)->click();
    // The boxes belong to the fixture, not to the window, so a refusal earlier in the same test
    // would count here too, even after a new Build.
    const auto refused = [this]() { return m_fx->boxes.texts().contains(QStringLiteral("Login登录失败！")); };
    QPushButton* title = w->titleBar()->getPushButton(0);
    // True for a login as well as for a refusal; the second refused() separates the two.
    if (!QTest::qWaitFor([&]() { return title->text() == nickName || refused(); }, 30000) || refused())
        return -1;
    return clock.elapsed();
}

void AccountWidgetTest::ChooseMenuRow(Widget* w, const QString& text)
{
    QListWidget* list = w->settingSelect()->getListWidget(0);
    // Matches the whole text and expects one row, so a missing account row fails here and not at
    // some later step.
    const QList<QListWidgetItem*> items = list->findItems(text, Qt::MatchExactly);
    QCOMPARE(items.size(), 1);
    w->settingSelect()->show();
    list->setCurrentItem(items.first());
    // The signal carries no argument, so the current row, set just before, is all that tells the
    // receiver which entry was meant. The popup is closed during the emit, hence no wait after it.
    emit w->settingSelect()->clickedlist();
    QVERIFY(!w->settingSelect()->isVisible());
}

void AccountWidgetTest::loginThenAutomaticLoginAtTheNextStart()
{
    Widget* w = Build();
    const qint64 ms = LogIn(w, "alice", "alice-pw-1", "Alice");
    QVERIFY2(ms >= 0, qPrintable(m_fx->boxes.texts().join('|')));
    qInfo("login click to the logged-in title bar: %lld ms", ms);
    QListWidget* menu = w->settingSelect()->getListWidget(0);
    // Rows 0 to 2 are there without a login; the account rows follow them.
    QCOMPARE(Rows(menu).mid(3), QStringList({"退出登录", "注销账号"}));
    w->titleBar()->getPushButton(1)->click();
    QTRY_VERIFY_WITH_TIMEOUT(w->settingSelect()->isVisible(), 30000);
    QCOMPARE(w->settingSelect()->height(), 140);
    Screenshot(w, QStringLiteral("main-logged-in"));
    w->HidePopups();
    QVERIFY(!w->accountWindows()->login()->isVisible());
    QVERIFY(w->session()->isLoggedIn());
    const QString token = w->session()->token();
    // The session and the pipeline both hand out the token, and they must agree.
    QCOMPARE(w->pipeline()->token(), token);
    QString userId;
    userId = w->store()->read(QStringLiteral("userId"));
    QVERIFY(userId.toInt() > 0);
    // One user id has to reach three places: the pack dialog, the unpack dialog and the first row
    // of the device tab.
    QCOMPARE(w->packRoad()->dialog()->getLineedit(6)->text(), userId);
    QCOMPARE(w->unpackRoad()->dialog()->getLineedit(6)->text(), userId);
    QCOMPARE(w->accountWindows()->query()->getTreeWidget(2)->topLevelItem(0)->text(1), userId);

    // The store keeps nothing secret in the clear: not the token, not the password, not the remembered name.
    WaitForThreads();
    QFile store(m_fx->storePath());
    QVERIFY(store.open(QIODevice::ReadOnly));
    const QByteArray text = store.readAll();
    // Checked first, because a file without any token entry would also pass the next check.
    QVERIFY(text.contains("Token="));
    QVERIFY(!text.contains(token.toUtf8()));
    QVERIFY(!text.contains("alice-pw-1"));
    QVERIFY(!text.contains("username=alice"));
    // The nickname may stand in the clear. Finding it also shows that the login was written to
    // this file.
    QVERIFY(text.contains("nickName=Alice"));
    // Taken while no request is running, as the figure to compare with after the next start.
    const qint64 tokens = m_service.stats().value(QStringLiteral("tokens"));

    // The next start logs in again from the store, without a new login at the service.
    w = Build();
    // Fetched again, as the button of the first window went with that window.
    QPushButton* title = w->titleBar()->getPushButton(0);
    // Nothing is typed or clicked this time; the name can only come from what the store kept.
    QTRY_COMPARE_WITH_TIMEOUT(title->text(), QStringLiteral("Alice"), 30000);
    QCOMPARE(Rows(w->settingSelect()->getListWidget(0)).size(), 5);
    QVERIFY(w->pipeline()->isLoggedIn());
    QCOMPARE(w->pipeline()->token(), token);
    QCOMPARE(w->packRoad()->dialog()->getLineedit(6)->text(), userId);
    QVERIFY(w->accountWindows()->login()->getCheckBox(0)->isChecked());
    // A late login request could still raise the count, so the threads are waited out before the
    // service is asked again.
    WaitForThreads();
    QCOMPARE(m_service.stats().value(QStringLiteral("tokens")), tokens);
}

void AccountWidgetTest::logoutFromTheMenu()
{
    Widget* w = Build();
    QVERIFY(LogIn(w, "bob", "bob-pw-22", "Bob") >= 0);
    const QString token = w->session()->token();
    ChooseMenuRow(w, QStringLiteral("退出登录"));
    QVERIFY(w->accountWindows()->quitLogin()->isVisible());
    QCOMPARE(w->accountWindows()->quitLogin()->windowModality(), Qt::ApplicationModal);
    w->accountWindows()->quitLogin()->getPushButton(0)->click();
    QTRY_COMPARE_WITH_TIMEOUT(w->titleBar()->getPushButton(0)->text(), QStringLiteral("登录"), 30000);
    QCOMPARE(Rows(w->settingSelect()->getListWidget(0)).size(), 3);
    QVERIFY(!w->accountWindows()->quitLogin()->isVisible());
    QVERIFY(!w->session()->isLoggedIn());
    QString stored;
    stored = w->store()->read(QStringLiteral("Token"));
    // The stored token is gone, while the copy in memory remains; the step below makes use of that
    // copy.
    QCOMPARE(stored, QString());
    // "user" is what the field shows while nobody is logged in.
    QCOMPARE(w->packRoad()->dialog()->getLineedit(6)->text(), QStringLiteral("user"));

    // The service no longer takes the old token.
    w->session()->setLoggedIn(true);
    QCOMPARE(w->pipeline()->token(), token);
    // The hook writes to this local by reference, so the function must not return before the reply
    // is in; the wait for 501 sees to that.
    int code = 0;
    RequestHooks hooks(this);
    hooks.result = [&code](int result, const QJsonObject&) { code = result; };
    QVERIFY(w->pipeline()->SendSecretLogList(QJsonObject {{"type", "0"}}, hooks));
    QTRY_COMPARE_WITH_TIMEOUT(code, 501, 30000);
    // The reset is polled separately, as it may come a moment after the result hook.
    QTRY_VERIFY_WITH_TIMEOUT(!w->session()->isLoggedIn(), 30000);
}

void AccountWidgetTest::cancellationFromTheMenu()
{
    Widget* w = Build();
    QVERIFY(LogIn(w, "carol", "carol-pw-3", "Carol") >= 0);
    ChooseMenuRow(w, QStringLiteral("注销账号"));
    QVERIFY(w->accountWindows()->cancelAccount()->isVisible());
    w->accountWindows()->cancelAccount()->getPushButton(0)->click();
    // The click hides the confirmation and opens the next dialog before it returns, so neither
    // check waits.
    QVERIFY(!w->accountWindows()->cancelAccount()->isVisible());
    Verification* dialog = w->accountWindows()->verification();
    QVERIFY(dialog->isVisible());

    // The puzzle first, then the code from the service's outbox.
    dialog->getPushButton(2)->click();
    QSlider* slider = dialog->puzzle()->slider();
    // Down, value, up stands for a drag, as the puzzle is checked only on release. At scale 1.0
    // the values from 235 to 246 solve it, so 240 lies well inside.
    slider->setSliderDown(true);
    slider->setValue(240);
    slider->setSliderDown(false);
    // A running countdown shows that the puzzle was accepted and a code was asked for.
    QVERIFY(dialog->countdownRunning());
    QString code;
    QVERIFY(QTest::qWaitFor([&]() { return !(code = m_service.latestCode("carol")).isEmpty(); }, 30000));
    for (int key = 0; key < 4; ++key)
        dialog->getLineEdit(key)->setText(code.mid(key, 1));
    dialog->getPushButton(0)->click();
    QTRY_VERIFY_WITH_TIMEOUT(!dialog->isVisible(), 30000);
    QTRY_COMPARE_WITH_TIMEOUT(w->titleBar()->getPushButton(0)->text(), QStringLiteral("登录"), 30000);
    QCOMPARE(Rows(w->settingSelect()->getListWidget(0)).size(), 3);
    QVERIFY(!w->session()->isLoggedIn());

    // The account is gone.
    QCOMPARE(LogIn(w, "carol", "carol-pw-3", "Carol"), -1);
}

void AccountWidgetTest::noticeOnceOverTwoStarts()
{
    // Added before the first Build, so that the window's own fetch at its start finds it.
    QVERIFY(m_service.addNotice(QStringLiteral("<p>新版本说明</p>")) > 0);
    Build();
    QTRY_COMPARE_WITH_TIMEOUT(NoticeWindows().size(), 1, 30000);
    QWidget* notice = NoticeWindows().first();
    QCOMPARE(notice->size(), QSize(350, 220));
    // Closed by the test, so that the count of zero at the end speaks of the second start alone.
    notice->close();
    WaitForThreads();

    // The same fixture and so the same store, which remembers the notice already shown.
    Build();
    // That no window appears can be judged only after the requests have ended and the events they
    // posted have been handled.
    WaitForThreads();
    QCoreApplication::processEvents();
    QCOMPARE(NoticeWindows().size(), 0);
}

QTEST_MAIN(AccountWidgetTest)
#include "tst_account_widget.moc"
