/*
 * Tests the advanced settings window alone: its widgets and scaled sizes, the checks on its start
 * and end instants, and what remains after OK, Cancel or closing. Instants are set as offsets from
 * the current time, and warnings are read from a MessageRecorder instead of a dialog on screen.
 * Much rests on how a box is ticked: the start check follows every change of its box, while the
 * end check follows a click only. Tests therefore choose between setChecked() and click() on
 * purpose.
 */
#include "MessageRecorder.h"
#include "ScaleOverride.h"
#include "dialogs/CompressAdvancedUI.h"
#include "dialogs/TimeWindow.h"
#include "widgets/VersionTitle.h"

#include <QCheckBox>
#include <QDateEdit>
#include <QLabel>
#include <QLayout>
#include <QPushButton>
#include <QTest>
#include <QTimeEdit>

using varnix::test::MessageRecorder;
using varnix::test::ScaleOverride;

// The advanced settings window: its widgets, its two checks and what closing, OK and Cancel keep.
class TestCompressAdvancedUI : public QObject
{
    Q_OBJECT
private slots:
    void widgetsAndTexts();
    void sizes_data();
    void sizes();
    void startCheckAgainstTheEnd_data();
    void startCheckAgainstTheEnd();
    void endCheckOnClickOnly_data();
    void endCheckOnClickOnly();
    void cancelUnticksStartThenEnd();
    void okKeepsEverything();
    void closingRestoresTheOpeningValues();
    void instantDropsTheFraction();
};

namespace {

// Key 0 is the start and key 1 the end. Date and time live in separate fields, so both are set; an
// offset of some hours can also change the date.
void SetInstant(CompressAdvancedUI& window, int key, const QDateTime& when)
{
    window.getDateEdit(key)->setDate(when.date());
    window.getTimeEdit(key)->setTime(when.time());
}

} // namespace

void TestCompressAdvancedUI::widgetsAndTexts()
{
    CompressAdvancedUI window;
    QCOMPARE(window.titleBar()->getLabel(1)->text(), QStringLiteral("Varnix高级设置"));
    for (int key = 0; key <= 2; ++key) {
        QVERIFY(window.getDateEdit(key));
        QVERIFY(window.getLabel(key));
    }
    for (int key = 0; key <= 4; ++key)
        QVERIFY(window.getCheckBox(key));
    // A key without a widget gives null, also a negative one. The checks just past each last key
    // pin down where the numbering ends.
    QVERIFY(window.getTimeEdit(0) && window.getTimeEdit(1) && !window.getTimeEdit(2));
    QVERIFY(window.getPushButton(0) && window.getPushButton(1) && !window.getPushButton(2));
    QVERIFY(!window.getDateEdit(3) && !window.getLabel(3) && !window.getCheckBox(5) && !window.getDateEdit(-1));
    QCOMPARE(window.getLabel(0)->text(), QStringLiteral("开始时间"));
    QCOMPARE(window.getLabel(1)->text(), QStringLiteral("结束时间"));
    QCOMPARE(window.getCheckBox(0)->text(), QStringLiteral("启用"));
    QCOMPARE(window.getCheckBox(1)->text(), QStringLiteral("启用"));
    QCOMPARE(window.getCheckBox(3)->text(), QStringLiteral("只允许查看目录"));
    QCOMPARE(window.getPushButton(0)->text(), QStringLiteral("确定"));
    QCOMPARE(window.getPushButton(1)->text(), QStringLiteral("取消"));
    for (int key = 0; key <= 4; ++key)
        QVERIFY(!window.getCheckBox(key)->isChecked());
    QCOMPARE(window.getDateEdit(0)->date(), QDate::currentDate());
    QCOMPARE(window.getDateEdit(1)->date(), QDate::currentDate());
    QCOMPARE(window.getTimeEdit(0)->displayFormat(), QStringLiteral("HH:mm:ss"));
    QVERIFY(window.getDateEdit(0)->calendarPopup());
    // The destruction row and box 4 are never placed.
    QVERIFY(!window.getDateEdit(2)->parent() && !window.getLabel(2)->parent());
    QVERIFY(!window.getCheckBox(2)->parent() && !window.getCheckBox(4)->parent());
    QVERIFY(window.isAncestorOf(window.getCheckBox(3)) && window.isAncestorOf(window.getTimeEdit(1)));
    QCOMPARE(window.windowModality(), Qt::ApplicationModal);
    // The mask picks out the two flags of interest, because windowFlags() also holds the window
    // type and other bits.
    QCOMPARE(window.windowFlags() & (Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint),
             Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint);
    QVERIFY(window.getCheckBox(0)->styleSheet().startsWith(QStringLiteral("QCheckBox{color:#CCCCCC;}")));
    QCOMPARE(window.getCheckBox(0)->font().pointSize(), 13);
    QCOMPARE(window.getPushButton(0)->styleSheet(), QStringLiteral("border:1px solid #CCCCCC;border-radius:5px;"));
}

void TestCompressAdvancedUI::sizes_data()
{
    QTest::addColumn<double>("scale");
    QTest::addColumn<QSize>("window");
    QTest::addColumn<QSize>("date");
    QTest::addColumn<QSize>("time");
    QTest::addColumn<int>("rowWidth");
    QTest::addColumn<int>("leftMargin");
    QTest::addColumn<int>("rightMargin");
    QTest::newRow("96 dpi") << 1.0 << QSize(400, 260) << QSize(110, 25) << QSize(80, 25) << 400 << 20 << 20;
    // Scaled sizes are cut to whole pixels, not rounded up: 25 * 1.5 = 37.5 gives 37, while 110 *
    // 1.5 gives exactly 165.
    QTest::newRow("144 dpi") << 1.5 << QSize(600, 390) << QSize(165, 37) << QSize(120, 37) << 600 << 30 << 30;
}

void TestCompressAdvancedUI::sizes()
{
    QFETCH(double, scale);
    QFETCH(QSize, window);
    QFETCH(QSize, date);
    QFETCH(QSize, time);
    QFETCH(int, rowWidth);
    QFETCH(int, leftMargin);
    QFETCH(int, rightMargin);
    // Has to exist before the window is built, so that the window is laid out with this scale.
    ScaleOverride override(scale);
    CompressAdvancedUI ui;
    QCOMPARE(ui.size(), window);
    // Size, minimum and maximum are all equal, so the user cannot resize the window.
    QCOMPARE(ui.minimumSize(), window);
    QCOMPARE(ui.maximumSize(), window);
    // The date and time fields: their base sizes, wider where their values need it.
    QCOMPARE(ui.getDateEdit(0)->height(), date.height());
    QVERIFY(ui.getDateEdit(0)->width() >= date.width());
    QCOMPARE(ui.getTimeEdit(1)->height(), time.height());
    QVERIFY(ui.getTimeEdit(1)->width() >= time.width());
    QWidget* startRow = ui.getDateEdit(0)->parentWidget();
    QCOMPARE(startRow->maximumWidth(), rowWidth);
    const QMargins margins = startRow->layout()->contentsMargins();
    QCOMPARE(margins.left(), leftMargin);
    QCOMPARE(margins.right(), rightMargin);
    // The buttons keep their size at every scale.
    QCOMPARE(ui.getPushButton(1)->size(), QSize(80, 30));
    QCOMPARE(ui.getPushButton(1)->parentWidget()->maximumWidth(), 300);
}

void TestCompressAdvancedUI::startCheckAgainstTheEnd_data()
{
    QTest::addColumn<bool>("endTicked");
    QTest::addColumn<int>("startFromNow"); // seconds
    QTest::addColumn<int>("endFromNow");
    QTest::addColumn<int>("warnings");
    QTest::addColumn<bool>("startTicked");
    // Without an end there is nothing to check: even a start two hours ago is accepted. With the
    // end on, the start must lie between now and the end.
    QTest::newRow("end off, start in the past") << false << -7200 << 3600 << 0 << true;
    QTest::newRow("start between now and end") << true << 3600 << 7200 << 0 << true;
    // The untick after the warning runs the check again, which fails again.
    QTest::newRow("start passed") << true << -7200 << 7200 << 2 << false;
    QTest::newRow("start after end") << true << 7200 << 3600 << 2 << false;
}

// Trace of "start after end": the start is two hours ahead and the end one hour. The click ticks
// the box, the check warns and unticks it, and that change runs the check once more with the end
// still on. This gives two warnings and an unticked start, while the end box stays as it was.
void TestCompressAdvancedUI::startCheckAgainstTheEnd()
{
    QFETCH(bool, endTicked);
    QFETCH(int, startFromNow);
    QFETCH(int, endFromNow);
    QFETCH(int, warnings);
    QFETCH(bool, startTicked);
    MessageRecorder boxes;
    CompressAdvancedUI window;
    // Taken once, so both offsets count from the same moment. The offsets are whole hours, so the
    // time the test itself takes cannot tip a comparison.
    const QDateTime now = QDateTime::currentDateTime();
    SetInstant(window, 0, now.addSecs(startFromNow));
    SetInstant(window, 1, now.addSecs(endFromNow));
    window.getCheckBox(1)->setChecked(endTicked); // set by the program: no check runs
    QCOMPARE(boxes.count(), 0);
    window.getCheckBox(0)->click();
    QCOMPARE(boxes.count(), warnings);
    for (const varnix::MessageBoxRequest& box : boxes.boxes()) {
        QCOMPARE(box.title, QStringLiteral("warning"));
        QCOMPARE(box.text, QStringLiteral("开始时间设置无效!"));
    }
    QCOMPARE(window.getCheckBox(0)->isChecked(), startTicked);
    QCOMPARE(window.getCheckBox(1)->isChecked(), endTicked);
}

void TestCompressAdvancedUI::endCheckOnClickOnly_data()
{
    QTest::addColumn<bool>("startTicked");
    QTest::addColumn<int>("startFromNow");
    QTest::addColumn<int>("endFromNow");
    QTest::addColumn<QString>("warning");
    // With the start on, the end is compared with the start only, so a window wholly in the past
    // passes. With the start off, the end is compared with the current time. An empty text means
    // that the end is accepted.
    QTest::newRow("start on, window wholly in the past") << true << -7200 << -3600 << "";
    QTest::newRow("start on, end before start") << true << 7200 << 3600 << "结束时间不允许早于开始时间!";
    // The start offset plays no part in these two rows, as the start box is off.
    QTest::newRow("start off, end ahead") << false << 0 << 3600 << "";
    QTest::newRow("start off, end passed") << false << 0 << -3600 << "结束时间设置无效!";
}

void TestCompressAdvancedUI::endCheckOnClickOnly()
{
    QFETCH(bool, startTicked);
    QFETCH(int, startFromNow);
    QFETCH(int, endFromNow);
    QFETCH(QString, warning);
    MessageRecorder boxes;
    CompressAdvancedUI window;
    const QDateTime now = QDateTime::currentDateTime();
    SetInstant(window, 0, now.addSecs(startFromNow));
    SetInstant(window, 1, now.addSecs(endFromNow));
    // Ticking the start first, with the end off, is never checked.
    window.getCheckBox(0)->setChecked(startTicked);
    QCOMPARE(boxes.count(), 0);
    // Set by the program, the end box is not checked either.
    window.getCheckBox(1)->setChecked(true);
    window.getCheckBox(1)->setChecked(false);
    QCOMPARE(boxes.count(), 0);
    // The click is the first action that runs the end check. On a refusal there is one warning and
    // the box is unticked again; that change runs no second check, unlike with the start box.
    window.getCheckBox(1)->click();
    QCOMPARE(boxes.texts(), warning.isEmpty() ? QStringList {} : QStringList {warning});
    QCOMPARE(window.getCheckBox(1)->isChecked(), warning.isEmpty());
    // Unticking by a click runs no check.
    if (window.getCheckBox(1)->isChecked()) {
        window.getCheckBox(1)->click();
        QCOMPARE(boxes.count(), 0);
    }
}

void TestCompressAdvancedUI::cancelUnticksStartThenEnd()
{
    MessageRecorder boxes;
    CompressAdvancedUI window;
    const QDateTime now = QDateTime::currentDateTime();
    SetInstant(window, 0, now.addSecs(3600));
    SetInstant(window, 1, now.addSecs(7200));
    // The start is ticked while the end is off, and the end is ticked by the program, so neither
    // check runs and no warning is on record before Cancel.
    window.getCheckBox(0)->setChecked(true);
    window.getCheckBox(1)->setChecked(true);
    window.getCheckBox(3)->setChecked(true);
    QCOMPARE(boxes.count(), 0);
    // The start has passed meanwhile: unticking it runs its check while the end is still ticked.
    SetInstant(window, 0, now.addSecs(-60));
    window.show();
    // Cancel unticks the start first, while the end is on, which gives the one warning expected.
    // With the end unticked first there would be no warning at all. The start is already off when
    // its check fails, so the untick there changes nothing and the check does not repeat. Box 3 is
    // left alone.
    window.getPushButton(1)->click();
    QCOMPARE(boxes.texts(), QStringList {"开始时间设置无效!"});
    QVERIFY(!window.getCheckBox(0)->isChecked());
    QVERIFY(!window.getCheckBox(1)->isChecked());
    QVERIFY(window.getCheckBox(3)->isChecked());
    QVERIFY(!window.isVisible());
}

void TestCompressAdvancedUI::okKeepsEverything()
{
    MessageRecorder boxes;
    CompressAdvancedUI window;
    window.show();
    // Two days ahead passes the end check, which compares with the current time because the start
    // is off.
    const QDateTime later = QDateTime::currentDateTime().addDays(2);
    SetInstant(window, 1, later);
    window.getCheckBox(1)->click();
    window.getCheckBox(3)->click();
    window.getPushButton(0)->click();
    QVERIFY(!window.isVisible());
    QCOMPARE(boxes.count(), 0);
    QVERIFY(window.getCheckBox(1)->isChecked() && window.getCheckBox(3)->isChecked());
    QCOMPARE(window.getDateEdit(1)->date(), later.date());
}

void TestCompressAdvancedUI::closingRestoresTheOpeningValues()
{
    MessageRecorder boxes;
    CompressAdvancedUI window;
    const QDateTime now = QDateTime::currentDateTime();
    SetInstant(window, 0, now.addSecs(3600));
    SetInstant(window, 1, now.addSecs(7200));
    // Ticked before show(), so these two boxes belong to the opening values that closing must
    // bring back.
    window.getCheckBox(0)->setChecked(true);
    window.getCheckBox(1)->setChecked(true);
    window.show();
    // Read from the field, because two hours from now may already be the next day.
    const QDate openedEndDate = window.getDateEdit(1)->date();

    // Changes of this opening, then the title bar's close button.
    window.getCheckBox(3)->click();
    window.getCheckBox(1)->click(); // unticked: no check
    window.getDateEdit(1)->setDate(openedEndDate.addDays(30));
    QCOMPARE(boxes.count(), 0);
    // Closing by the title bar undoes all three changes: box 3 goes off, the end box on again and
    // the end date back by 30 days. The single recorded text shows that restoring the boxes raises
    // no warning from the checks.
    window.titleBar()->getPushButton(1)->click();

    QCOMPARE(boxes.texts(), QStringList {"当前页面设置将不会保存"});
    QVERIFY(!window.isVisible());
    QVERIFY(window.getCheckBox(0)->isChecked());
    QVERIFY(window.getCheckBox(1)->isChecked());
    QVERIFY(!window.getCheckBox(3)->isChecked());
    QCOMPARE(window.getDateEdit(1)->date(), openedEndDate);

    // A later opening starts from what OK kept then.
    window.show();
    window.getCheckBox(3)->click();
    window.getPushButton(0)->click();
    window.show();
    // Box 3 was on when the window opened this time, so closing restores it to on. If the values
    // of the first opening were still used, it would go off here.
    window.close();
    QVERIFY(window.getCheckBox(3)->isChecked());
}

void TestCompressAdvancedUI::instantDropsTheFraction()
{
    // The 999 milliseconds are cut off, not rounded: 03:04:05.999 stays 03:04:05. Now() drops them
    // too, so instants compare by whole seconds.
    const QDateTime instant = TimeWindow::Instant(QDate(2030, 1, 2), QTime(3, 4, 5, 999));
    QCOMPARE(instant, QDateTime(QDate(2030, 1, 2), QTime(3, 4, 5)));
    // An hour after noon shows that the text uses the 24-hour clock: 13 stays 13.
    QCOMPARE(TimeWindow::Text(QDate(2030, 1, 2), QTime(13, 4, 5, 999)), QStringLiteral("2030-01-02 13:04:05"));
    QCOMPARE(TimeWindow::Now().time().msec(), 0);
}

QTEST_MAIN(TestCompressAdvancedUI)
#include "tst_compressadvancedui.moc"
