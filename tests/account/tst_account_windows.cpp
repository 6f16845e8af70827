// The account windows offscreen: sizes at two scales, texts, limits and look; the slider puzzle's target and its
// reset; the verification dialog's code boxes, countdown and cancel; the feedback window's emptying signal; the
// query window's copy buttons. With VARNIX_SCREENSHOT_DIR set, each window is also saved as a picture there.
#include "MessageRecorder.h"
#include "ScaleOverride.h"
#include "Screenshot.h"

#include "account/AccountContext.h"
#include "account/AccountWindows.h"
#include "account/CanceAccount.h"
#include "account/HelpUI.h"
#include "account/LoginBtnAction.h"
#include "account/QueryUi.h"
#include "account/QuitLoginUI.h"
#include "account/Slider.h"
#include "account/Verification.h"
#include "core/platform/UiScale.h"
#include "widgets/HelpTitleBar.h"

#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QSlider>
#include <QTabWidget>
#include <QTextEdit>
#include <QTreeWidget>
#include <QtTest>

#include <functional>
#include <memory>

using namespace varnix;
using namespace varnix::test;

namespace {

// Shown first, so the picture holds the window as a user sees it.
void ShowAndScreenshot(QWidget* window, const QString& name)
{
    // Without the variable the window is not even shown, so an ordinary run leaves the state of
    // the window under test alone.
    if (qEnvironmentVariable("VARNIX_SCREENSHOT_DIR").isEmpty())
        return;
    window->show();
    // Lets the pending layout and paint events run before the picture is taken.
    QCoreApplication::processEvents();
    Screenshot(window, name);
}

// Releases the slider at a value the way a drag does: pressed, moved, released.
void ReleaseAt(QSlider* slider, int value)
{
    // Qt reports the release when the down state is taken back, so the value has to be set before
    // that; a value set afterwards would not be checked.
    slider->setSliderDown(true);
    slider->setValue(value);
    slider->setSliderDown(false);
}

} // namespace

// Tests the windows on their own, with no service and no flows behind them. Each test makes its
// window itself and reaches the controls through getters that take a number, such as
// getPushButton(0), so those numbers are part of what is tested. QSignalSpy stands in for the
// flows that would listen to the signals. Where a scale is set, the ScaleOverride is made before
// the window and lives as long as the test.
class AccountWindowsTest : public QObject
{
    Q_OBJECT

private slots:
    void sizes_data();
    void sizes();
    void loginPanel();
    void loginLinksFollowTheScale();
    void confirmations();
    void sliderRelease_data();
    void sliderRelease();
    void sliderOnlyChecksOnRelease();
    void codeBoxesMoveTheFocus();
    void countdown();
    void cancelStopsTheCountdown();
    void feedbackWindow();
    void queryWindow();
    void holderMakesEachWindowInItsStep();
};

void AccountWindowsTest::sizes_data()
{
    QTest::addColumn<QString>("window");
    QTest::addColumn<double>("scale");
    QTest::addColumn<QSize>("size");
    // The sizes at scale 1.0. Seven windows at two scales give 14 rows, and one more for the login
    // panel follows.
    const struct
    {
        const char* name;
        QSize base;
    } windows[] = {{"login", {420, 460}},  {"quit", {400, 240}},  {"cancel", {400, 240}}, {"verification", {400, 280}},
                   {"slider", {530, 400}}, {"query", {700, 390}}, {"help", {500, 550}}};
    for (const auto& w : windows) {
        for (double scale : {1.0, 1.5}) {
            // The scale is part of the row's name, which keeps the names distinct. int() cuts
            // fractions off, as in 420 by 460 at 1.5, which gives 630 by 690.
            QTest::addRow("%s %.2f", w.name, scale) << QString::fromLatin1(w.name) << scale
                                                    << QSize(int(w.base.width() * scale), int(w.base.height() * scale));
        }
    }
    // Written out and not computed: 420 and 460 times 1.25 are exactly 525 and 575.
    QTest::newRow("login 1.25") << "login" << 1.25 << QSize(525, 575);
}

void AccountWindowsTest::sizes()
{
    QFETCH(QString, window);
    QFETCH(double, scale);
    // Has to come before the window is made, as the size is checked without any later change of
    // scale.
    ScaleOverride override(scale);
    // Holds functions and not windows, so only the window asked for is made, and only once the
    // scale is set. at() throws for an unknown name, so each name in the data needs an entry here.
    const std::map<QString, std::function<QWidget*()>> make = {
        {"login", [] { return new LoginBtnAction; }}, {"quit", [] { return new QuitLoginUI; }},
        {"cancel", [] { return new CanceAccount; }},  {"verification", [] { return new Verification; }},
        {"slider", [] { return new Slider; }},        {"query", [] { return new QueryUi; }},
        {"help", [] { return new HelpUI; }},
    };
    std::unique_ptr<QWidget> w(make.at(window)());
    QTEST(w->size(), "size");
    // Equal limits mean a fixed size: the user cannot resize any of these windows.
    QCOMPARE(w->minimumSize(), w->maximumSize());
    // One picture for each window; the rows at other scales would use the same name.
    if (scale == 1.0)
        ShowAndScreenshot(w.get(), window);
}

void AccountWindowsTest::loginPanel()
{
    // Must exist before the first click on the login button, whose message box it records.
    MessageRecorder boxes;
    LoginBtnAction panel;
    QVERIFY(panel.windowFlags() & Qt::FramelessWindowHint);
    QCOMPARE(panel.windowTitle(), QStringLiteral("Varnix"));
    QCOMPARE(panel.palette().color(QPalette::Inactive, QPalette::Window), QColor("#646464"));
    QCOMPARE(panel.getLabel(1)->text(), QStringLiteral("用户名："));
    QCOMPARE(panel.getLabel(2)->text(), QStringLiteral("密   码："));
    QCOMPARE(panel.getPushButton(0)->text(), QStringLiteral("登   录"));
    QCOMPARE(panel.getPushButton(1)->text(), QStringLiteral("注   册"));
    QCOMPARE(panel.getCheckBox(0)->text(), QStringLiteral("自动登录"));
    QCOMPARE(panel.getCheckBox(1)->text(), QStringLiteral("我已阅读并同意"));
    // Nothing is ticked in advance, so the agreement has to be the user's own act.
    QVERIFY(!panel.getCheckBox(0)->isChecked() && !panel.getCheckBox(1)->isChecked());
    QVERIFY(panel.getLabel(0));
    // A number without a label gives null, so a caller with a wrong number must expect that. The
    // labels in use run from 0 to 5.
    QVERIFY(!panel.getLabel(6));
    QCOMPARE(panel.getLineEdit(1)->echoMode(), QLineEdit::Password);
    QCOMPARE(panel.getPushButton(2)->size(), QSize(30, 30));
    QCOMPARE(panel.getLineEdit(0)->size(), QSize(250, 45));

    // Typing is limited to 11 and 12 characters.
    panel.show();
    QLineEdit* user = panel.getLineEdit(0);
    QLineEdit* password = panel.getLineEdit(1);
    // Twelve letters are typed and the last one, the l, is dropped; of the 13 characters for the
    // password the final c is dropped.
    QTest::keyClicks(user, QStringLiteral("abcdefghijkl"));
    QCOMPARE(user->text(), QStringLiteral("abcdefghijk"));
    QTest::keyClicks(password, QStringLiteral("0123456789abc"));
    QCOMPARE(password->text(), QStringLiteral("0123456789ab"));

    // The agreement first; nothing else is checked here.
    QSignalSpy submitted(&panel, &LoginBtnAction::loginsuccess);
    // The name stays empty for both clicks. The second one still submits, so whoever receives the
    // signal has to deal with an empty name.
    user->clear();
    panel.getPushButton(0)->click();
    QCOMPARE(submitted.count(), 0);
    QCOMPARE(boxes.texts(), QStringList {QStringLiteral("请勾选用户协议！")});
    panel.getCheckBox(1)->setChecked(true);
    panel.getPushButton(0)->click();
    QCOMPARE(submitted.count(), 1);
}

void AccountWindowsTest::loginLinksFollowTheScale()
{
    ScaleOverride override(1.5);
    LoginBtnAction panel;
    QCOMPARE(panel.size(), QSize(630, 690));
    // These two labels carry the font size inside their own text, so it has to be written there
    // for the current scale. Label 3 carries none.
    QVERIFY(panel.getLabel(4)->text().contains(QLatin1String("font-size:18px")));
    QVERIFY(panel.getLabel(5)->text().contains(QLatin1String("font-size:18px")));
    QVERIFY(!panel.getLabel(3)->text().contains(QLatin1String("font-size")));
    QVERIFY(panel.getCheckBox(1)->styleSheet().contains(QLatin1String("QCheckBox{font-size:18px;}")));
}

void AccountWindowsTest::confirmations()
{
    QuitLoginUI quit;
    QCOMPARE(quit.getLabel(0)->text(), QStringLiteral("退出登录"));
    QCOMPARE(quit.getLabel(1)->text(), QStringLiteral("确定要退出Varnix?"));
    QCOMPARE(quit.getPushButton(0)->text(), QStringLiteral("确定"));
    QCOMPARE(quit.getPushButton(1)->text(), QStringLiteral("取消"));
    QVERIFY(quit.windowFlags() & Qt::WindowStaysOnTopHint);
    QCOMPARE(quit.getPushButton(0)->size(), QSize(203, 45));
    // An empty mask would mean that the window has no shape of its own and is a plain rectangle.
    QVERIFY(!quit.mask().isEmpty());
    // There are two buttons, 0 and 1; the next number gives null.
    QVERIFY(!quit.getPushButton(2));

    CanceAccount cancel;
    QCOMPARE(cancel.getLabel(1)->text(), QStringLiteral("确定要注销当前账号吗?"));
    // Here the two confirmations differ: only the logout window asks to stay above all others.
    QVERIFY(!(cancel.windowFlags() & Qt::WindowStaysOnTopHint));
    QVERIFY(cancel.getPushButton(1)->styleSheet().contains(QLatin1String("border-right: 0px")));
    // Both buttons close the window.
    for (int key : {0, 1}) {
        // Shown again in each pass, because the click of the pass before has hidden it.
        cancel.show();
        cancel.getPushButton(key)->click();
        QVERIFY(!cancel.isVisible());
    }

    Verification verification;
    QCOMPARE(verification.getLabel(0)->text(), QStringLiteral("验证码验证"));
    QCOMPARE(verification.getLabel(1)->text(), QStringLiteral("注销账号前请先验证您的身份"));
    QCOMPARE(verification.getPushButton(0)->text(), QStringLiteral("注销账号"));
    QCOMPARE(verification.getPushButton(2)->text(), QStringLiteral("发送验证码"));
    QCOMPARE(verification.getPushButton(2)->size(), QSize(115, 40));
    QCOMPARE(verification.getPushButton(0)->size(), QSize(204, 45));
}

void AccountWindowsTest::sliderRelease_data()
{
    // The rows stand on both sides of each limit. At 1.0 the puzzle is solved from 235 to 246.
    // Times 1.25 those limits are 293.75 and 307.5, which agrees with the rows: 293 is too low,
    // 294 and 307 are accepted and 308 is too high.
    QTest::addColumn<double>("scale");
    QTest::addColumn<int>("value");
    QTest::addColumn<bool>("solved");
    QTest::newRow("234") << 1.0 << 234 << false;
    QTest::newRow("235") << 1.0 << 235 << true;
    QTest::newRow("246") << 1.0 << 246 << true;
    QTest::newRow("247") << 1.0 << 247 << false;
    QTest::newRow("1.25: 293") << 1.25 << 293 << false;
    QTest::newRow("1.25: 294") << 1.25 << 294 << true;
    QTest::newRow("1.25: 307") << 1.25 << 307 << true;
    QTest::newRow("1.25: 308") << 1.25 << 308 << false;
}

void AccountWindowsTest::sliderRelease()
{
    QFETCH(double, scale);
    QFETCH(int, value);
    QFETCH(bool, solved);
    ScaleOverride override(scale);
    Slider puzzle;
    QCOMPARE(puzzle.windowTitle(), QStringLiteral("安全验证"));
    QCOMPARE(puzzle.windowModality(), Qt::ApplicationModal);
    // The range grows with the scale and loses its fraction: 310 at 1.0, and 387 at 1.25, where
    // the product is 387.5.
    QCOMPARE(puzzle.slider()->maximum(), int(310 * scale));
    puzzle.show();
    // The slider's value at the moment the puzzle reports success.
    int valueAtSignal = -1;
    // The lambda runs while the signal is being sent, so it sees the slider as a receiver would;
    // the spy below only counts. The start value -1 is not a value under test, so a signal that
    // never came stays recognisable.
    connect(&puzzle, &Slider::pintuSuccess, &puzzle, [&]() { valueAtSignal = puzzle.slider()->value(); });
    QSignalSpy success(&puzzle, &Slider::pintuSuccess);

    ReleaseAt(puzzle.slider(), value);
    QCOMPARE(success.count(), solved ? 1 : 0);
    // A wrong release leaves the puzzle open for another try, a right one closes it.
    QCOMPARE(puzzle.isVisible(), !solved);
    // Slider and piece go back to the start after either outcome. At 1.25 the piece stands at 31
    // and 135, as 25 times 1.25 is 31.25 and is cut.
    QCOMPARE(puzzle.slider()->value(), 0);
    QCOMPARE(puzzle.piece()->x(), int(25 * scale));
    QCOMPARE(puzzle.piece()->y(), int(108 * scale));
    // The signal goes out before the slider is reset. In the other order a receiver would read 0.
    if (solved)
        QCOMPARE(valueAtSignal, value);
}

void AccountWindowsTest::sliderOnlyChecksOnRelease()
{
    Slider puzzle;
    puzzle.show();
    QSignalSpy success(&puzzle, &Slider::pintuSuccess);
    // The keyboard or a click on the groove moves the piece but checks nothing.
    puzzle.slider()->setValue(240);
    // The piece starts at 25 and moves with the slider: 25 + 240 = 265.
    QCOMPARE(puzzle.piece()->x(), 265);
    QCOMPARE(success.count(), 0);
    // Without a release there is no reset either, although 240 would have solved the puzzle.
    QCOMPARE(puzzle.slider()->value(), 240);
    // Closed by its frame, it keeps the value for the next opening.
    puzzle.close();
    puzzle.show();
    QCOMPARE(puzzle.slider()->value(), 240);
}

void AccountWindowsTest::codeBoxesMoveTheFocus()
{
    Verification dialog;
    dialog.show();
    // Focus belongs to the active window, so the focus checks below need this wait.
    QVERIFY(QTest::qWaitForWindowActive(&dialog));
    dialog.getLineEdit(0)->setFocus();
    QTest::keyClicks(dialog.getLineEdit(0), QStringLiteral("1"));
    // Sent to whichever box has the focus, not to a fixed one. Had the focus not moved on, the
    // digits would meet a box that is already full and the code would come out short.
    QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("2"));
    QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("3"));
    QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("4"));
    QCOMPARE(dialog.code(), QStringLiteral("1234"));
    // After the last digit the focus stays in box 3, as there is no box to move to.
    QCOMPARE(QApplication::focusWidget(), dialog.getLineEdit(3));
    // Deleting the digit of box 1 moves the focus on to box 2, not back.
    dialog.getLineEdit(1)->setFocus();
    // Box 1 still holds the 2 typed above, so there is a digit to delete.
    QTest::keyClick(dialog.getLineEdit(1), Qt::Key_Backspace);
    QCOMPARE(QApplication::focusWidget(), dialog.getLineEdit(2));
    // Letters are refused; a pasted code keeps its first character only.
    dialog.clearCode();
    // Clearing also brings the focus back to the first box, ready for a new code.
    QCOMPARE(QApplication::focusWidget(), dialog.getLineEdit(0));
    QTest::keyClicks(dialog.getLineEdit(0), QStringLiteral("a"));
    QCOMPARE(dialog.getLineEdit(0)->text(), QString());
    QApplication::clipboard()->setText(QStringLiteral("0427"));
    // Of "0427" only the 0 is kept; the other digits are not spread over the next boxes. The focus
    // still moves on, just as after typing.
    dialog.getLineEdit(0)->paste();
    QCOMPARE(dialog.getLineEdit(0)->text(), QStringLiteral("0"));
    QCOMPARE(QApplication::focusWidget(), dialog.getLineEdit(1));
    // One box of four is filled, which is not a complete code.
    QVERIFY(!dialog.codeComplete());
}

void AccountWindowsTest::countdown()
{
    Verification dialog;
    QSignalSpy send(&dialog, &Verification::startSendVerification);
    // The send-code button opens the puzzle; solving it asks for one code and starts one countdown.
    dialog.getPushButton(2)->click();
    QVERIFY(dialog.puzzle()->isVisible());
    // 240 lies within the accepted range of 235 to 246 at scale 1.0.
    ReleaseAt(dialog.puzzle()->slider(), 240);
    QCOMPARE(send.count(), 1);
    QVERIFY(dialog.countdownRunning());
    // The button keeps its idle text until the first tick, although the countdown is already
    // running.
    QCOMPARE(dialog.getPushButton(2)->text(), QStringLiteral("发送验证码"));
    // Called directly, so the test does not have to sit through a real minute.
    dialog.Tick();
    QCOMPARE(dialog.getPushButton(2)->text(), QStringLiteral("59s"));
    // During the countdown the button does nothing.
    dialog.getPushButton(2)->click();
    QVERIFY(!dialog.puzzle()->isVisible());
    // From 59, another 58 ticks lead to 1.
    for (int i = 0; i < 58; ++i)
        dialog.Tick();
    QCOMPARE(dialog.getPushButton(2)->text(), QStringLiteral("1s"));
    QVERIFY(dialog.countdownRunning());
    // The 60th tick, after 1 and 58, ends the countdown. The button goes from "1s" straight back
    // to its idle text and never shows "0s".
    dialog.Tick();
    QVERIFY(!dialog.countdownRunning());
    QCOMPARE(dialog.getPushButton(2)->text(), QStringLiteral("发送验证码"));
    // Still one: neither the click during the countdown nor its end asks for another code.
    QCOMPARE(send.count(), 1);

    // In English the idle text is "SMS"; the counts are the same.
    dialog.setEnglish(true);
    // Resets after the switch of language, so the text compared next was written in English mode.
    dialog.resetCountdown();
    QCOMPARE(dialog.getPushButton(2)->text(), QStringLiteral("SMS"));
}

void AccountWindowsTest::cancelStopsTheCountdown()
{
    Verification dialog;
    dialog.show();
    dialog.getPushButton(2)->click();
    ReleaseAt(dialog.puzzle()->slider(), 240);
    // One tick and one digit give the cancel button something to undo: the text reads "59s" and
    // the code is "5".
    dialog.Tick();
    dialog.getLineEdit(0)->setText(QStringLiteral("5"));
    dialog.getPushButton(1)->click();
    QVERIFY(!dialog.isVisible());
    QVERIFY(!dialog.countdownRunning());
    QCOMPARE(dialog.code(), QString());
    QCOMPARE(dialog.getPushButton(2)->text(), QStringLiteral("发送验证码"));
    // At once a new puzzle can be opened.
    dialog.show();
    // During a countdown this click would do nothing, so the open puzzle proves that the cancel
    // really ended it.
    dialog.getPushButton(2)->click();
    QVERIFY(dialog.puzzle()->isVisible());
}

void AccountWindowsTest::feedbackWindow()
{
    HelpUI help;
    QCOMPARE(help.getLabel(1)->text(), QStringLiteral("您有什么问题或意见想对我们说?"));
    QCOMPARE(help.getLabel(2)->text(), QStringLiteral("请详细描述您的建议或意见"));
    QCOMPARE(help.getPushButton(0)->text(), QStringLiteral("提 交 问 题"));
    // Gathered in the order of their numbers, because those numbers are what a feedback is stored
    // with: boxes 1 and 3 stand for "压缩与解压" and "加密与解密". A changed order would file feedback under
    // the wrong category.
    QStringList categories;
    for (int key = 0; key < 4; ++key)
        categories << help.getCheckBox(key)->text();
    QCOMPARE(categories, QStringList({"其他功能", "压缩与解压", "内容错误", "加密与解密"}));
    QCOMPARE(help.groupCaption()->text(), QStringLiteral("扫码入群获得更多资讯"));
    QCOMPARE(help.titleBar()->getLabel(1)->text(), QStringLiteral("意见与反馈-Varnix"));
    QCOMPARE(help.titleBar()->height(), 35);
    QVERIFY(help.getLabel(0)->text().contains(QLatin1String("https://")));
    // Pasted text loses its formatting, so only plain text gets into the feedback.
    QVERIFY(!help.getTextEdit(0)->acceptRichText());

    // Every hiding reports itself: closing and minimising from the title bar.
    QSignalSpy hidden(&help, &HelpUI::ishide);
    // Shown first, since only a visible window can be hidden and report it.
    help.show();
    help.titleBar()->getPushButton(1)->click();
    QCOMPARE(hidden.count(), 1);
    QVERIFY(!help.isVisible());
    // A change of the window's icon reaches the title bar's icon label.
    QPixmap red(16, 16);
    // A new pixmap has undefined contents until it is filled.
    red.fill(Qt::red);
    help.setWindowIcon(QIcon(red));
    // ReturnByValue picks the form of pixmap() that returns a copy and not a pointer.
    QVERIFY(!help.titleBar()->getLabel(0)->pixmap(Qt::ReturnByValue).isNull());
}

void AccountWindowsTest::queryWindow()
{
    QueryUi query;
    QCOMPARE(query.getTabWidget(0)->count(), 3);
    QCOMPARE(query.getTabWidget(0)->tabText(2), QStringLiteral("设备查询"));
    // The two record tabs mirror each other: for packed files this column names who decrypts, for
    // unpacked ones who encrypted.
    QCOMPARE(query.getTreeWidget(0)->headerItem()->text(3), QStringLiteral("解密用户"));
    QCOMPARE(query.getTreeWidget(1)->headerItem()->text(3), QStringLiteral("加密用户"));
    QCOMPARE(query.getTreeWidget(0)->columnWidth(0), 105);
    QCOMPARE(query.getTreeWidget(0)->columnWidth(2), 175);
    QCOMPARE(query.getTreeWidget(2)->columnWidth(0), 150);
    // The trees are numbered like the three tabs, 0 to 2; another number gives null.
    QVERIFY(!query.getTreeWidget(3));
    // The two characters are joined by a no-break space, so a search with an ordinary blank would
    // not find them.
    QVERIFY(query.getLabel(0)->text().contains(QStringLiteral("查\u00A0询")));

    // Before the identifier is known, "复制设备标识" copies "未计算".
    DeviceRows rows;
    // Only two fields are set. The others keep their defaults, which show up below as "user" and
    // "未计算", and the tab still gets all its six rows.
    rows.macDashForm = QStringLiteral("00-1A-2B-3C-4D-5E");
    rows.processorId = QStringLiteral("0000000D756E65476C65746E49656E69");
    query.FillDeviceRows(rows);
    QTreeWidget* devices = query.getTreeWidget(2);
    QCOMPARE(devices->topLevelItemCount(), 6);
    QCOMPARE(devices->topLevelItem(0)->text(0), QStringLiteral("当前用户ID:"));
    QCOMPARE(devices->topLevelItem(0)->text(1), QStringLiteral("user"));
    query.getPushButton(0)->click();
    // The clipboard is shared by the whole application and each copy replaces the last, so it is
    // compared after each click.
    QCOMPARE(QApplication::clipboard()->text(), rows.macDashForm);
    query.getPushButton(1)->click();
    QCOMPARE(QApplication::clipboard()->text(), QStringLiteral("未计算"));
    ShowAndScreenshot(&query, QStringLiteral("query-devices"));
}

void AccountWindowsTest::holderMakesEachWindowInItsStep()
{
    // Held by a pointer, so that the test can end the holder itself and look at the windows
    // afterwards.
    auto windows = std::make_unique<AccountWindows>();
    // Asks the getters anew at each call. The order is query, cancel, quit, verification, help,
    // login, and it is the order of the lists below.
    const auto made = [&windows]() {
        return QList<bool> {windows->query() != nullptr,     windows->cancelAccount() != nullptr,
                            windows->quitLogin() != nullptr, windows->verification() != nullptr,
                            windows->help() != nullptr,      windows->login() != nullptr};
    };
    // A getter called before its step gives null, so the steps must have run before anyone
    // connects to a window.
    QCOMPARE(made(), QList<bool>({false, false, false, false, false, false}));
    windows->CreateQueryWindow();
    QCOMPARE(made(), QList<bool>({true, false, false, false, false, false}));
    windows->CreateConfirmations();
    QCOMPARE(made(), QList<bool>({true, true, true, true, false, false}));
    windows->CreateFeedbackAndLogin();
    QCOMPARE(made(), QList<bool>({true, true, true, true, true, true}));
    // The login panel blocks the rest of the application while it is open; the feedback window
    // lets the user carry on.
    QCOMPARE(windows->login()->windowModality(), Qt::ApplicationModal);
    QCOMPARE(windows->help()->windowModality(), Qt::NonModal);

    // A step run again keeps the window made first (flows and connections hold it).
    QueryUi* query = windows->query();
    LoginBtnAction* login = windows->login();
    windows->CreateQueryWindow();
    windows->CreateFeedbackAndLogin();
    QCOMPARE(windows->query(), query);
    QCOMPARE(windows->login(), login);

    // The context receives the holder's own windows, not new ones, so it is of no use once the
    // holder is gone.
    AccountContext context;
    windows->FillContext(context);
    QCOMPARE(context.queryUi, windows->query());
    QCOMPARE(context.cancelAccountUi, windows->cancelAccount());
    QCOMPARE(context.quitLoginUi, windows->quitLogin());
    QCOMPARE(context.verificationUi, windows->verification());
    QCOMPARE(context.helpUi, windows->help());
    QCOMPARE(context.loginUi, windows->login());

    // The holder's end is the windows' end.
    const QList<QPointer<QWidget>> all {windows->query(),        windows->cancelAccount(), windows->quitLogin(),
                                        windows->verification(), windows->help(),          windows->login()};
    // A QPointer turns null when its object is destroyed, which is how the deletion can be seen
    // here; plain pointers would keep their old values.
    windows.reset();
    for (const QPointer<QWidget>& window : all)
        QVERIFY(window.isNull());
}

// Supplies a main that runs the tests under a QApplication, which widgets need. The moc file is
// included after it because the class with Q_OBJECT is defined in this source file and not in a
// header.
QTEST_MAIN(AccountWindowsTest)
#include "tst_account_windows.moc"
