// The account flows after the login, against the canned server: the reaction to an expired login for every
// request that has one, the logout, the record query (and its late replies), the feedback, the account
// cancellation and the notices with their pictures.
#include "AccountHarness.h"
#include "CannedHttpServer.h"
#include "ListRows.h"
#include "Pictures.h"

#include "account/CancelAccountFlow.h"
#include "account/CustomTextBrowser.h"
#include "account/FeedbackFlow.h"
#include "account/LogoutFlow.h"
#include "account/NoticeFlow.h"
#include "account/RecordQueryFlow.h"
#include "account/SettingsMenuHandler.h"

#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QLabel>
#include <QSignalSpy>
#include <QTabWidget>
#include <QTextDocument>
#include <QTextEdit>
#include <QTreeWidget>
#include <QtTest>

using namespace varnix;
using namespace varnix::test;

namespace {

// The message shown when a login has expired. It is compared as the whole list of box texts, so a
// second box would fail the test as well.
const QString kExpired = QStringLiteral("与服务器断开连接，请重新登录!");

// A body that is not a JSON object gives an empty object. A missing field then reads as an empty
// text, and the comparison fails instead of the helper.
QJsonObject BodyOf(const RecordedRequest& request)
{
    return QJsonDocument::fromJson(request.body).object();
}

// Builds a successful record-list answer whose names are the prefix and a running number:
// RecordList(3, "late") holds late0, late1 and late2. With 0 entries the "list" array is still
// there, but empty.
QByteArray RecordList(int entries, const QString& prefix)
{
    QJsonArray list;
    for (int i = 0; i < entries; ++i)
        list.append(QJsonObject {{"fileName", QStringLiteral("%1%2").arg(prefix).arg(i)},
                                 {"fileSize", "1"},
                                 {"createTime", "2026-01-01 08:00:00"},
                                 {"userName", "bob"}});
    return QJsonDocument(QJsonObject {{"code", 200}, {"msg", "ok"}, {"data", QJsonObject {{"list", list}}}})
        .toJson(QJsonDocument::Compact);
}

} // namespace

// Qt Test runs init() before and cleanup() after each test function, and again for each data row.
// Every case therefore starts logged out, with an empty store, no queued replies and a request
// count of 0.
class AccountFlowsTest : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void expiredLogin_data();
    void expiredLogin();
    void logout_data();
    void logout();
    void logoutCancelSendsNothing();
    void settingsMenuOpensByText_data();
    void settingsMenuOpensByText();
    void queryNeedsALogin();
    void needLoginShowsThePanelOnly();
    void queryShowsFiveRows();
    void lateRecordReplyIsDropped();
    void feedbackChecks_data();
    void feedbackChecks();
    void feedbackLoggedOutIsDropped();
    void feedbackKeepsBlanks();
    void incompleteCodeSendsNothing();
    void cancellationSucceeds();
    void cancellationRefused();
    void noticeShownOnce();
    void noticePictures();

private:
    // Declared before the harness so that it is destroyed after it: the harness's pipeline sends
    // to this server.
    std::unique_ptr<CannedHttpServer> m_server;
    std::unique_ptr<AccountHarness> m_h;
};

// The server has to be running before the harness is built, because the harness takes the service
// address in its constructor.
void AccountFlowsTest::init()
{
    m_server = std::make_unique<CannedHttpServer>();
    QVERIFY(m_server->start());
    m_h = std::make_unique<AccountHarness>(m_server->serviceBase());
    m_h->pipeline.setHashFunction(
        [](const QByteArray& data) { return QString::fromLatin1(data.toHex().left(32).leftJustified(32, '0')); });
}

// The harness goes first, so that its flows and pipeline never outlive the server they talk to.
void AccountFlowsTest::cleanup()
{
    m_h.reset();
    m_server.reset();
}

// "request" is the path expected behind "/varnix/", and "window" names the window that must close.
// The last two rows share a window, so there the path decides which call is made.
void AccountFlowsTest::expiredLogin_data()
{
    QTest::addColumn<QString>("request");
    QTest::addColumn<QString>("window");
    QTest::newRow("logout") << "server/user/logout"
                            << "quit";
    QTest::newRow("record list") << "server/secretLog/list"
                                 << "query";
    QTest::newRow("feedback") << "server/feedback/add"
                              << "help";
    QTest::newRow("cancellation") << "server/user/signOut"
                                  << "verification";
    QTest::newRow("verification code") << "server/user/sendVerificationCode"
                                       << "verification";
}

// Each row logs in, starts one request from its own window and has it answered with code 501. All
// of them must end in the same state: one box, the window closed, the login reset and the language
// applied again.
void AccountFlowsTest::expiredLogin()
{
    QFETCH(QString, request);
    QFETCH(QString, window);
    // In English the reapply callback turns "登录" into "Login", so the test can see both the text
    // the reset writes and the translation that follows it.
    m_h->chinese = false;
    m_h->LogInFromStore();
    // The three fixed rows and the two that a login adds; the reset must bring the count back to
    // 3.
    QCOMPARE(m_h->MenuRows().size(), 5);
    // Remembered after the login, so that a reapply caused by the login itself does not count as
    // the one expected from the reset.
    const int reappliedBefore = m_h->reapplied;
    // The expiry is reported by the "code" inside the JSON body. The reply is queued before the
    // request that will take it.
    m_server->enqueue(CannedReply::json(R"({"code":501,"msg":"expired"})"));

    QWidget* shown = nullptr;
    if (window == QLatin1String("quit")) {
        shown = m_h->quitLoginUi.get();
        shown->show();
        m_h->flows->logout()->OnQuitLoginOk();
    } else if (window == QLatin1String("query")) {
        shown = m_h->queryUi.get();
        m_h->flows->recordQuery()->OnQueryButton();
    } else if (window == QLatin1String("help")) {
        shown = m_h->helpUi.get();
        m_h->flows->feedback()->OnFeedbackButton();
        // Called directly rather than through the send button, which closes the window at the
        // click. Here the window is still open when the answer comes, so its closing can be put
        // down to the expiry.
        m_h->flows->feedback()->AddFeedback(QJsonArray(), QStringLiteral("text"));
    } else {
        shown = m_h->verificationUi.get();
        // Opens the verification window without sending anything, so the call below makes the
        // first request.
        m_h->flows->cancelAccount()->OnCancelAccountOk();
        if (request.endsWith(QLatin1String("signOut")))
            m_h->flows->cancelAccount()->SignOut(QStringLiteral("1234"));
        else
            m_h->flows->cancelAccount()->SendVerificationCode();
    }
    // Checked before the waits let the answer in; without this, the later check that the window is
    // hidden could pass for a window that never opened.
    QVERIFY(shown->isVisible());
    QVERIFY(m_h->boxes.waitForBoxes(1, 30000));
    // The box, the menu and the language need not change in the same moment, so each one is waited
    // for.
    QTRY_COMPARE_WITH_TIMEOUT(m_h->MenuRows().size(), 3, 30000);
    QTRY_VERIFY_WITH_TIMEOUT(m_h->reapplied > reappliedBefore, 30000);

    QCOMPARE(m_server->requests().at(0).path, QByteArray("/varnix/") + request.toLatin1());
    QCOMPARE(m_server->requests().at(0).header("Authorization"), QByteArray("Bearer tok-1"));
    QCOMPARE(m_h->boxes.texts(), QStringList {kExpired});
    QVERIFY(!shown->isVisible());
    // The memory store cannot remove a key, so an empty read here means that an empty text was
    // written over "tok-1".
    QCOMPARE(m_h->store.read("Token"), QString());
    QVERIFY(!m_h->pipeline.isLoggedIn());
    QVERIFY(!m_h->loginCopy);
    // The reset writes "登录" and the language that follows makes it English; the user ids stay.
    QCOMPARE(m_h->buttonTextsAtReapply.last(), QStringLiteral("登录"));
    QCOMPARE(m_h->loginButton->text(), QStringLiteral("Login"));
    // The id "42" came from the store at the login. A logout or a cancellation puts "user" back
    // instead.
    QCOMPARE(m_h->packUserId.text(), QStringLiteral("42"));
    // The in-memory token stays until the next login.
    QCOMPARE(m_h->pipeline.token(), QStringLiteral("tok-1"));
}

void AccountFlowsTest::logout_data()
{
    QTest::addColumn<bool>("autoLogin");
    QTest::addColumn<bool>("chinese");
    QTest::newRow("automatic login kept, Chinese") << true << true;
    QTest::newRow("no automatic login, English") << false << false;
}

// Logs out with two clicks in a row and checks what is reset and what stays. The typed password
// survives only when the automatic login is ticked; the account name stays either way.
void AccountFlowsTest::logout()
{
    QFETCH(bool, autoLogin);
    QFETCH(bool, chinese);
    m_h->chinese = chinese;
    m_h->LogInFromStore();
    m_h->loginUi->getLineEdit(0)->setText(QStringLiteral("ann"));
    m_h->loginUi->getLineEdit(1)->setText(QStringLiteral("typed-pw"));
    m_h->loginUi->getCheckBox(0)->setChecked(autoLogin);
    m_h->quitLoginUi->show();
    // One reply for each of the two clicks.
    m_server->enqueue(CannedReply::json(R"({"code":200,"msg":"ok"})"));
    m_server->enqueue(CannedReply::json(R"({"code":200,"msg":"ok"})"));
    // Two quick clicks: two requests, the second reset changes nothing more.
    m_h->quitLoginUi->getPushButton(0)->click();
    m_h->quitLoginUi->getPushButton(0)->click();
    QVERIFY(m_server->waitForRequests(2, 30000));
    QTRY_VERIFY_WITH_TIMEOUT(!m_h->quitLoginUi->isVisible(), 30000);
    QTRY_COMPARE_WITH_TIMEOUT(m_h->MenuRows().size(), 3, 30000);
    // Lets work still queued from the second answer run, so that a late box or a second change
    // would show in the checks below.
    QCoreApplication::processEvents();

    QCOMPARE(m_h->boxes.count(), 0);
    QCOMPARE(m_h->store.read("Token"), QString());
    QVERIFY(!m_h->pipeline.isLoggedIn());
    QCOMPARE(m_h->loginButton->text(), chinese ? QStringLiteral("登录") : QStringLiteral("Login"));
    QCOMPARE(m_h->packUserId.text(), QStringLiteral("user"));
    // Tree 2 holds the device rows; the user id in its first row goes back to "user" together with
    // the two id fields.
    QCOMPARE(m_h->queryUi->getTreeWidget(2)->topLevelItem(0)->text(1), QStringLiteral("user"));
    QCOMPARE(m_h->loginUi->getLineEdit(0)->text(), QStringLiteral("ann"));
    QCOMPARE(m_h->loginUi->getLineEdit(1)->text(), autoLogin ? QStringLiteral("typed-pw") : QString());
    // An empty JSON object in Qt's indented form. It is compared byte by byte, so a switch to the
    // compact form would fail here.
    QCOMPARE(m_server->requests().at(0).body, QByteArray("{\n}\n"));
    QVERIFY(!m_server->requests().at(0).hasHeader("hash"));
}

// Button 1 closes the window without logging out; button 0 is the one that confirms.
void AccountFlowsTest::logoutCancelSendsNothing()
{
    m_h->LogInFromStore();
    m_h->quitLoginUi->show();
    m_h->quitLoginUi->getPushButton(1)->click();
    QVERIFY(!m_h->quitLoginUi->isVisible());
    // A request that was merely queued gets its chance to go out before the count is taken.
    QCoreApplication::processEvents();
    QCOMPARE(m_server->requestCount(), 0);
    QVERIFY(m_h->pipeline.isLoggedIn());
}

// The Chinese and the English text must both open their window. The match is exact: "logout" with
// a small l opens nothing.
void AccountFlowsTest::settingsMenuOpensByText_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("opens");
    QTest::newRow("logout") << "退出登录"
                            << "quit";
    QTest::newRow("Logout") << "Logout"
                            << "quit";
    QTest::newRow("cancel account") << "注销账号"
                                    << "cancel";
    QTest::newRow("CancelAccount") << "CancelAccount"
                                   << "cancel";
    QTest::newRow("no such word") << "logout"
                                  << "";
}

void AccountFlowsTest::settingsMenuOpensByText()
{
    QFETCH(QString, text);
    QFETCH(QString, opens);
    m_h->LogInFromStore();
    m_h->settingsMenu.show();
    // Row 3 is the first one behind the fixed rows. Its text is replaced while its position stays,
    // which shows that the text and not the row number picks the window.
    m_h->settingsList->item(3)->setText(text);
    m_h->settingsList->setCurrentRow(3);
    const int reappliedBefore = m_h->reapplied;
    m_h->flows->settingsMenu()->OnSettingsMenuItem();

    QWidget* quit = m_h->quitLoginUi.get();
    QWidget* cancel = m_h->cancelAccountUi.get();
    QCOMPARE(quit->isVisible(), opens == QLatin1String("quit"));
    QCOMPARE(cancel->isVisible(), opens == QLatin1String("cancel"));
    if (!opens.isEmpty()) {
        QWidget* window = opens == QLatin1String("quit") ? quit : cancel;
        // Centred on the main window, which the harness places at (100, 50) with 1000 by 620. A
        // window of 400 by 300 would have to stand at (400, 210).
        QCOMPARE(window->pos(), QPoint(100 + (1000 - window->width()) / 2, 50 + (620 - window->height()) / 2));
        QCOMPARE(window->windowModality(), Qt::ApplicationModal);
    }
    // This and the two checks below hold for the unknown word too: the language is applied, the
    // menu closes and the selection is cleared whether or not a window opens.
    QVERIFY(m_h->reapplied > reappliedBefore);
    QVERIFY(!m_h->settingsMenu.isVisible());
    QVERIFY(m_h->settingsList->selectedItems().isEmpty());
}

// Two separate checks guard the query. The button handler goes by the login button's text, and the
// query itself goes by the login state; their messages differ in the final exclamation mark.
void AccountFlowsTest::queryNeedsALogin()
{
    m_h->loginButton->setText(QStringLiteral("Login"));
    m_h->flows->recordQuery()->OnQueryButton();
    QCOMPARE(m_h->boxes.texts(), QStringList {QStringLiteral("请先登录账号!")});
    QVERIFY(m_h->loginUi->isVisible());
    QVERIFY(!m_h->queryUi->isVisible());

    // A query while logged out (the button says otherwise): its own box, the panel, no request.
    m_h->loginUi->hide();
    // A nickname on the button looks like a login although the pipeline has none, so this reaches
    // the second check.
    m_h->loginButton->setText(QStringLiteral("Ann"));
    m_h->flows->recordQuery()->QuerySecretLog(QStringLiteral("1"));
    QCOMPARE(m_h->boxes.texts().last(), QStringLiteral("请先登录账号"));
    QVERIFY(m_h->loginUi->isVisible());
    QCoreApplication::processEvents();
    QCOMPARE(m_server->requestCount(), 0);
}

void AccountFlowsTest::needLoginShowsThePanelOnly()
{
    // The packing dialog's request for a login: the panel, without a box of its own and without a request.
    QVERIFY(!m_h->loginUi->isVisible());
    // The harness has not logged in here, and the panel must open without the box that a query
    // would show first.
    m_h->flows->OnNeedLogin();
    QVERIFY(m_h->loginUi->isVisible());
    QCOMPARE(m_h->boxes.count(), 0);
    QVERIFY(!m_h->queryUi->isVisible());
    QCoreApplication::processEvents();
    QCOMPARE(m_server->requestCount(), 0);
}

void AccountFlowsTest::queryShowsFiveRows()
{
    m_h->LogInFromStore();
    // Tree 1 keeps its rows when the window opens again; tree 0 is queried afresh.
    new QTreeWidgetItem(m_h->queryUi->getTreeWidget(1), {QStringLiteral("kept")});
    // This row must be gone once the answer is in; if it stayed, the count would not settle at 5.
    new QTreeWidgetItem(m_h->queryUi->getTreeWidget(0), {QStringLiteral("old")});
    // Eight records are sent and five are shown, so p5, p6 and p7 are cut off.
    m_server->enqueue(CannedReply::json(RecordList(8, QStringLiteral("p"))));
    m_h->flows->recordQuery()->OnQueryButton();
    QVERIFY(m_h->queryUi->isVisible());
    QTRY_COMPARE_WITH_TIMEOUT(m_h->queryUi->getTreeWidget(0)->topLevelItemCount(), 5, 30000);
    QCOMPARE(TopLevelNames(m_h->queryUi->getTreeWidget(0)), QStringList({"p0", "p1", "p2", "p3", "p4"}));
    QCOMPARE(TopLevelNames(m_h->queryUi->getTreeWidget(1)), QStringList {"kept"});
    QCOMPARE(BodyOf(m_server->requests().at(0)).value("type").toString(), QStringLiteral("0"));

    // The device tab asks with type "2" and clears both lists.
    m_server->enqueue(CannedReply::json(RecordList(0, QString())));
    // Changing the tab is enough to start the query; no flow method is called here.
    m_h->queryUi->getTabWidget(0)->setCurrentIndex(2);
    QVERIFY(m_server->waitForRequests(2, 30000));
    QCOMPARE(BodyOf(m_server->requests().at(1)).value("type").toString(), QStringLiteral("2"));
    // The answer holds no records, so both lists must be empty whether or not it has arrived by
    // now.
    QCOMPARE(m_h->queryUi->getTreeWidget(0)->topLevelItemCount(), 0);
    QCOMPARE(m_h->queryUi->getTreeWidget(1)->topLevelItemCount(), 0);
}

// Two queries for the same tab overlap, and the older one is answered last. Its rows late0 to
// late2 must not be added to the list that belongs to the newer query.
void AccountFlowsTest::lateRecordReplyIsDropped()
{
    m_h->LogInFromStore();
    m_h->queryUi->show();
    QSignalSpy replies(&m_h->pipeline, &RequestPipeline::RecordListReply);
    // The first answer comes late, after the second query has cleared the list again.
    m_server->enqueue(CannedReply::json(RecordList(3, QStringLiteral("late"))).withDelay(400));
    m_server->enqueue(CannedReply::json(RecordList(1, QStringLiteral("new"))));
    m_h->flows->recordQuery()->OnQueryTabChanged(1);
    // The second query waits until the server has the first request; otherwise the delayed reply
    // could go to the wrong one.
    QVERIFY(m_server->waitForRequests(1, 30000));
    m_h->flows->recordQuery()->OnQueryTabChanged(1);
    QVERIFY(m_server->waitForRequests(2, 30000));
    // Both answers must have come in, the late one included, before the list says anything about
    // dropping.
    QTRY_COMPARE_WITH_TIMEOUT(replies.count(), 2, 30000);
    QCoreApplication::processEvents();
    QCOMPARE(TopLevelNames(m_h->queryUi->getTreeWidget(1)), QStringList {"new0"});
}

// Both ends of the allowed length: no text at all, and 500 characters, which is already too long.
void AccountFlowsTest::feedbackChecks_data()
{
    QTest::addColumn<QString>("text");
    QTest::newRow("empty") << QString();
    QTest::newRow("500 characters") << QString(500, QLatin1Char('x'));
}

void AccountFlowsTest::feedbackChecks()
{
    QFETCH(QString, text);
    m_h->LogInFromStore();
    m_h->flows->feedback()->OnFeedbackButton();
    m_h->helpUi->getTextEdit(0)->setPlainText(text);
    m_h->helpUi->getCheckBox(2)->setChecked(true);
    m_h->helpUi->getPushButton(0)->click();
    QCOMPARE(m_h->boxes.texts(), QStringList {QStringLiteral("输入字数不合法")});
    // Compared with its small w; the box after a successful feedback has the title "Warning".
    QCOMPARE(m_h->boxes.boxes().at(0).title, QStringLiteral("warning"));
    QVERIFY(m_h->helpUi->isVisible());
    // Refused input stays in place with its ticks, so that the user can correct it.
    QCOMPARE(m_h->helpUi->getTextEdit(0)->toPlainText(), text);
    QVERIFY(m_h->helpUi->getCheckBox(2)->isChecked());
    QCoreApplication::processEvents();
    QCOMPARE(m_server->requestCount(), 0);
}

// Without a login the feedback is not kept for later: the window closes, its text is emptied and
// the login panel opens.
void AccountFlowsTest::feedbackLoggedOutIsDropped()
{
    m_h->flows->feedback()->OnFeedbackButton();
    m_h->helpUi->getTextEdit(0)->setPlainText(QStringLiteral("my idea"));
    // Label 2 is the hint, which gives way as soon as there is text.
    QVERIFY(!m_h->helpUi->getLabel(2)->isVisible());
    m_h->helpUi->getPushButton(0)->click();
    QCOMPARE(m_h->boxes.texts(), QStringList {QStringLiteral("请先登录账号")});
    QVERIFY(m_h->loginUi->isVisible());
    QVERIFY(!m_h->helpUi->isVisible());
    QCOMPARE(m_h->helpUi->getTextEdit(0)->toPlainText(), QString());
    QCoreApplication::processEvents();
    QCOMPARE(m_server->requestCount(), 0);
    // Opened again, it is empty with its hint.
    m_h->flows->feedback()->OnFeedbackButton();
    QVERIFY(m_h->helpUi->getLabel(2)->isVisible());
}

// Three blanks count as text: they pass the length check and are sent untrimmed.
void AccountFlowsTest::feedbackKeepsBlanks()
{
    m_h->LogInFromStore();
    m_h->flows->feedback()->OnFeedbackButton();
    m_h->helpUi->getTextEdit(0)->setPlainText(QStringLiteral("   "));
    m_h->helpUi->getCheckBox(0)->setChecked(true);
    m_h->helpUi->getCheckBox(2)->setChecked(true);
    m_server->enqueue(CannedReply::json(R"({"code":200,"msg":"ok"})"));
    m_h->helpUi->getPushButton(0)->click();
    // The window closes at the click, before the answer is waited for.
    QVERIFY(!m_h->helpUi->isVisible());
    QVERIFY(m_h->boxes.waitForBoxes(1, 30000));
    QCOMPARE(m_h->boxes.texts(), QStringList {QStringLiteral("您的意见已经成功提交，谢谢您的支持!")});
    QCOMPARE(m_h->boxes.boxes().at(0).title, QStringLiteral("Warning"));
    // The ticked boxes are sent as their numbers in text form, and the unticked box 1 is left out.
    // QJsonObject sorts its keys, so "content" comes before "types".
    QCOMPARE(m_server->requests().at(0).body, QByteArray(R"({"content":"   ","types":["0","2"]})"));
}

void AccountFlowsTest::incompleteCodeSendsNothing()
{
    m_h->LogInFromStore();
    m_h->flows->cancelAccount()->OnCancelAccountOk();
    // Fills three of the four fields, one short of a complete code.
    for (int key = 0; key < 3; ++key)
        m_h->verificationUi->getLineEdit(key)->setText(QStringLiteral("1"));
    m_h->verificationUi->getPushButton(0)->click();
    QCOMPARE(m_h->boxes.texts(), QStringList {QStringLiteral("请将验证码填写完整！")});
    // The digits already typed stay, so only the missing one has to be added.
    QCOMPARE(m_h->verificationUi->code(), QStringLiteral("111"));
    QCoreApplication::processEvents();
    QCOMPARE(m_server->requestCount(), 0);
}

void AccountFlowsTest::cancellationSucceeds()
{
    m_h->LogInFromStore();
    // The stored name, enciphered under the harness's key, and the typed one are both set first,
    // so that the wiping checked below has something to change.
    m_h->store.write(QStringLiteral("username"), EncipherText(QStringLiteral("ann"), AccountHarness::StoreKey()).text);
    m_h->loginUi->getLineEdit(0)->setText(QStringLiteral("ann"));
    m_h->cancelAccountUi->show();
    m_h->cancelAccountUi->getPushButton(0)->click();
    QVERIFY(!m_h->cancelAccountUi->isVisible());
    QVERIFY(m_h->verificationUi->isVisible());
    // Starts with a zero on purpose: the code must travel as text, since as a number it would
    // arrive as 427.
    const QString code = QStringLiteral("0427");
    for (int key = 0; key < 4; ++key)
        m_h->verificationUi->getLineEdit(key)->setText(code.mid(key, 1));
    m_server->enqueue(CannedReply::json(R"({"code":200,"msg":"ok"})"));
    m_h->verificationUi->getPushButton(0)->click();
    QTRY_VERIFY_WITH_TIMEOUT(!m_h->verificationUi->isVisible(), 30000);
    // The window may close before these values are written, so each is waited for. Deciphered()
    // gives a null text until a value can be read.
    QTRY_COMPARE_WITH_TIMEOUT(m_h->Deciphered("loginstate"), QStringLiteral("0"), 30000);
    // The wiped value is the four-letter text "NULL", enciphered like any other, not an empty
    // entry.
    QTRY_COMPARE_WITH_TIMEOUT(m_h->Deciphered("username"), QStringLiteral("NULL"), 30000);
    QTRY_COMPARE_WITH_TIMEOUT(m_h->Deciphered("password"), QStringLiteral("NULL"), 30000);

    QCOMPARE(BodyOf(m_server->requests().at(0)).value("verificationCode").toString(), code);
    QCOMPARE(m_h->boxes.count(), 0);
    QVERIFY(!m_h->pipeline.isLoggedIn());
    QCOMPARE(m_h->loginButton->text(), QStringLiteral("登录"));
    QCOMPARE(m_h->MenuRows().size(), 3);
    QCOMPARE(m_h->packUserId.text(), QStringLiteral("user"));
    QCOMPARE(m_h->loginUi->getLineEdit(0)->text(), QString());
    QCOMPARE(m_h->verificationUi->code(), QString());
    // The cancellation leaves the token where it was.
    QCOMPARE(m_h->store.read("Token"), QStringLiteral("tok-1"));
}

// The server's own message is shown as it came. The fields are emptied while the window and the
// login stay, so another code can be tried.
void AccountFlowsTest::cancellationRefused()
{
    m_h->LogInFromStore();
    m_h->flows->cancelAccount()->OnCancelAccountOk();
    for (int key = 0; key < 4; ++key)
        m_h->verificationUi->getLineEdit(key)->setText(QStringLiteral("9"));
    m_server->enqueue(CannedReply::json(R"({"code":500,"msg":"验证码错误"})"));
    m_h->verificationUi->getPushButton(0)->click();
    QVERIFY(m_h->boxes.waitForBoxes(1, 30000));
    QTRY_COMPARE_WITH_TIMEOUT(m_h->verificationUi->code(), QString(), 30000);
    QCOMPARE(m_h->boxes.texts(), QStringList {QStringLiteral("验证码错误")});
    QVERIFY(m_h->verificationUi->isVisible());
    QVERIFY(m_h->pipeline.isLoggedIn());
}

void AccountFlowsTest::noticeShownOnce()
{
    QSignalSpy shown(m_h->flows->notices(), &NoticeFlow::NoticeShown);
    // The backslashes belong to the JSON, not to C++: in a raw string they reach the parser, which
    // turns them into the quotes of the picture tag.
    const QByteArray reply = R"({"code":200,"msg":"ok","data":{"list":[{"noticeId":6,
        "noticeContent":"<img width=\"800\" height=\"600\"><p>a</p><p>b</p>"}]}})";
    m_server->enqueue(CannedReply::json(reply));
    m_h->flows->notices()->FetchNotices();
    QVERIFY(shown.wait(30000));
    auto* window = shown.at(0).at(0).value<QWidget*>();
    QCOMPARE(window->size(), QSize(850, 640));
    QCOMPARE(window->windowTitle(), QStringLiteral("最新通知"));
    QVERIFY(window->isVisible());
    // The number 6 from the answer is stored as text; this entry is what keeps the same notice
    // from being shown again.
    QCOMPARE(m_h->store.read("noticeId"), QStringLiteral("6"));
    const RecordedRequest request = m_server->requests().at(0);
    QCOMPARE(request.body, QByteArray("{\n}\n"));
    QVERIFY(!request.hasHeader("hash"));
    // Nobody is logged in here, so the notices have to be fetched without a token.
    QVERIFY(!request.hasHeader("Authorization"));
    window->close();

    // The same notice again: nothing shown, nothing written.
    QSignalSpy replies(&m_h->pipeline, &RequestPipeline::NoticeReply);
    m_server->enqueue(CannedReply::json(reply));
    m_h->flows->notices()->FetchNotices();
    // NoticeShown must not come this time, so the pipeline's reply signal is the event to wait
    // for.
    QVERIFY(replies.wait(30000));
    QCoreApplication::processEvents();
    QCOMPARE(shown.count(), 1);
    // The store records the key of every write, so writing the same number again would be noticed.
    QCOMPARE(m_h->store.writes().count(QStringLiteral("noticeId")), 1);
}

void AccountFlowsTest::noticePictures()
{
    CustomTextBrowser browser;
    // An answer that comes is waited for as long as a slow machine needs; only the server that never answers below
    // is given a short time.
    browser.setPictureTimeout(60000);
    // A picture from the web arrives; a local file is never read, whatever its type.
    m_server->enqueue(CannedReply::rawBytes("HTTP/1.1 200 OK\r\nContent-Type: image/png\r\nContent-Length: "
                                            + QByteArray::number(Png(Qt::red).size()) + "\r\nConnection: close\r\n\r\n"
                                            + Png(Qt::red)));
    // The call returns the picture itself, so it blocks until the answer has come or the time is
    // over.
    const QVariant picture = browser.loadResource(QTextDocument::ImageResource, m_server->url("/varnix/p.png"));
    QCOMPARE(picture.toByteArray(), Png(Qt::red));

    // Holds a valid picture, so a refusal can only be due to the local address and not to the
    // content.
    QTemporaryFile local;
    QVERIFY(local.open());
    local.write(Png(Qt::red));
    local.flush();
    QVERIFY(!browser.loadResource(QTextDocument::ImageResource, QUrl::fromLocalFile(local.fileName())).isValid());
    QVERIFY(!browser.loadResource(QTextDocument::StyleSheetResource, m_server->url("/varnix/s.css")).isValid());

    // A server that never answers: the picture is given up once its time is over, not before and not much later.
    m_server->enqueue(CannedReply::hang());
    browser.setPictureTimeout(1000);
    QElapsedTimer timer;
    timer.start();
    QVERIFY(!browser.loadResource(QTextDocument::ImageResource, m_server->url("/varnix/hang.png")).isValid());
    // The lower bound leaves 50 ms for a timer that fires slightly early; the upper one is wide
    // enough for a slow machine.
    QVERIFY2(timer.elapsed() >= 950 && timer.elapsed() < 30000, qPrintable(QString::number(timer.elapsed())));
    // An error page is no picture.
    browser.setPictureTimeout(60000);
    m_server->enqueue(CannedReply::status(404, "missing"));
    QVERIFY(!browser.loadResource(QTextDocument::ImageResource, m_server->url("/varnix/404.png")).isValid());
    // p.png, hang.png and 404.png. The local file and the style sheet were turned down without
    // asking the server.
    QCOMPARE(m_server->requestCount(), 3);
}

QTEST_MAIN(AccountFlowsTest)
#include "tst_account_flows.moc"
