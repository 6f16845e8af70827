// The account flows against the real varnix-service over HTTPS, with the engine's request hash and cipher: a
// login and its time to the logged-in title bar, a wrong password, a logout after which the old token is refused,
// an account cancellation with the code from the service's outbox, feedback kept with its blanks, record rows,
// and a notice shown once over two starts.
#include "AccountHarness.h"
#include "ServiceProcess.h"

#include "account/CancelAccountFlow.h"
#include "account/FeedbackFlow.h"
#include "account/LogoutFlow.h"
#include "account/NoticeFlow.h"
#include "account/RecordQueryFlow.h"
#include "core/platform/DeploymentSettings.h"

#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QSignalSpy>
#include <QTextEdit>
#include <QTreeWidget>
#include <QtTest>

using namespace varnix;
using namespace varnix::test;

// Drives the account flows without a main window, against one service process that lives for the
// whole run, while each test gets an AccountHarness of its own. The tests that need an account go
// through LogIn, which fills in the panel, clicks and waits; they then click a button or call a
// flow and compare the store, the pipeline, the menu and the message boxes. The accounts are made
// once in initTestCase and the service keeps its state from test to test, so carol, whose account
// is cancelled, is used by one test alone. Replies arrive through the event loop, so their effects
// are awaited.
class AccountServiceTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void loginThenLogoutRevokesTheToken();
    void wrongPassword();
    void cancellation();
    void feedbackKeepsItsBlanks();
    void recordRows();
    void noticeShownOnceOverTwoStarts();

private:
    // Logs in through the panel; returns the milliseconds from the click to the nickname on the login button, or
    // -1 when the login is refused.
    qint64 LogIn(AccountHarness* h, const QString& user, const QString& password, const QString& nickName);

    // Declared before m_h, so it is destroyed after it: a harness never outlives the service it
    // talks to. Accounts, records and notices made in one test are still there in the next.
    ServiceProcess m_service {{QStringLiteral("--pwhash-cost"), QStringLiteral("min")}};
    // Fresh for each test, so that the list of recorded message boxes starts empty; several tests
    // compare that whole list.
    std::unique_ptr<AccountHarness> m_h;
};

void AccountServiceTest::initTestCase()
{
    // When a check fails in here, Qt Test runs none of the tests, so none of them waits out its
    // timeouts against a service that did not start.
    QVERIFY2(m_service.start(), qPrintable(m_service.output()));
    // Starts from a copy of the current settings, so the fields not named here keep their values.
    // The request timeout of 60 s is longer than the 30 s waits in the tests, so a stuck request
    // fails the test's own wait first.
    DeploymentSettings settings = DeploymentSettings::current();
    settings.caFile = m_service.caFile();
    settings.requestTimeoutMs = 60000;
    DeploymentSettings::setCurrent(settings);
    // The last two arguments come back after a login: "Alice" as the title text and "A-001" as the
    // store's uniqueNumber.
    QVERIFY(m_service.addUser("alice", "alice-pw-1", "Alice", "A-001") > 0);
    QVERIFY(m_service.addUser("bob", "bob-pw-22", "Bob", "B-002") > 0);
    QVERIFY(m_service.addUser("carol", "carol-pw-3", "Carol", "C-003") > 0);
    QVERIFY(m_service.addUser("dave", "dave-pw-4", "Dave", "D-004") > 0);
}

void AccountServiceTest::init()
{
    m_h = std::make_unique<AccountHarness>(m_service.baseUrl());
}

void AccountServiceTest::cleanup()
{
    // Qt Test also calls this after a failed test, so the windows of one test do not stay open
    // into the next.
    m_h.reset();
}

qint64 AccountServiceTest::LogIn(AccountHarness* h, const QString& user, const QString& password,
                                 const QString& nickName)
{
    h->loginUi->getLineEdit(0)->setText(user);
    h->loginUi->getLineEdit(1)->setText(password);
    // Box 1 is the user agreement. Without it the panel only shows a box that refused() does not
    // look for, and the wait would run its full 30 s.
    h->loginUi->getCheckBox(1)->setChecked(true);
    h->loginUi->show();
    QElapsedTimer clock;
    clock.start();
    h->loginUi->getPushButton(0)->click();
    // The boxes add up over the harness's life, so after one refusal each later LogIn on the same
    // harness returns -1 as well.
    const auto refused = [h]() { return h->boxes.texts().contains(QStringLiteral("Login登录失败！")); };
    // The wait ends on the first of two signs, the nickname or the refusal box. It returns true
    // for both, so refused() is asked again to tell them apart. A timeout gives -1 too.
    if (!QTest::qWaitFor([&]() { return h->loginButton->text() == nickName || refused(); }, 30000) || refused())
        return -1;
    return clock.elapsed();
}

void AccountServiceTest::loginThenLogoutRevokesTheToken()
{
    const qint64 ms = LogIn(m_h.get(), "alice", "alice-pw-1", "Alice");
    QVERIFY2(ms >= 0, qPrintable(m_h->boxes.texts().join('|')));
    qInfo("login click to the logged-in title bar: %lld ms", ms);
    // Three rows are there without a login and two more come with it, so mid(3) below yields
    // exactly the two account rows.
    QTRY_COMPARE_WITH_TIMEOUT(m_h->MenuRows().size(), 5, 30000);
    QCOMPARE(m_h->MenuRows().mid(3), QStringList({"退出登录", "注销账号"}));
    QVERIFY(!m_h->loginUi->isVisible());
    QVERIFY(m_h->pipeline.isLoggedIn());
    const QString token = m_h->pipeline.token();
    QCOMPARE(token.size(), 64);
    QCOMPARE(m_h->store.read("uniqueNumber"), QStringLiteral("A-001"));
    QVERIFY(m_h->store.read("userId").toInt() > 0);
    QCOMPARE(m_h->packUserId.text(), m_h->store.read("userId"));

    // Opened by hand, as no menu leads to it here; otherwise the later check that it is hidden
    // would prove nothing.
    m_h->quitLoginUi->show();
    m_h->quitLoginUi->getPushButton(0)->click();
    QTRY_COMPARE_WITH_TIMEOUT(m_h->MenuRows().size(), 3, 30000);
    QVERIFY(!m_h->quitLoginUi->isVisible());
    QCOMPARE(m_h->loginButton->text(), QStringLiteral("登录"));
    QCOMPARE(m_h->boxes.count(), 0);

    // The old token, still in memory, is refused now: the query gets 501 and the logged-out reset follows.
    m_h->pipeline.setLoggedIn(true);
    // The logout has already set the text to "登录". Putting the name back makes the wait for "登录"
    // below prove a second reset.
    m_h->loginButton->setText(QStringLiteral("Alice"));
    m_h->flows->recordQuery()->OnQueryButton();
    QVERIFY(m_h->boxes.waitForBoxes(1, 30000));
    QCOMPARE(m_h->boxes.texts(), QStringList {QStringLiteral("与服务器断开连接，请重新登录!")});
    QTRY_COMPARE_WITH_TIMEOUT(m_h->loginButton->text(), QStringLiteral("登录"), 30000);
    QVERIFY(!m_h->queryUi->isVisible());
}

void AccountServiceTest::wrongPassword()
{
    // Box 0 is the automatic login. It is ticked to show that a refused login leaves neither name
    // nor password in the store, even when the user asked to be remembered.
    m_h->loginUi->getCheckBox(0)->setChecked(true);
    QCOMPARE(LogIn(m_h.get(), "bob", "not-his", "Bob"), -1);
    // LogIn's -1 could also mean a timeout; the two boxes, first the reason and then the general
    // failure, prove a refusal.
    QCOMPARE(m_h->boxes.texts(), QStringList({"用户名或密码错误", "Login登录失败！"}));
    QCOMPARE(m_h->store.read("loginstate"), QStringLiteral("0"));
    QCOMPARE(m_h->store.read("password"), QStringLiteral("NULL"));
    QCOMPARE(m_h->store.read("username"), QStringLiteral("NULL"));
    QVERIFY(!m_h->pipeline.isLoggedIn());
    QVERIFY(m_h->loginUi->isVisible());
}

void AccountServiceTest::cancellation()
{
    QVERIFY(LogIn(m_h.get(), "carol", "carol-pw-3", "Carol") >= 0);
    // The slots are called directly, which passes over the confirmation window and the slider
    // puzzle.
    m_h->flows->cancelAccount()->OnCancelAccountOk();
    m_h->flows->cancelAccount()->SendVerificationCode();
    QString code;
    // The lambda assigns on each poll, so code holds the digits once the wait succeeds; an empty
    // string means that none has been sent yet.
    QVERIFY(QTest::qWaitFor([&]() { return !(code = m_service.latestCode("carol")).isEmpty(); }, 30000));
    QCOMPARE(code.size(), 4);
    for (int key = 0; key < 4; ++key)
        m_h->verificationUi->getLineEdit(key)->setText(code.mid(key, 1));
    m_h->verificationUi->getPushButton(0)->click();
    QTRY_VERIFY_WITH_TIMEOUT(!m_h->verificationUi->isVisible(), 30000);
    QTRY_COMPARE_WITH_TIMEOUT(m_h->Deciphered("loginstate"), QStringLiteral("0"), 30000);
    // Read without a wait: this relies on the menu and the pipeline being reset by the time the
    // store holds "0".
    QCOMPARE(m_h->MenuRows().size(), 3);
    QCOMPARE(m_h->boxes.count(), 0);
    QVERIFY(!m_h->pipeline.isLoggedIn());

    // The account is gone: the same login is refused.
    QCOMPARE(LogIn(m_h.get(), "carol", "carol-pw-3", "Carol"), -1);
    QCOMPARE(m_h->boxes.texts().last(), QStringLiteral("Login登录失败！"));
}

void AccountServiceTest::feedbackKeepsItsBlanks()
{
    QVERIFY(LogIn(m_h.get(), "dave", "dave-pw-4", "Dave") >= 0);
    m_h->flows->feedback()->OnFeedbackButton();
    // One blank, then two in a row: trimming or merging them would show in the stored text.
    m_h->helpUi->getTextEdit(0)->setPlainText(QStringLiteral("a b  c"));
    m_h->helpUi->getCheckBox(1)->setChecked(true);
    m_h->helpUi->getCheckBox(3)->setChecked(true);
    m_h->helpUi->getPushButton(0)->click();
    QVERIFY(m_h->boxes.waitForBoxes(1, 30000));
    QCOMPARE(m_h->boxes.texts(), QStringList {QStringLiteral("您的意见已经成功提交，谢谢您的支持!")});
    QString out;
    // Asks the service itself, not the client, what was kept. The first line of the output is read
    // as one JSON object.
    QVERIFY(m_service.admin({"feedback", "list", "--limit", "1"}, &out));
    const QJsonObject stored = QJsonDocument::fromJson(out.split('\n').first().toUtf8()).object();
    QCOMPARE(stored.value("content").toString(), QStringLiteral("a b  c"));
    // The keys of the ticked boxes are stored as strings, in ascending order.
    QCOMPARE(stored.value("types").toArray(), QJsonArray({"1", "3"}));
}

void AccountServiceTest::recordRows()
{
    QVERIFY(LogIn(m_h.get(), "alice", "alice-pw-1", "Alice") >= 0);
    // Two pack records of this account, sent as the pack flow sends them.
    for (int i = 0; i < 2; ++i) {
        // The file id is 63 letters and the loop's digit, so 64 characters that differ between the
        // two records. Numbers such as the size travel as text.
        const QJsonObject record {{"type", "0"},
                                  {"fileId", QString(63, QLatin1Char('A')) + QString::number(i)},
                                  {"fileName", QStringLiteral("报告 %1.vnx").arg(i)},
                                  {"fileSize", "2048"},
                                  {"mac", "00-1A-2B-3C-4D-5E"},
                                  {"permission", "0"},
                                  {"beginTime", ""},
                                  {"endTime", ""},
                                  {"cpuid", m_h->store.read("userId")},
                                  {"uniqueSign", "未计算"}};
        // Made before the send, so the signal cannot be missed, and anew in each pass, so at(0) is
        // this record's answer. Waiting for it also fixes the order in which the records are
        // stored.
        QSignalSpy result(&m_h->pipeline, &RequestPipeline::SecretLogAddResult);
        QVERIFY(m_h->pipeline.SendSecretLogAdd(record, m_h->pipeline.token()));
        QVERIFY(result.wait(30000));
        QCOMPARE(result.at(0).at(0).toInt(), 200);
    }
    m_h->flows->recordQuery()->OnQueryButton();
    QTreeWidget* packs = m_h->queryUi->getTreeWidget(0);
    QTRY_COMPARE_WITH_TIMEOUT(packs->topLevelItemCount(), 2, 30000);
    // The newest record comes first: number 1 was sent after number 0.
    QCOMPARE(packs->topLevelItem(0)->text(0), QStringLiteral("报告 1.vnx"));
    QCOMPARE(packs->topLevelItem(0)->text(1), QStringLiteral("2048"));
    QVERIFY(!packs->topLevelItem(0)->text(2).isEmpty());
}

void AccountServiceTest::noticeShownOnceOverTwoStarts()
{
    const QString html = QStringLiteral("<p>维护通知</p><img src=\"%1pictures/none.png\" width=\"400\" height=\"100\">")
                             .arg(m_service.baseUrl());
    QVERIFY(m_service.addNotice(html) > 0);
    QSignalSpy shown(m_h->flows->notices(), &NoticeFlow::NoticeShown);
    m_h->flows->notices()->FetchNotices();
    QVERIFY(shown.wait(30000));
    auto* window = shown.at(0).at(0).value<QWidget*>();
    // The picture's declared width of 400 goes with a window 450 wide; the text-only notice of the
    // widget test gets 350 by 220.
    QCOMPARE(window->size(), QSize(450, 220));
    const QString id = m_h->store.read("noticeId");
    QVERIFY(id.toInt() > 0);
    window->close();

    // The next start with the same store: the notice arrives again and is not shown.
    AccountHarness second(m_service.baseUrl());
    // The second harness has a store of its own, so the id is carried over before the fetch;
    // without it this would count as a first start.
    second.store.write(QStringLiteral("noticeId"), id);
    QSignalSpy secondShown(second.flows->notices(), &NoticeFlow::NoticeShown);
    // A missing window proves nothing until the reply is in, so the test waits for the reply. The
    // pass through the event loop after it lets queued work run before the count.
    QSignalSpy replies(&second.pipeline, &RequestPipeline::NoticeReply);
    second.flows->notices()->FetchNotices();
    QVERIFY(replies.wait(30000));
    QCoreApplication::processEvents();
    QCOMPARE(secondShown.count(), 0);
}

QTEST_MAIN(AccountServiceTest)
#include "tst_account_service.moc"
