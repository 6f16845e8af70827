/*
 * Checks the main window's title bar and the smaller bar of secondary windows: their widgets,
 * their sizes at three scale factors, and what presses and button clicks do to the window. A test
 * builds its bar afresh, mostly through one of two small fixtures, and reaches the bar's labels
 * and buttons by integer key. Slots whose names end in _data fill a table, and the slot of the
 * same name then runs once per row. Scale overrides and move recorders have to exist before the
 * bar they act on is built or pressed. Window state changes arrive through the event loop, so most
 * checks on them wait with a time limit.
 */
#include "ScaleOverride.h"
#include "mainwindow/MainFrame.h"
#include "widgets/FramelessMove.h"
#include "widgets/TitleBar.h"
#include "widgets/VersionTitle.h"
#include "widgets/WindowStyle.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QVBoxLayout>

using varnix::test::ScaleOverride;

namespace {

// A window with its icon and the main window's title bar, built by the main window's frame.
struct TitleBarWindow
{
    // Declared before frame because members are constructed in this order and destroyed in
    // reverse: the frame receives a finished window and is gone before the window is.
    QWidget window;
    MainFrame frame {&window};
    TitleBar* bar = nullptr;
    TitleBarWindow()
    {
        // Set before the bar is built, so that mainBarFollowsWindowIcon can tell whether a new bar
        // picks up an icon that is already there.
        window.setWindowIcon(QIcon(QStringLiteral(":/Logo.ico")));
        frame.buildTitleBar();
        bar = frame.titleBar();
        // The stretch takes the height below the bar, as the fixture adds no other content to the
        // layout.
        frame.mainLayout()->addStretch();
        // Smaller than the offscreen screen, so maximising changes the size.
        window.resize(640, 400);
    }
};

// A secondary window with a VersionTitle at the top of its layout.
struct SecondaryWindow
{
    // Owns the bar: adding it to this window's layout makes the window its parent, so the raw
    // pointer below needs no delete.
    QWidget window;
    VersionTitle* bar;
    SecondaryWindow()
    {
        // Done before the window is first shown, because changing the flags of a visible widget
        // hides it.
        window.setWindowFlags(Qt::FramelessWindowHint);
        bar = new VersionTitle;
        auto* layout = new QVBoxLayout(&window);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->addWidget(bar);
        layout->addStretch();
        window.resize(400, 300);
    }
};

// Delivers one mouse event straight to the target and returns when it has been handled, without
// the window system. The pressed button is also given as the button state, as in a real press.
// Pass another type to send a double click in the same way.
void SendPress(QWidget* target, Qt::MouseButton button, QEvent::Type type = QEvent::MouseButtonPress)
{
    QMouseEvent event(type, QPointF(3, 3), target->mapToGlobal(QPoint(3, 3)), button, button, Qt::NoModifier);
    event.accept();
    QCoreApplication::sendEvent(target, &event);
}

// Reads the width a spacer asks for, which is known even when the window was never shown. The
// index must hold a spacer: for a widget's item spacerItem() is null, and so is itemAt() beyond
// the end.
int SpacingAt(QLayout* layout, int index)
{
    return layout->itemAt(index)->spacerItem()->sizeHint().width();
}

} // namespace

// Qt Test runs the private slots as test functions. A slot with a _data partner gets its rows from
// it, and QFETCH and QTEST look the values up by column name, so the names must match in both.
class TestTitleBars : public QObject
{
    Q_OBJECT
private slots:
    void mainBarWidgets();
    void mainBarSizes_data();
    void mainBarSizes();
    void maximiseAndRestoreFollowState();
    void doubleClickTogglesWithAnyButton_data();
    void doubleClickTogglesWithAnyButton();
    void pressMovesAndLeftPressEmitsClicked_data();
    void pressMovesAndLeftPressEmitsClicked();
    void mainBarMinimiseAndClose();
    void mainBarFollowsWindowIcon();
    void versionTitleWidgets();
    void versionTitleSizes_data();
    void versionTitleSizes();
    void versionCloseClosesOnlyItsWindow();
    void versionPressMovesWithoutPassingOn();
};

// Fixes the key of each widget, which the other tests and the owning windows rely on. Buttons: 0
// login, 1 settings, 2 help, 3 minimise, 4 maximise, 5 close. Labels: 0 icon, 1 title.
void TestTitleBars::mainBarWidgets()
{
    TitleBarWindow frame;
    TitleBar* bar = frame.bar;
    for (int key = 0; key <= 5; ++key)
        QVERIFY(bar->getPushButton(key));
    // Keys just outside either end of the range give null, not a neighbouring button.
    QVERIFY(!bar->getPushButton(6));
    QVERIFY(!bar->getPushButton(-1));
    QVERIFY(bar->getLabel(0) && bar->getLabel(1));
    QVERIFY(!bar->getLabel(2));

    QCOMPARE(bar->getLabel(1)->text(), QStringLiteral("Varnix-文件管控专家"));
    QCOMPARE(bar->getLabel(1)->objectName(), QStringLiteral("whiteLabel"));
    QCOMPARE(bar->getPushButton(0)->text(), QStringLiteral("登录"));
    QCOMPARE(bar->getPushButton(1)->text(), QStringLiteral("设置"));
    QCOMPARE(bar->getPushButton(3)->toolTip(), QStringLiteral("最小化"));
    // The window is never shown here, so this is the text from before the first state update.
    // After that the tooltip names one action only, as maximiseAndRestoreFollowState checks.
    QCOMPARE(bar->getPushButton(4)->toolTip(), QStringLiteral("最大化/还原"));
    QCOMPARE(bar->getPushButton(5)->toolTip(), QStringLiteral("关闭"));
    QCOMPARE(bar->getPushButton(3)->objectName(), QStringLiteral("minimizeButton"));
    QCOMPARE(bar->getPushButton(4)->objectName(), QStringLiteral("maximizeButton"));
    QCOMPARE(bar->getPushButton(5)->objectName(), QStringLiteral("closeButton"));
    // Starts at 2 because buttons 0 and 1 carry text instead. The key goes into the failure
    // message, since the loop would otherwise not say which button lacks its icon.
    for (int key = 2; key <= 5; ++key)
        QVERIFY2(!bar->getPushButton(key)->icon().isNull(), qPrintable(QString::number(key)));
    for (int key = 3; key <= 5; ++key)
        QCOMPARE(bar->getPushButton(key)->focusPolicy(), Qt::NoFocus);
    // The layout order: icon, space, title, login, settings, help, space, minimise, maximise, close.
    auto* layout = qobject_cast<QHBoxLayout*>(bar->layout());
    // Two labels, six buttons and two spacers. The spacers sit at 1 and 6, where mainBarSizes
    // reads their widths, so inserting a widget shifts both tests.
    QCOMPARE(layout->count(), 10);
    QCOMPARE(layout->itemAt(0)->widget(), bar->getLabel(0));
    QCOMPARE(layout->itemAt(2)->widget(), bar->getLabel(1));
    QCOMPARE(layout->itemAt(3)->widget(), bar->getPushButton(0));
    QCOMPARE(layout->itemAt(5)->widget(), bar->getPushButton(2));
    QCOMPARE(layout->itemAt(7)->widget(), bar->getPushButton(3));
    QCOMPARE(layout->itemAt(9)->widget(), bar->getPushButton(5));
    QCOMPARE(layout->spacing(), 0);
}

// The rows follow from the 96 dpi values times the scale, cut down to whole pixels and not
// rounded. At 1.25 the height is 30 * 1.25 = 37.5, giving 37, and the help icon is 33.75 by 27.5,
// giving 33 by 27. At 1.5 the close icon is 13 * 1.5 = 19.5, giving 19.
void TestTitleBars::mainBarSizes_data()
{
    QTest::addColumn<double>("scale");
    QTest::addColumn<int>("height");
    QTest::addColumn<int>("icon");
    QTest::addColumn<int>("textButtonHeight");
    QTest::addColumn<QSize>("helpIcon");
    QTest::addColumn<QSize>("minimizeIcon");
    QTest::addColumn<int>("closeIcon");
    QTest::addColumn<int>("margin");
    QTest::addColumn<int>("space");
    QTest::addColumn<int>("fontPixels");
    QTest::newRow("96 dpi") << 1.0 << 30 << 20 << 28 << QSize(27, 22) << QSize(15, 14) << 13 << 10 << 5 << 14;
    QTest::newRow("120 dpi") << 1.25 << 37 << 25 << 35 << QSize(33, 27) << QSize(18, 17) << 16 << 12 << 6 << 17;
    QTest::newRow("144 dpi") << 1.5 << 45 << 30 << 42 << QSize(40, 33) << QSize(22, 21) << 19 << 15 << 7 << 21;
}

void TestTitleBars::mainBarSizes()
{
    QFETCH(double, scale);
    // In force before the bar is built, and declared first so that it also outlives the window.
    ScaleOverride override(scale);
    TitleBarWindow frame;
    TitleBar* bar = frame.bar;
    // Equal limits mean a fixed height, so comparing one of them with the table is enough.
    QCOMPARE(bar->minimumHeight(), bar->maximumHeight());
    QTEST(bar->maximumHeight(), "height");
    QTEST(bar->getLabel(0)->maximumWidth(), "icon");
    QTEST(bar->getLabel(0)->maximumHeight(), "icon");
    QTEST(bar->getPushButton(0)->maximumHeight(), "textButtonHeight");
    QTEST(bar->getPushButton(1)->maximumHeight(), "textButtonHeight");
    QTEST(bar->getPushButton(2)->iconSize(), "helpIcon");
    QTEST(bar->getPushButton(3)->iconSize(), "minimizeIcon");
    // Fetched by hand because the table holds one number for a square icon, while QTEST compares a
    // value directly with its column.
    QFETCH(int, closeIcon);
    QCOMPARE(bar->getPushButton(4)->iconSize(), QSize(closeIcon, closeIcon));
    QCOMPARE(bar->getPushButton(5)->iconSize(), QSize(closeIcon, closeIcon));
    QFETCH(int, margin);
    QCOMPARE(bar->layout()->contentsMargins(), QMargins(margin, 0, margin, 0));
    QTEST(SpacingAt(bar->layout(), 1), "space");
    QTEST(SpacingAt(bar->layout(), 6), "space");
    QFETCH(int, fontPixels);
    // Compared as a whole string, so even a changed blank in the style fails. At 1.25 the text is
    // "font-size: 17px; color: #CCCCCC;".
    const QString style = QStringLiteral("font-size: %1px; color: #CCCCCC;").arg(fontPixels);
    QCOMPARE(bar->getLabel(1)->styleSheet(), style);
    QCOMPARE(bar->getPushButton(0)->styleSheet(), style);
}

// Follows the maximise button through normal, maximised and normal again. Its tooltip and its
// maximizeProperty name the action the next click takes, not the present state: "maximize" while
// normal, "restore" while maximised.
void TestTitleBars::maximiseAndRestoreFollowState()
{
    TitleBarWindow frame;
    QPushButton* maximize = frame.bar->getPushButton(4);
    // The spies are attached before the window is shown, or the restore signal from the first
    // resize would be missed.
    QSignalSpy maxSpy(frame.bar, &TitleBar::max);
    QSignalSpy restoreSpy(frame.bar, &TitleBar::restore);
    QSignalSpy sizeSpy(frame.bar, &TitleBar::sendMaxMin);
    QSignalSpy backgroundSpy(frame.bar, &TitleBar::changebk);
    frame.window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&frame.window));
    // The first resize, when the window is shown, reports the normal state.
    QTRY_VERIFY_WITH_TIMEOUT(restoreSpy.count() >= 1, 30000);
    QCOMPARE(maximize->toolTip(), QStringLiteral("最大化"));
    QCOMPARE(maximize->property("maximizeProperty").toString(), QStringLiteral("maximize"));

    maximize->click();
    QTRY_VERIFY_WITH_TIMEOUT(frame.window.isMaximized(), 30000);
    QTRY_VERIFY_WITH_TIMEOUT(maxSpy.count() >= 1, 30000);
    QCOMPARE(maximize->toolTip(), QStringLiteral("还原"));
    QCOMPARE(maximize->property("maximizeProperty").toString(), QStringLiteral("restore"));

    // A restore signal has already come from showing the window, so waiting for a count of at
    // least 1 would succeed at once. Only a count above this one proves that the second click was
    // reported.
    const int restoresBefore = restoreSpy.count();
    maximize->click();
    QTRY_VERIFY_WITH_TIMEOUT(!frame.window.isMaximized(), 30000);
    QTRY_VERIFY_WITH_TIMEOUT(restoreSpy.count() > restoresBefore, 30000);
    QCOMPARE(maximize->toolTip(), QStringLiteral("最大化"));
    QCOMPARE(maximize->property("maximizeProperty").toString(), QStringLiteral("maximize"));
    // sendMaxMin and changebk come with every state update, max and restore one each.
    QCOMPARE(sizeSpy.count(), maxSpy.count() + restoreSpy.count());
    QCOMPARE(backgroundSpy.count(), sizeSpy.count());
}

void TestTitleBars::doubleClickTogglesWithAnyButton_data()
{
    QTest::addColumn<int>("buttonValue");
    QTest::newRow("left") << int(Qt::LeftButton);
    QTest::newRow("right") << int(Qt::RightButton);
    QTest::newRow("middle") << int(Qt::MiddleButton);
}

// Sends the same double click twice: the first maximises, the second restores. The wait between
// them matters, since the second can only restore a window that has already become maximised.
void TestTitleBars::doubleClickTogglesWithAnyButton()
{
    QFETCH(int, buttonValue);
    const auto button = static_cast<Qt::MouseButton>(buttonValue);
    TitleBarWindow frame;
    frame.window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&frame.window));
    // Only the double click event is sent, with no press before it, so the toggle has to come from
    // that event alone.
    SendPress(frame.bar, button, QEvent::MouseButtonDblClick);
    QTRY_VERIFY_WITH_TIMEOUT(frame.window.isMaximized(), 30000);
    SendPress(frame.bar, button, QEvent::MouseButtonDblClick);
    QTRY_VERIFY_WITH_TIMEOUT(!frame.window.isMaximized(), 30000);
}

// Separates the two effects of a press. A right press moves the window but emits no clicked, and a
// left press whose capture is not released emits clicked but starts no move.
void TestTitleBars::pressMovesAndLeftPressEmitsClicked_data()
{
    QTest::addColumn<int>("buttonValue");
    QTest::addColumn<bool>("captureReleased");
    QTest::addColumn<int>("clicks");
    QTest::addColumn<int>("moves");
    QTest::newRow("left") << int(Qt::LeftButton) << true << 1 << 1;
    QTest::newRow("right") << int(Qt::RightButton) << true << 0 << 1;
    QTest::newRow("left, capture kept") << int(Qt::LeftButton) << false << 1 << 0;
}

void TestTitleBars::pressMovesAndLeftPressEmitsClicked()
{
    QFETCH(int, buttonValue);
    const auto button = static_cast<Qt::MouseButton>(buttonValue);
    QFETCH(bool, captureReleased);
    // Never handed to the bar, yet the bar's moves end up in it, so it must be alive before the
    // press. Its releaseResult stands for whether the mouse capture could be released.
    RecordingFramelessMove mover;
    mover.releaseResult = captureReleased;
    TitleBarWindow frame;
    frame.window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&frame.window));
    QSignalSpy clicked(frame.bar, &TitleBar::clicked);

    QMouseEvent event(QEvent::MouseButtonPress, QPointF(3, 3), frame.bar->mapToGlobal(QPoint(3, 3)), button, button,
                      Qt::NoModifier);
    // Starts out accepted, so that finding it unaccepted below shows that the press was passed on
    // and nobody kept it.
    event.accept();
    QCoreApplication::sendEvent(frame.bar, &event);
    QVERIFY(!event.isAccepted());
    QTEST(int(clicked.count()), "clicks");
    QTEST(int(mover.moved.size()), "moves");
    // The move must name the handle of the top-level window, not of the bar. That handle exists
    // because the window has been shown.
    if (!mover.moved.isEmpty())
        QCOMPARE(mover.moved.first(), frame.window.windowHandle());
}

void TestTitleBars::mainBarMinimiseAndClose()
{
    TitleBarWindow frame;
    frame.window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&frame.window));
    frame.bar->getPushButton(3)->click();
    QTRY_VERIFY_WITH_TIMEOUT(frame.window.isMinimized(), 30000);
    // Brought back to normal first, so that the close button is tried on a window that is on
    // screen.
    frame.window.showNormal();
    QTRY_VERIFY_WITH_TIMEOUT(frame.window.isVisible() && !frame.window.isMinimized(), 30000);
    // No wait follows, so the click must have hidden the window by the time it returns.
    frame.bar->getPushButton(5)->click();
    QVERIFY(!frame.window.isVisible());
}

void TestTitleBars::mainBarFollowsWindowIcon()
{
    TitleBarWindow frame;
    // The icon set before the bar was built shows at once.
    QVERIFY(!frame.bar->getLabel(0)->pixmap(Qt::ReturnByValue).isNull());
    QPixmap red(32, 32);
    red.fill(Qt::red);
    frame.window.setWindowIcon(QIcon(red));
    const QImage shown = frame.bar->getLabel(0)->pixmap(Qt::ReturnByValue).toImage();
    // The 32 by 32 source has to be scaled to exactly the label's size. The pixel is then taken
    // from the middle, away from any blending at the edges.
    QCOMPARE(shown.size(), frame.bar->getLabel(0)->size());
    QCOMPARE(shown.pixelColor(shown.width() / 2, shown.height() / 2), QColor(Qt::red));
}

// The keys differ from the main bar's: here button 0 minimises and 1 closes, where the main bar
// uses 3 and 5.
void TestTitleBars::versionTitleWidgets()
{
    SecondaryWindow window;
    VersionTitle* bar = window.bar;
    QCOMPARE(bar->parentWidget(), &window.window);
    QVERIFY(bar->getLabel(0) && bar->getLabel(1) && !bar->getLabel(2));
    QVERIFY(bar->getPushButton(0) && bar->getPushButton(1) && !bar->getPushButton(2));
    QCOMPARE(bar->getLabel(1)->text(), QStringLiteral("软件版本"));
    QCOMPARE(bar->getLabel(1)->objectName(), QStringLiteral("whiteLabel"));
    QCOMPARE(bar->getLabel(1)->styleSheet(), QStringLiteral("color:white;"));
    QCOMPARE(bar->getLabel(1)->font().pointSize(), 12);
    QVERIFY(!bar->getLabel(0)->pixmap(Qt::ReturnByValue).isNull());
    QCOMPARE(bar->getPushButton(0)->toolTip(), QStringLiteral("最小化"));
    QCOMPARE(bar->getPushButton(1)->toolTip(), QStringLiteral("关闭"));
    QCOMPARE(bar->getPushButton(0)->objectName(), QStringLiteral("minimizeButton"));
    QCOMPARE(bar->getPushButton(1)->objectName(), QStringLiteral("closeButton"));
    QCOMPARE(bar->palette().color(QPalette::Window), QColor(QStringLiteral("#878787")));
    // The owning window sets its own title through label 1.
    bar->getLabel(1)->setText(QStringLiteral("添加用户"));
    QCOMPARE(bar->getLabel(1)->text(), QStringLiteral("添加用户"));
}

// Same base sizes and same cutting down as for the main bar: the right margin is 10 * 1.25 = 12.5,
// giving 12, and the minimise icon is 18.75 by 17.5, giving 18 by 17.
void TestTitleBars::versionTitleSizes_data()
{
    QTest::addColumn<double>("scale");
    QTest::addColumn<int>("height");
    QTest::addColumn<int>("icon");
    QTest::addColumn<QSize>("minimizeIcon");
    QTest::addColumn<int>("closeIcon");
    QTest::addColumn<int>("rightMargin");
    QTest::newRow("96 dpi") << 1.0 << 30 << 20 << QSize(15, 14) << 13 << 10;
    QTest::newRow("120 dpi") << 1.25 << 37 << 25 << QSize(18, 17) << 16 << 12;
    QTest::newRow("144 dpi") << 1.5 << 45 << 30 << QSize(22, 21) << 19 << 15;
}

void TestTitleBars::versionTitleSizes()
{
    QFETCH(double, scale);
    ScaleOverride override(scale);
    // Built without a window and never shown, so its sizes must already be set when the
    // constructor returns.
    VersionTitle bar;
    QTEST(bar.maximumHeight(), "height");
    QCOMPARE(bar.minimumHeight(), bar.maximumHeight());
    QTEST(bar.getLabel(0)->maximumWidth(), "icon");
    QTEST(bar.getPushButton(0)->iconSize(), "minimizeIcon");
    QFETCH(int, closeIcon);
    QCOMPARE(bar.getPushButton(1)->iconSize(), QSize(closeIcon, closeIcon));
    // The left margin stays 10 at every scale.
    QFETCH(int, rightMargin);
    QCOMPARE(bar.layout()->contentsMargins(), QMargins(10, 0, rightMargin, 0));
}

// Closing hides the bar's own window first and then emits sendclosewindow once, while the main
// window stays visible. Minimising must not emit that signal.
void TestTitleBars::versionCloseClosesOnlyItsWindow()
{
    TitleBarWindow main;
    main.window.show();
    SecondaryWindow secondary;
    secondary.window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&secondary.window));

    bool hiddenWhenEmitted = false;
    QSignalSpy closed(secondary.bar, &VersionTitle::sendclosewindow);
    // Runs during the emission itself, so it records whether the window was already hidden then.
    // Checking after the click could not show the order.
    connect(secondary.bar, &VersionTitle::sendclosewindow, [&] { hiddenWhenEmitted = !secondary.window.isVisible(); });
    secondary.bar->getPushButton(1)->click();
    QCOMPARE(closed.count(), 1);
    QVERIFY(hiddenWhenEmitted);
    QVERIFY(main.window.isVisible());

    // The window is a plain member of the fixture and closing only hid it, so it can be shown
    // again for the minimise button.
    secondary.window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&secondary.window));
    secondary.bar->getPushButton(0)->click();
    QTRY_VERIFY_WITH_TIMEOUT(secondary.window.isMinimized(), 30000);
    QCOMPARE(closed.count(), 1);
    QVERIFY(!main.window.isMinimized());
}

// A right press is used because the move must not depend on the left button. One press has to give
// exactly one move, for the secondary window's own handle.
void TestTitleBars::versionPressMovesWithoutPassingOn()
{
    RecordingFramelessMove mover;
    SecondaryWindow window;
    window.window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window.window));
    SendPress(window.bar, Qt::RightButton);
    QCOMPARE(mover.moved.size(), 1);
    QCOMPARE(mover.moved.first(), window.window.windowHandle());
}

// Supplies the application object that widgets need. The moc file is included after it because the
// Q_OBJECT class is defined in this source file and not in a header.
QTEST_MAIN(TestTitleBars)
#include "tst_titlebars.moc"
