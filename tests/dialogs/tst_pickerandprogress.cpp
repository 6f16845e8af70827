/*
 * Tests the user picker, the progress window and the function that picks the progress text for an
 * operation and a login caption. The widget and size tests read properties of a newly built
 * window, the size tests under a ScaleOverride created before it. The two picker behaviour tests
 * show the window, send it input and count its signals with QSignalSpy. The status text test needs
 * no window: it passes table rows straight to ProgressStatusText.
 */
#include "ScaleOverride.h"
#include "dialogs/ProgressDialog.h"
#include "dialogs/SelectUsers.h"
#include "widgets/VersionTitle.h"

#include <QHeaderView>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QTreeWidget>

using varnix::test::ScaleOverride;

// There are no init or cleanup slots: a test that needs a window builds its own on the stack, so
// rows, values and spies do not pass from one test to the next.
class TestPickerAndProgress : public QObject
{
    Q_OBJECT
private slots:
    void pickerWidgets();
    void pickerSizes_data();
    void pickerSizes();
    void pressOnPickerSurfaceOnly();
    void pickerCloseReportsOnceAfterHiding();
    void progressWidgets();
    void progressSizes_data();
    void progressSizes();
    void statusText_data();
    void statusText();
};

void TestPickerAndProgress::pickerWidgets()
{
    SelectUsers picker;
    QVERIFY(picker.getLineEdit(0) && picker.getTreeWidget(0) && picker.getLabel(0) && picker.getPushButton(0));
    QVERIFY(!picker.getLineEdit(1));
    QVERIFY(!picker.getTreeWidget(1));
    QVERIFY(!picker.getLabel(1));
    QVERIFY(!picker.getPushButton(1));
    QVERIFY(picker.m_titleBar);
    QCOMPARE(picker.m_titleBar->getLabel(1)->text(), QStringLiteral("添加用户"));
    QCOMPARE(picker.getLabel(0)->text(), QStringLiteral("用户名/ID"));
    QCOMPARE(picker.getLabel(0)->font().pointSize(), 12);
    QCOMPARE(picker.getLineEdit(0)->font().pointSize(), 14);
    // The button carries an icon and no text, so both halves are checked: with neither, nothing
    // would tell the user what it is for.
    QVERIFY(picker.getPushButton(0)->text().isEmpty());
    QVERIFY(!picker.getPushButton(0)->icon().isNull());
    QTreeWidget* tree = picker.getTreeWidget(0);
    QCOMPARE(tree->columnCount(), 3);
    QCOMPARE(tree->headerItem()->text(0), QStringLiteral("用户名"));
    QCOMPARE(tree->headerItem()->text(1), QStringLiteral("ID"));
    QCOMPARE(tree->headerItem()->text(2), QStringLiteral("备注"));
    QCOMPARE(picker.windowFlags() & (Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint),
             Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint);
    // The hint and the search button sit inside the search edit.
    QCOMPARE(picker.getLabel(0)->parentWidget(), picker.getLineEdit(0));
    QCOMPARE(picker.getPushButton(0)->parentWidget(), picker.getLineEdit(0));
    QVERIFY(picker.isAncestorOf(tree));
}

void TestPickerAndProgress::pickerSizes_data()
{
    QTest::addColumn<double>("scale");
    QTest::addColumn<QSize>("window");
    QTest::addColumn<QSize>("edit");
    QTest::addColumn<int>("button");
    QTest::addColumn<QSize>("hint");
    QTest::addColumn<QSize>("tree");
    QTest::addColumn<int>("bottomMargin");
    QTest::addColumn<int>("editLeftMargin");
    // The three numbers go to UserTreeStyle in this order, and the last one is the height that the
    // style must contain.
    QTest::addColumn<QList<int>>("styleValues");
    // 30 % of the tree's width, cut to whole pixels: 350 * 0.3 = 105.
    QTest::addColumn<int>("column");
    QTest::newRow("96 dpi") << 1.0 << QSize(400, 300) << QSize(350, 30) << 30 << QSize(100, 25) << QSize(350, 200) << 25
                            << 20 << QList<int> {15, 15, 30} << 105;
    // Each size is cut on its own: 350 * 1.25 = 437.5 gives 437 and 15 * 1.25 = 18.75 gives 18.
    // The column comes to 437 * 0.3 = 131.1, so 131.
    QTest::newRow("120 dpi") << 1.25 << QSize(500, 375) << QSize(437, 37) << 37 << QSize(125, 31) << QSize(437, 250)
                             << 31 << 25 << QList<int> {18, 18, 37} << 131;
    // Halves are cut too: 25 * 1.5 = 37.5 gives 37, and the column is 525 * 0.3 = 157.5, so 157.
    QTest::newRow("144 dpi") << 1.5 << QSize(600, 450) << QSize(525, 45) << 45 << QSize(150, 37) << QSize(525, 300)
                             << 37 << 30 << QList<int> {22, 22, 45} << 157;
}

void TestPickerAndProgress::pickerSizes()
{
    QFETCH(double, scale);
    ScaleOverride override(scale);
    SelectUsers picker;
    // QTEST compares with the named column of the current row, so that column needs no QFETCH.
    QTEST(picker.maximumSize(), "window");
    QTEST(picker.getLineEdit(0)->maximumSize(), "edit");
    QFETCH(int, button);
    QCOMPARE(picker.getPushButton(0)->maximumSize(), QSize(button, button));
    QTEST(picker.getLabel(0)->maximumSize(), "hint");
    QTEST(picker.getTreeWidget(0)->maximumSize(), "tree");
    QFETCH(int, bottomMargin);
    QCOMPARE(picker.layout()->contentsMargins(), QMargins(0, 0, 0, bottomMargin));
    QFETCH(int, editLeftMargin);
    QCOMPARE(picker.getLineEdit(0)->layout()->contentsMargins(), QMargins(editLeftMargin, 0, 0, 0));
    QFETCH(QList<int>, styleValues);
    // This proves that the scaled numbers reached the style, not how the style is worded, because
    // the expected text is built by UserTreeStyle as well. The next check ties the third number to
    // a height.
    QCOMPARE(picker.getTreeWidget(0)->styleSheet(), UserTreeStyle(styleValues[0], styleValues[1], styleValues[2]));
    QVERIFY(picker.getTreeWidget(0)->styleSheet().contains(QStringLiteral("height:%1px;").arg(styleValues[2])));
    // Every column is set to 30 % of the tree's width; the header stretches the last one over the rest.
    QFETCH(int, column);
    QTreeWidget* tree = picker.getTreeWidget(0);
    QCOMPARE(tree->columnWidth(0), column);
    QCOMPARE(tree->columnWidth(1), column);
    // Only a lower bound holds here: at scale 1 the first two columns take 210 of the 350 pixels,
    // and the stretched last one gets more than its 105.
    QVERIFY(tree->columnWidth(2) >= column);
    // Point sizes do not follow the scale.
    QCOMPARE(picker.getLabel(0)->font().pointSize(), 12);
    QCOMPARE(picker.getTreeWidget(0)->font().pointSize(), 14);
}

void TestPickerAndProgress::pressOnPickerSurfaceOnly()
{
    SelectUsers picker;
    picker.show();
    QVERIFY(QTest::qWaitForWindowExposed(&picker));
    QSignalSpy clicked(&picker, &SelectUsers::ClickedTheUi);
    // Below the tree lies the window's own bottom margin.
    QTest::mousePress(&picker, Qt::LeftButton, Qt::NoModifier, QPoint(picker.width() / 2, picker.height() - 5));
    // The press was 5 pixels above the bottom edge. At scale 1 that is y = 295 in a window 300
    // high, inside the 25-pixel margin that begins at 275.
    QCOMPARE(clicked.count(), 1);
    // Qt hands a mouse press that a widget ignores on to its parent, so a press on a child could
    // still reach the window and be reported.
    QTest::mousePress(picker.getLineEdit(0), Qt::LeftButton, Qt::NoModifier, QPoint(200, 10));
    // A tree receives its mouse events through its viewport, so the press goes there and not to
    // the tree itself.
    QTest::mousePress(picker.getTreeWidget(0)->viewport(), Qt::LeftButton, Qt::NoModifier, QPoint(50, 50));
    // The spy was not cleared, so a count still at 1 means that neither press added a signal.
    QCOMPARE(clicked.count(), 1);
}

void TestPickerAndProgress::pickerCloseReportsOnceAfterHiding()
{
    SelectUsers picker;
    picker.show();
    QVERIFY(QTest::qWaitForWindowExposed(&picker));
    // An item constructed with the tree as parent is appended to it and owned by it, so the test
    // does not delete it.
    auto* row = new QTreeWidgetItem(picker.getTreeWidget(0), {QStringLiteral("张三"), QStringLiteral("1001")});
    Q_UNUSED(row);
    // Starts as false, so the later check also fails when the signal never comes.
    bool hiddenWhenReported = false;
    QSignalSpy closed(&picker, &SelectUsers::sendcloseuserselect);
    // The spy only counts. This lambda runs during the emission itself and so catches whether the
    // window was already hidden at that moment.
    connect(&picker, &SelectUsers::sendcloseuserselect, [&] { hiddenWhenReported = !picker.isVisible(); });
    picker.m_titleBar->getPushButton(1)->click();
    QCOMPARE(closed.count(), 1);
    QVERIFY(hiddenWhenReported);
    // Closing only hides: the rows stay.
    QCOMPARE(picker.getTreeWidget(0)->topLevelItemCount(), 1);
}

void TestPickerAndProgress::progressWidgets()
{
    ProgressDialog window;
    QVERIFY(window.isWindow());
    QVERIFY(!window.isVisible());
    QVERIFY(!window.windowFlags().testFlag(Qt::FramelessWindowHint));
    QCOMPARE(window.windowTitle(), QStringLiteral("Varnix"));
    QVERIFY(window.getLabel(0) && window.getLabel(1));
    QVERIFY(!window.getLabel(2));
    QVERIFY(window.getProgressBar(0));
    QVERIFY(!window.getProgressBar(1));
    QCOMPARE(window.getLabel(1)->text(), QStringLiteral("任务执行中..."));
    QProgressBar* bar = window.getProgressBar(0);
    QCOMPARE(bar->minimum(), 0);
    QCOMPARE(bar->maximum(), 100);
    // The highest value is set first and a lower one after it, which shows that the bar can also
    // go back.
    window.setValue(100);
    QCOMPARE(bar->value(), 100);
    window.setValue(37);
    QCOMPARE(bar->value(), 37);
}

void TestPickerAndProgress::progressSizes_data()
{
    QTest::addColumn<double>("scale");
    QTest::addColumn<QSize>("window");
    QTest::addColumn<int>("picture");
    QTest::addColumn<QSize>("bar");
    QTest::newRow("96 dpi") << 1.0 << QSize(300, 140) << 35 << QSize(260, 20);
    // The picture's side is cut like the other sizes: 35 * 1.25 = 43.75 gives 43.
    QTest::newRow("120 dpi") << 1.25 << QSize(375, 175) << 43 << QSize(325, 25);
    QTest::newRow("144 dpi") << 1.5 << QSize(450, 210) << 52 << QSize(390, 30);
}

void TestPickerAndProgress::progressSizes()
{
    QFETCH(double, scale);
    ScaleOverride override(scale);
    ProgressDialog window;
    QTEST(window.maximumSize(), "window");
    QCOMPARE(window.minimumSize(), window.maximumSize());
    QFETCH(int, picture);
    // A label without a picture would give a size of 0 x 0, so this fails for a missing picture as
    // well as for a wrong size.
    QCOMPARE(window.getLabel(0)->pixmap(Qt::ReturnByValue).size(), QSize(picture, picture));
    QTEST(window.getProgressBar(0)->maximumSize(), "bar");
}

void TestPickerAndProgress::statusText_data()
{
    QTest::addColumn<int>("operation");
    QTest::addColumn<QString>("loginText");
    QTest::addColumn<QString>("expected");
    const QString packOut = QStringLiteral("文件正在压缩...(当前为未登录状态,文件不会被追踪)");
    const QString packIn = QStringLiteral("文件正在压缩...(当前为已登录状态,文件将被追踪)");
    const QString unpackOut = QStringLiteral("文件正在解压...(当前为未登录状态,文件不会被追踪)");
    const QString unpackIn = QStringLiteral("文件正在解压...(当前为已登录状态,文件将被追踪)");
    // QTest turns a plain literal into a QString for a QString column, reading it as UTF-8, so the
    // Chinese captions arrive intact.
    QTest::newRow("pack, logged out") << 1 << "登录" << packOut;
    QTest::newRow("pack, logged out in English") << 1 << "Login" << packOut;
    QTest::newRow("pack, logged in") << 1 << "张三" << packIn;
    // The login state is read from the caption by exact comparison: only "登录" and "Login" count as
    // logged out here, while "login" and even an empty caption count as logged in.
    QTest::newRow("pack, other case counts as logged in") << 1 << "login" << packIn;
    QTest::newRow("pack, empty button") << 1 << "" << packIn;
    QTest::newRow("unpack, logged out") << 2 << "登录" << unpackOut;
    QTest::newRow("unpack, logged out in English") << 2 << "Login" << unpackOut;
    QTest::newRow("unpack, logged in") << 2 << "alice" << unpackIn;
    // For the operations 3, 4 and 0 the text is empty, whatever the caption says.
    QTest::newRow("add") << 3 << "登录" << QString();
    QTest::newRow("delete") << 4 << "alice" << QString();
    QTest::newRow("unknown") << 0 << "登录" << QString();
}

void TestPickerAndProgress::statusText()
{
    QFETCH(int, operation);
    QFETCH(QString, loginText);
    QTEST(ProgressStatusText(operation, loginText), "expected");
}

QTEST_MAIN(TestPickerAndProgress)
#include "tst_pickerandprogress.moc"
