// The login against the canned server: the submit and its checks, the remembered values under this
// installation's key, the password under the shipped key, the replies, the fill of the panel, the automatic
// login, the eye button, the site links, and that no secret reaches the debug log.
#include "AccountHarness.h"
#include "CannedHttpServer.h"
#include "core/platform/Logging.h"

#include "account/CancelAccountFlow.h"
#include "account/FeedbackFlow.h"
#include "account/LoginFlow.h"
#include "account/LogoutFlow.h"
#include "account/RecordQueryFlow.h"
#include "core/net/RequestBody.h"
#include "core/platform/DeploymentSettings.h"

#include <QCryptographicHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QLabel>
#include <QSignalSpy>
#include <QTextCursor>
#include <QTextDocument>
#include <QTreeWidget>
#include <QtTest>

using namespace varnix;
using namespace varnix::test;

namespace {

// Lower-case hex of the MD5 sum. init hands it to the pipeline as the hash function, and
// loginReplies uses it again to work out the header it expects.
QString Md5Hex(const QByteArray& data)
{
    return QString::fromLatin1(QCryptographicHash::hash(data, QCryptographicHash::Md5).toHex());
}

// Every debug line of the program while a capture exists.
class LogCapture
{
public:
    // Sets s_current before the handler is installed, so a message that arrives at once already
    // finds its capture. There is one static pointer, so only one capture may exist at a time.
    LogCapture()
    {
        s_current = this;
        m_previous = qInstallMessageHandler(&LogCapture::Handle);
    }
    // The reverse of the constructor: the earlier handler comes back first, and only then is the
    // pointer cleared.
    ~LogCapture()
    {
        qInstallMessageHandler(m_previous);
        s_current = nullptr;
    }
    // Takes the lock because other threads may still be logging while the lines are joined. The
    // mutex is mutable so that this const method can lock it.
    QString text() const
    {
        QMutexLocker lock(&m_mutex);
        return m_lines.join(QLatin1Char('\n'));
    }

private:
    // Static, since Qt takes a plain function pointer as message handler, which is why the capture
    // is reached through s_current. Messages are kept here and not passed on to the previous
    // handler, so they do not show in the test output while a capture exists. Qt may call this
    // from any thread, hence the lock.
    static void Handle(QtMsgType, const QMessageLogContext&, const QString& message)
    {
        if (LogCapture* capture = s_current) {
            QMutexLocker lock(&capture->m_mutex);
            capture->m_lines.append(message);
        }
    }
    static inline LogCapture* s_current = nullptr;
    QtMessageHandler m_previous = nullptr;
    mutable QMutex m_mutex;
    QStringList m_lines;
};

// Gives the form in which the tests put a remembered value into the store. Only the text of the
// cipher result is kept.
QString Enciphered(const QString& plain, const QString& key)
{
    return EncipherText(plain, key).text;
}

} // namespace

// Runs every test against its own canned server and its own harness, both made in init. A test
// queues the replies, acts on the panel or calls a flow, and then looks at the widgets, the
// message boxes, the store and the recorded requests. Results of cipher jobs and replies arrive
// later through the event loop, so they are polled for up to 30 seconds instead of being read at
// once. Two keys must be kept apart: remembered values are under AccountHarness::StoreKey(), the
// password in the request is under the cipherKey of the deployment settings.
class AccountLoginTest : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void agreementMustBeTicked();
    void emptyFieldsSendNothing_data();
    void emptyFieldsSendNothing();
    void loginReplies_data();
    void loginReplies();
    void rememberedValuesFollowTheBox();
    void failedLoginLeavesClearValues();
    void offlineAsksForTheNetwork();
    void fillShowsRememberedValues();
    void fillKeepsWhatWasTypedOnceComplete();
    void eyeNeverShowsARememberedPassword();
    void automaticLogin_data();
    void automaticLogin();
    void loginButtonOpensAccountPageOrPanel();
    void siteLinksAreHttps();
    void noSecretInTheLog();

private:
    void Submit(const QString& user, const QString& password, bool autoLogin);

    // Declared before the harness, so that even without cleanup the harness would be destroyed
    // first.
    std::unique_ptr<CannedHttpServer> m_server;
    std::unique_ptr<AccountHarness> m_h;
};

// The server has to run before the harness is built, because the harness is given the server's
// address.
void AccountLoginTest::init()
{
    m_server = std::make_unique<CannedHttpServer>();
    QVERIFY(m_server->start());
    m_h = std::make_unique<AccountHarness>(m_server->serviceBase());
    m_h->pipeline.setHashFunction(&Md5Hex);
}

// The harness goes first, while the server that its requests point at still exists.
void AccountLoginTest::cleanup()
{
    m_h.reset();
    m_server.reset();
}

// Fills in the panel and clicks the login button as a user would. Check box 0 is the one for
// remembering, check box 1 the agreement, which is always ticked here because the click would
// otherwise end at the notice that agreementMustBeTicked checks. The panel is shown first so that
// a later check of its visibility says something. The method returns before any reply has come in,
// so callers have to wait for the outcome.
void AccountLoginTest::Submit(const QString& user, const QString& password, bool autoLogin)
{
    m_h->loginUi->getLineEdit(0)->setText(user);
    m_h->loginUi->getLineEdit(1)->setText(password);
    m_h->loginUi->getCheckBox(0)->setChecked(autoLogin);
    m_h->loginUi->getCheckBox(1)->setChecked(true);
    m_h->loginUi->show();
    m_h->loginUi->getPushButton(0)->click();
}

void AccountLoginTest::agreementMustBeTicked()
{
    // Counts the signal behind the login button; with the agreement unticked the click must end
    // before it is emitted.
    QSignalSpy submitted(m_h->loginUi.get(), &LoginBtnAction::loginsuccess);
    m_h->loginUi->getLineEdit(0)->setText(QStringLiteral("ann"));
    m_h->loginUi->getPushButton(0)->click();
    QCOMPARE(submitted.count(), 0);
    QCOMPARE(m_h->boxes.texts(), QStringList {QStringLiteral("请勾选用户协议！")});
    QCOMPARE(m_h->boxes.boxes().at(0).title, QStringLiteral("warning"));
    // The register button asks the same, and opens the site only with the box ticked.
    m_h->loginUi->getPushButton(1)->click();
    // The second notice comes from the register button. The count would stay at 1 if that button
    // skipped the check.
    QCOMPARE(m_h->boxes.count(), 2);
    QVERIFY(m_h->opener.opened.isEmpty());
    m_h->loginUi->getCheckBox(1)->setChecked(true);
    m_h->loginUi->getPushButton(1)->click();
    QCOMPARE(m_h->opener.opened.size(), 1);
    // Scheme and path are compared but not the host, which depends on the deployment settings.
    QCOMPARE(m_h->opener.opened.at(0).scheme(), QStringLiteral("https"));
    QCOMPARE(m_h->opener.opened.at(0).path(), QStringLiteral("/"));
}

void AccountLoginTest::emptyFieldsSendNothing_data()
{
    QTest::addColumn<QString>("user");
    QTest::addColumn<QString>("password");
    QTest::newRow("no password") << "ann"
                                 << "";
    QTest::newRow("no user name") << ""
                                  << "pw-123";
    QTest::newRow("both empty") << ""
                                << "";
}

void AccountLoginTest::emptyFieldsSendNothing()
{
    QFETCH(QString, user);
    QFETCH(QString, password);
    // The remember box is ticked on purpose: had the check for empty fields come after the
    // storing, the store would show writes below.
    Submit(user, password, true);
    QCOMPARE(m_h->boxes.texts(), QStringList {QStringLiteral("请填写完整的用户名或密码！")});
    QCOMPARE(m_h->boxes.boxes().at(0).title, QStringLiteral("warning"));
    // What was typed stays, and nothing is stored or sent.
    QCOMPARE(m_h->loginUi->getLineEdit(0)->text(), user);
    QCOMPARE(m_h->loginUi->getLineEdit(1)->text(), password);
    // Gives queued work a chance to run, so that a late write or request would be seen by the two
    // checks that follow.
    QCoreApplication::processEvents();
    QVERIFY(m_h->store.writes().isEmpty());
    QCOMPARE(m_server->requestCount(), 0);
}

void AccountLoginTest::loginReplies_data()
{
    QTest::addColumn<QByteArray>("reply");
    QTest::addColumn<bool>("loggedIn");
    QTest::addColumn<QString>("token");
    QTest::addColumn<QString>("button");
    QTest::addColumn<QString>("userIds");
    QTest::addColumn<QStringList>("boxes");

    QTest::newRow("200 with token and user")
        << QByteArray(R"({"code":200,"msg":"ok","data":{"token":"T-1","nickName":"Ann","uniqueNumber":"U7",
                         "userId":42,"userName":"ann"}})")
        << true << "T-1"
        << "Ann"
        << "42" << QStringList();
    // A missing user id is shown as "0" and does not stop the login.
    QTest::newRow("200 without a user id") << QByteArray(R"({"code":200,"msg":"ok","data":{"token":"T-1",
        "nickName":"Ann"}})") << true << "T-1"
                                           << "Ann"
                                           << "0" << QStringList();
    // Code 200 alone counts as logged in. Without a token, though, the button and the user id
    // fields keep their logged-out texts.
    QTest::newRow("200 without a token") << QByteArray(R"({"code":200,"msg":"ok","data":{"nickName":"Ann"}})") << true
                                         << ""
                                         << "登录"
                                         << "user" << QStringList();
    QTest::newRow("401") << QByteArray(R"({"code":401,"msg":"no"})") << false << ""
                         << "登录"
                         << "user" << QStringList {QStringLiteral("Login登录失败！")};
    // Two boxes in a fixed order: the server's own text, then the general failure text. The 401
    // row gets only the second one.
    QTest::newRow("500 shows its text first")
        << QByteArray(R"({"code":500,"msg":"用户名或密码错误"})") << false << ""
        << "登录"
        << "user" << QStringList {QStringLiteral("用户名或密码错误"), QStringLiteral("Login登录失败！")};
}

void AccountLoginTest::loginReplies()
{
    QFETCH(QByteArray, reply);
    QFETCH(bool, loggedIn);
    QFETCH(QString, token);
    QFETCH(QStringList, boxes);
    QFETCH(QString, button);
    QFETCH(QString, userIds);

    m_server->enqueue(CannedReply::json(reply));
    // Created before the submit so that the signal cannot be missed.
    QSignalSpy ended(&m_h->pipeline, &RequestPipeline::LoginEnded);
    Submit(QStringLiteral("ann lee"), QStringLiteral("pw-123"), false);
    QVERIFY(ended.wait(30000));
    // The end of the request does not mean that the widgets have been updated. A successful login
    // is complete when the settings list has grown to five rows, a failed one when the expected
    // boxes have been shown.
    if (loggedIn)
        QTRY_COMPARE_WITH_TIMEOUT(m_h->settingsList->count(), 5, 30000);
    else
        QVERIFY(m_h->boxes.waitForBoxes(boxes.size(), 30000));
    QTRY_COMPARE_WITH_TIMEOUT(m_h->loginButton->text(), button, 30000);

    // The request: the user name with its blank, the password enciphered under the shipped key, the hash of the
    // body without blanks, no token.
    const RecordedRequest request = m_server->requests().at(0);
    QCOMPARE(request.path, QByteArray("/varnix/server/user/login"));
    const QJsonObject body = QJsonDocument::fromJson(request.body).object();
    QCOMPARE(body.value("userName").toString(), QStringLiteral("ann lee"));
    QCOMPARE(body.keys(), QStringList({"clientType", "cpuId", "mac", "password", "userName"}));
    // The user name contains a blank, so a hash over the body as it was sent would differ from the
    // expected one over the stripped body.
    QCOMPARE(request.header("hash"), Md5Hex(StripBlanks(request.body)).toLatin1());
    // No token exists before the first login, so the header must be missing, not merely empty.
    QVERIFY(!request.hasHeader("Authorization"));
    // The password is checked by deciphering it with the shipped key, which also proves that this
    // key and not the one of the store was used.
    QCOMPARE(DecipherText(body.value("password").toString(), DeploymentSettings::current().cipherKey).text,
             QStringLiteral("pw-123"));

    QCOMPARE(m_h->pipeline.isLoggedIn(), loggedIn);
    QCOMPARE(m_h->loginCopy, loggedIn);
    QCOMPARE(m_h->pipeline.token(), token);
    // For the rows without a token this expects the store to read as empty.
    QCOMPARE(m_h->store.read("Token"), token);
    QCOMPARE(m_h->loginUi->isVisible(), !loggedIn);
    QCOMPARE(m_h->boxes.texts(), boxes);
    QCOMPARE(m_h->packUserId.text(), userIds);
    QCOMPARE(m_h->unpackUserId.text(), userIds);
    // The user id is shown in three places, the pack page, the unpack page and the third tree of
    // the query window, and they have to agree.
    QCOMPARE(m_h->queryUi->getTreeWidget(2)->topLevelItem(0)->text(1), userIds);
    if (loggedIn) {
        // The first three menu rows are there with or without a login; logging out and cancelling
        // the account are added behind them.
        QCOMPARE(m_h->MenuRows().mid(3), QStringList({QStringLiteral("退出登录"), QStringLiteral("注销账号")}));
        QVERIFY(m_h->reapplied > 0);
    }
    if (!token.isEmpty()) {
        QCOMPARE(m_h->store.read("nickName"), QStringLiteral("Ann"));
        // An id of "0" stands for no id and must not be stored, so the key exists only in the row
        // that delivered 42.
        QCOMPARE(m_h->store.contains("userId"), userIds != QLatin1String("0"));
    }
}

void AccountLoginTest::rememberedValuesFollowTheBox()
{
    // An older name is stored first, so that finding "bob" later proves it was overwritten.
    m_h->store.write(QStringLiteral("username"), Enciphered(QStringLiteral("earlier"), AccountHarness::StoreKey()));
    m_server->enqueue(CannedReply::json(R"({"code":200,"msg":"ok","data":{"token":"T","nickName":"B"}})"));
    m_server->enqueue(CannedReply::json(R"({"code":200,"msg":"ok","data":{"token":"T","nickName":"B"}})"));

    // Ticked: the user name, the password and "1", under this installation's key.
    Submit(QStringLiteral("bob"), QStringLiteral("pw-7"), true);
    QTRY_COMPARE_WITH_TIMEOUT(m_h->Deciphered("loginstate"), QStringLiteral("1"), 30000);
    QTRY_COMPARE_WITH_TIMEOUT(m_h->Deciphered("username"), QStringLiteral("bob"), 30000);
    QTRY_COMPARE_WITH_TIMEOUT(m_h->Deciphered("password"), QStringLiteral("pw-7"), 30000);
    // Deciphering with the shipped key must fail, since the remembered password belongs to the key
    // of this installation.
    QVERIFY(DecipherText(m_h->store.read("password"), DeploymentSettings::current().cipherKey).status
            != EngineCallStatus::Ok);
    // Waits until the first login is fully applied, so that none of its work overlaps with the
    // second submit.
    QTRY_COMPARE_WITH_TIMEOUT(m_h->settingsList->count(), 5, 30000);

    // Cleared: "NULL" and "0"; the user name stays as it was.
    m_h->store.write(QStringLiteral("username"), Enciphered(QStringLiteral("earlier"), AccountHarness::StoreKey()));
    Submit(QStringLiteral("bob"), QStringLiteral("pw-7"), false);
    QTRY_COMPARE_WITH_TIMEOUT(m_h->Deciphered("loginstate"), QStringLiteral("0"), 30000);
    // After a submit with the box cleared, "NULL" is stored enciphered. After a failed login it is
    // stored in the clear, as failedLoginLeavesClearValues shows.
    QTRY_COMPARE_WITH_TIMEOUT(m_h->Deciphered("password"), QStringLiteral("NULL"), 30000);
    QTRY_COMPARE_WITH_TIMEOUT(m_server->requestCount(), 2, 30000);
    // Read last, after the other two values and the request have arrived, so that a write of the
    // name would have had time to show.
    QCOMPARE(m_h->Deciphered("username"), QStringLiteral("earlier"));
}

void AccountLoginTest::failedLoginLeavesClearValues()
{
    m_server->enqueue(CannedReply::json(R"({"code":401,"msg":"no"})"));
    // The box is ticked, so the attempt starts to store the real values and the failure has to win
    // over them.
    Submit(QStringLiteral("bob"), QStringLiteral("pw-7"), true);
    QVERIFY(m_h->boxes.waitForBoxes(1, 30000));
    QTRY_COMPARE_WITH_TIMEOUT(m_h->store.read("username"), QStringLiteral("NULL"), 30000);
    // A store made after every cipher job of the attempt has run: the attempt's own stores never come back.
    m_h->flows->login()->EncryptAndStore(QStringLiteral("barrier"), QStringLiteral("x"));
    QTRY_VERIFY_WITH_TIMEOUT(m_h->store.contains("barrier"), 30000);
    // These are read directly and not through Deciphered, because a failed login leaves plain text
    // in the store. That text does not decipher, so the next start will not log in by itself.
    QCOMPARE(m_h->store.read("loginstate"), QStringLiteral("0"));
    QCOMPARE(m_h->store.read("password"), QStringLiteral("NULL"));
    QCOMPARE(m_h->store.read("username"), QStringLiteral("NULL"));
    QVERIFY(m_h->loginUi->isVisible());
    QVERIFY(!m_h->pipeline.isLoggedIn());
}

void AccountLoginTest::offlineAsksForTheNetwork()
{
    m_h->pipeline.setNetworkOnline(false);
    Submit(QStringLiteral("bob"), QStringLiteral("pw-7"), true);
    QVERIFY(m_h->boxes.waitForBoxes(1, 30000));
    QCOMPARE(m_h->boxes.texts(), QStringList {QStringLiteral("请检查网络！")});
    QCOMPARE(m_h->boxes.boxes().at(0).title, QStringLiteral("warning"));
    // Being offline is not treated like a refused login: the values are still remembered and not
    // replaced by "NULL".
    QTRY_COMPARE_WITH_TIMEOUT(m_h->Deciphered("username"), QStringLiteral("bob"), 30000);
    QCOMPARE(m_server->requestCount(), 0);
}

void AccountLoginTest::fillShowsRememberedValues()
{
    const QString key = AccountHarness::StoreKey();
    m_h->store.write(QStringLiteral("username"), Enciphered(QStringLiteral("bob"), key));
    m_h->store.write(QStringLiteral("password"), Enciphered(QStringLiteral("pw-7"), key));
    m_h->store.write(QStringLiteral("loginstate"), Enciphered(QStringLiteral("1"), key));
    // The button still has its logged-out text, so the click opens the panel and fills it.
    m_h->flows->login()->OnLoginButton();
    QVERIFY(m_h->loginUi->isVisible());
    // The same position as in the login panel row of centred_data: a panel of 420 x 460 centred
    // over a main window at 100, 50 with 1000 x 620.
    QCOMPARE(m_h->loginUi->pos(), QPoint(390, 130));
    QTRY_COMPARE_WITH_TIMEOUT(m_h->loginUi->getLineEdit(0)->text(), QStringLiteral("bob"), 30000);
    QTRY_COMPARE_WITH_TIMEOUT(m_h->loginUi->getLineEdit(1)->text(), QStringLiteral("pw-7"), 30000);
    QTRY_VERIFY_WITH_TIMEOUT(m_h->loginUi->getCheckBox(0)->isChecked(), 30000);
    QVERIFY(m_h->popupsHidden > 0);

    // What a failed login leaves (clear "NULL", "0") does not decipher: empty edits, the box unticked.
    m_h->store.write(QStringLiteral("username"), QStringLiteral("NULL"));
    m_h->store.write(QStringLiteral("password"), QStringLiteral("NULL"));
    m_h->store.write(QStringLiteral("loginstate"), QStringLiteral("0"));
    // A new harness is needed because the fill of the first one is complete and would not read the
    // store again.
    AccountHarness fresh(m_server->serviceBase());
    fresh.store.write(QStringLiteral("username"), QStringLiteral("NULL"));
    fresh.store.write(QStringLiteral("loginstate"), QStringLiteral("0"));
    fresh.loginUi->getLineEdit(0)->setText(QStringLiteral("typed"));
    fresh.flows->login()->PrefillLoginPanel();
    // Checked without waiting: the fill empties the edit at once and does not leave the typed text
    // there until a job ends.
    QCOMPARE(fresh.loginUi->getLineEdit(0)->text(), QString());
    QTRY_VERIFY_WITH_TIMEOUT(!fresh.flows->login()->loginStateReady(), 30000);
    QVERIFY(!fresh.loginUi->getCheckBox(0)->isChecked());
}

void AccountLoginTest::fillKeepsWhatWasTypedOnceComplete()
{
    const QString key = AccountHarness::StoreKey();
    m_h->store.write(QStringLiteral("username"), Enciphered(QStringLiteral("bob"), key));
    m_h->store.write(QStringLiteral("password"), Enciphered(QStringLiteral("pw-7"), key));
    // An enciphered "0" still deciphers, so the state becomes ready although the box stays
    // unticked. Ready means that the value was read, not that it is on.
    m_h->store.write(QStringLiteral("loginstate"), Enciphered(QStringLiteral("0"), key));
    LoginFlow* login = m_h->flows->login();
    login->PrefillLoginPanel();
    QTRY_VERIFY_WITH_TIMEOUT(login->userNameReady() && login->passwordReady() && login->loginStateReady(), 30000);
    // All earlier jobs must be finished, or the count after the second fill would not show whether
    // that fill started new ones.
    QTRY_COMPARE_WITH_TIMEOUT(login->pendingDecipherJobs(), 0, 30000);
    m_h->loginUi->getLineEdit(0)->setText(QStringLiteral("carol"));
    login->PrefillLoginPanel();
    // With all three values ready, a further fill starts no job and leaves the edits alone.
    QCOMPARE(login->pendingDecipherJobs(), 0);
    QCOMPARE(m_h->loginUi->getLineEdit(0)->text(), QStringLiteral("carol"));

    // Nothing remembered: every fill clears what was typed.
    AccountHarness empty(m_server->serviceBase());
    empty.loginUi->getLineEdit(0)->setText(QStringLiteral("dave"));
    empty.flows->login()->PrefillLoginPanel();
    // With nothing stored, three jobs are still started, one per remembered value. The count is
    // read straight after the fill, with no wait in between.
    QCOMPARE(empty.flows->login()->pendingDecipherJobs(), 3);
    QCOMPARE(empty.loginUi->getLineEdit(0)->text(), QString());
}

void AccountLoginTest::eyeNeverShowsARememberedPassword()
{
    const QString key = AccountHarness::StoreKey();
    m_h->store.write(QStringLiteral("username"), Enciphered(QStringLiteral("bob"), key));
    m_h->store.write(QStringLiteral("password"), Enciphered(QStringLiteral("pw-7"), key));
    m_h->store.write(QStringLiteral("loginstate"), Enciphered(QStringLiteral("1"), key));
    LoginFlow* login = m_h->flows->login();
    login->PrefillLoginPanel();
    QLineEdit* password = m_h->loginUi->getLineEdit(1);
    QTRY_COMPARE_WITH_TIMEOUT(password->text(), QStringLiteral("pw-7"), 30000);
    // What is left of it after a deletion is not shown either.
    password->backspace();
    m_h->loginUi->getPushButton(2)->click();
    QVERIFY(login->passwordVisible());
    QCOMPARE(password->echoMode(), QLineEdit::Normal);
    // Showing the password empties the edit instead of revealing it, and passwordReady falls back
    // to false with it.
    QCOMPARE(password->text(), QString());
    QVERIFY(!login->passwordReady());

    // Typed text shows as typed; two clicks return to hidden echo.
    password->setText(QStringLiteral("typed"));
    m_h->loginUi->getPushButton(2)->click();
    QCOMPARE(password->echoMode(), QLineEdit::Password);
    m_h->loginUi->getPushButton(2)->click();
    QCOMPARE(password->text(), QStringLiteral("typed"));
    QCOMPARE(password->echoMode(), QLineEdit::Normal);
}

void AccountLoginTest::automaticLogin_data()
{
    QTest::addColumn<QString>("state"); // stored form of loginstate: "enc:<text>" or the clear text
    QTest::addColumn<QString>("token");
    QTest::addColumn<bool>("loggedIn");
    // Logging in by itself takes both an enciphered "1" and a stored token. Each of the other rows
    // lacks one of the two.
    QTest::newRow("remembered with a token") << "enc:1"
                                             << "tok-9" << true;
    QTest::newRow("remembered without a token") << "enc:1"
                                                << "" << false;
    QTest::newRow("off") << "enc:0"
                         << "tok-9" << false;
    // The plain "0" left by a failed login does not decipher, so the stored token is not used.
    QTest::newRow("clear 0 after a failed login") << "0"
                                                  << "tok-9" << false;
    QTest::newRow("nothing stored") << ""
                                    << "tok-9" << false;
}

void AccountLoginTest::automaticLogin()
{
    QFETCH(QString, state);
    QFETCH(QString, token);
    QFETCH(bool, loggedIn);
    // Enciphering happens here and not in the data rows; mid(4) drops the "enc:" prefix.
    if (state.startsWith(QLatin1String("enc:")))
        state = Enciphered(state.mid(4), AccountHarness::StoreKey());
    if (!state.isEmpty())
        m_h->store.write(QStringLiteral("loginstate"), state);
    m_h->store.write(QStringLiteral("Token"), token);
    // With no request made, the name on the button and the user id can only come from these stored
    // values.
    m_h->store.write(QStringLiteral("nickName"), QStringLiteral("Ann"));
    m_h->store.write(QStringLiteral("userId"), QStringLiteral("42"));
    QSignalSpy doAutoLogin(m_h->flows->login(), &LoginFlow::DoAutoLogin);
    m_h->flows->login()->StartAutoLogin();
    // By now state holds the enciphered text, so its length decides: longer than 4 means a value
    // that deciphers and must become ready, while "0" and an empty state must never do so.
    if (state.startsWith(QLatin1String("enc:")) || state.size() > 4)
        QTRY_VERIFY_WITH_TIMEOUT(m_h->flows->login()->loginStateReady(), 30000);
    else
        QTRY_VERIFY_WITH_TIMEOUT(!m_h->flows->login()->loginStateReady(), 30000);
    // Lets queued results arrive before the checks, above all in the rows where nothing may
    // happen.
    QCoreApplication::processEvents();

    QCOMPARE(m_h->pipeline.isLoggedIn(), loggedIn);
    QCOMPARE(m_h->MenuRows().size(), loggedIn ? 5 : 3);
    QCOMPARE(m_h->loginButton->text(), loggedIn ? QStringLiteral("Ann") : QStringLiteral("登录"));
    QCOMPARE(m_h->packUserId.text(), loggedIn ? QStringLiteral("42") : QStringLiteral("user"));
    // The pipeline gets the token only when the login takes place; in the other rows it stays
    // empty even with "tok-9" in the store.
    QCOMPARE(m_h->pipeline.token(), loggedIn ? token : QString());
    // No request: the stored token is used as it is.
    QCOMPARE(m_server->requestCount(), 0);
    // Ties the remember box to the DoAutoLogin signal and not to loggedIn, since a remembered
    // state without a token does not end in a login.
    QCOMPARE(m_h->loginUi->getCheckBox(0)->isChecked(), doAutoLogin.count() == 1);
}

void AccountLoginTest::loginButtonOpensAccountPageOrPanel()
{
    // The text of the button decides what a click does: a user's name opens the account page, the
    // logged-out text opens the panel.
    m_h->loginButton->setText(QStringLiteral("Ann"));
    m_h->flows->login()->OnLoginButton();
    QVERIFY(!m_h->loginUi->isVisible());
    QCOMPARE(m_h->opener.opened.size(), 1);
    const QUrl page = m_h->opener.opened.at(0);
    QCOMPARE(page.scheme(), QStringLiteral("https"));
    QCOMPARE(page.query(), QStringLiteral("loginOpen=true"));
    QCOMPARE(m_h->loginButton->focusPolicy(), Qt::NoFocus);

    m_h->loginButton->setText(QStringLiteral("Login"));
    m_h->flows->login()->OnLoginButton();
    QVERIFY(m_h->loginUi->isVisible());
    // Still one opened page, so the second click opened the panel and nothing else.
    QCOMPARE(m_h->opener.opened.size(), 1);
}

void AccountLoginTest::siteLinksAreHttps()
{
    DeploymentSettings settings = DeploymentSettings::current();
    const DeploymentSettings saved = settings;
    settings.webSite = QStringLiteral("http://example.org/");
    DeploymentSettings::setCurrent(settings);
    LoginBtnAction panel;
    // The settings apply to the whole process, so they are put back as soon as the panel is built.
    // The links still point to example.org afterwards, which shows that the panel takes the site
    // while it is constructed.
    DeploymentSettings::setCurrent(saved);
    const QStringList expected
        = {QStringLiteral("https://example.org/?isLoginType=forget&loginOpen=true"),
           QStringLiteral("https://example.org/service"), QStringLiteral("https://example.org/privacy")};
    for (int key = 3; key <= 5; ++key) {
        QLabel* link = panel.getLabel(key);
        // A label that opens links by itself would not emit linkActivated, and the address would
        // bypass the opener that this test reads.
        QVERIFY(!link->openExternalLinks());
        QTextDocument document;
        document.setHtml(link->text());
        QTextCursor cursor(&document);
        // The format at a cursor is that of the character before it, so the cursor must move past
        // the first character to be inside the link.
        cursor.movePosition(QTextCursor::NextCharacter);
        // Stands in for a click on the link. This panel is not the harness's own, yet its
        // addresses still end up in m_h->opener.
        emit link->linkActivated(cursor.charFormat().anchorHref());
    }
    QStringList opened;
    for (const QUrl& url : m_h->opener.opened)
        opened << url.toString();
    QCOMPARE(opened, expected);
}

void AccountLoginTest::noSecretInTheLog()
{
    const QString password = QStringLiteral("Secret-pw-9");
    const QString token = QStringLiteral("TOKEN-5f3a9c");
    // Every debug line of the program is looked at, not only those a default run prints.
    varnix::EnableVerboseLogging();
    LogCapture log;
    // Replies are handed out in the order of the requests: the login takes this one, the record
    // query the next, and the feedback and the verification code get the default.
    m_server->enqueue(
        CannedReply::json(QStringLiteral(R"({"code":200,"msg":"ok","data":{"token":"%1","nickName":"Ann","userId":4}})")
                              .arg(token)
                              .toUtf8()));
    m_server->enqueue(CannedReply::json(R"({"code":200,"msg":"ok","data":{"list":[{"fileName":"a"}]}})"));
    m_server->setDefaultReply(CannedReply::json(R"({"code":200,"msg":"ok"})"));
    Submit(QStringLiteral("ann"), password, true);
    // The token must be in place before the other flows start, otherwise their requests would not
    // carry it and the log check would prove little.
    QTRY_COMPARE_WITH_TIMEOUT(m_h->pipeline.token(), token, 30000);
    QTRY_COMPARE_WITH_TIMEOUT(m_h->loginButton->text(), QStringLiteral("Ann"), 30000);
    // Every other flow that carries the token or touches the remembered values.
    m_h->flows->recordQuery()->OnQueryButton();
    QTRY_COMPARE_WITH_TIMEOUT(m_h->queryUi->getTreeWidget(0)->topLevelItemCount(), 1, 30000);
    m_h->flows->feedback()->AddFeedback(QJsonArray(), QStringLiteral("idea"));
    m_h->flows->cancelAccount()->SendVerificationCode();
    // Four requests in all: login, record query, feedback and verification code.
    QVERIFY(m_server->waitForRequests(4, 30000));
    m_h->flows->login()->PrefillLoginPanel();
    QTRY_COMPARE_WITH_TIMEOUT(m_h->flows->login()->pendingDecipherJobs(), 0, 30000);
    m_h->flows->login()->OnTogglePasswordVisible();
    m_h->flows->logout()->Logout();
    QTRY_COMPARE_WITH_TIMEOUT(m_h->settingsList->count(), 3, 30000);
    // The next start's automatic login from the stored token.
    m_h->store.write(QStringLiteral("Token"), token);
    m_h->flows->login()->StartAutoLogin();
    QTRY_COMPARE_WITH_TIMEOUT(m_h->settingsList->count(), 5, 30000);

    const QString text = log.text();
    // An empty log would pass all the checks below, so this one proves that the capture worked.
    QVERIFY(!text.isEmpty());
    QVERIFY2(!text.contains(password), qPrintable(text));
    QVERIFY2(!text.contains(token), qPrintable(text));
    // Besides the password and the token, neither of the two cipher keys may appear.
    QVERIFY(!text.contains(DeploymentSettings::current().cipherKey));
    QVERIFY(!text.contains(AccountHarness::StoreKey()));
    // Catches a logged Authorization header even if the token in it were shortened or masked.
    QVERIFY(!text.contains(QLatin1String("Bearer")));
}

// The harness works with real widgets, so this test needs the main that creates a QApplication,
// unlike the logic test.
QTEST_MAIN(AccountLoginTest)
#include "tst_account_login.moc"
