/*
 * Checks the tool bar, the status line and the settings menu one widget at a time, without
 * building the main window. Each test makes its own widgets, under a bare parent or with none, and
 * reads back texts, size limits, signals and positions. Scaled sizes are expected rounded down to
 * whole pixels. Widgets that take the UI scale by themselves are built under a ScaleOverride,
 * while the settings menu's helper functions are handed the scale as an argument. The last test
 * reads pictures from the resources and needs no widget.
 */
#include "ScaleOverride.h"
#include "mainwindow/SettingsMenuSlide.h"
#include "widgets/BottomDate.h"
#include "widgets/BtnActionBar.h"
#include "widgets/SettingSelect.h"

#include <QImageReader>
#include <QLabel>
#include <QListWidget>
#include <QMouseEvent>
#include <QProgressBar>
#include <QPropertyAnimation>
#include <QSignalSpy>
#include <QTest>
#include <QToolButton>

using varnix::test::ScaleOverride;

// Lets MenuLanguage be the type of a test data column, which addColumn and QFETCH need in the size
// table test. The macro has to stand at global scope, before those uses.
Q_DECLARE_METATYPE(MenuLanguage)

namespace {

// Delivers a press without a release, directly to the widget. sendEvent returns after the handler
// has run, so a signal spy can be read right away, and the target need not be shown.
void SendPress(QWidget* target, Qt::MouseButton button)
{
    // The button is passed twice: once as the one that caused the event, once as the set of
    // buttons held down at that moment.
    QMouseEvent event(QEvent::MouseButtonPress, QPointF(2, 2), target->mapToGlobal(QPoint(2, 2)), button, button,
                      Qt::NoModifier);
    QCoreApplication::sendEvent(target, &event);
}

} // namespace

// Qt Test runs the private slots in the order they are declared. A slot whose name ends in _data
// is not a test: it fills the table for the slot of the same name, which then runs once per row.
// The class has no fields, so no test depends on what an earlier one left behind.
class TestFrameBars : public QObject
{
    Q_OBJECT
private slots:
    void toolBarButtons();
    void toolBarSizes_data();
    void toolBarSizes();
    void leftPressOnBarsEmitsClicked_data();
    void leftPressOnBarsEmitsClicked();
    void statusLineAtStart();
    void statusLineSizes_data();
    void statusLineSizes();
    void settingsMenuAtStart();
    void settingsMenuClickEmits();
    void settingsMenuSizeTable_data();
    void settingsMenuSizeTable();
    void settingsMenuSizeApplied();
    void settingsMenuPosition_data();
    void settingsMenuPosition();
    void normalPositionIsTheFirstOne();
    void settingsButtonSlidesAndCloses_data();
    void settingsButtonSlidesAndCloses();
    void pictures_data();
    void pictures();
};

void TestFrameBars::toolBarButtons()
{
    // The parent is declared before its child, here and in the tests below. Locals are destroyed
    // in reverse order, so the child leaves its parent first; the other way round, the parent
    // would delete an object that lives on the stack.
    QWidget window;
    BtnActionBar bar(&window);
    const QMap<int, QString> texts = {
        {0, QStringLiteral("压缩/加密")}, {1, QStringLiteral("解压/解密")}, {2, QStringLiteral("删除")},
        {3, QStringLiteral("查询")},      {5, QStringLiteral("帮助")},
    };
    for (auto it = texts.begin(); it != texts.end(); ++it) {
        QToolButton* button = bar.getToolButton(it.key());
        QVERIFY2(button, qPrintable(it.value()));
        QCOMPARE(button->text(), it.value());
        QVERIFY(!button->icon().isNull());
        QCOMPARE(button->toolButtonStyle(), Qt::ToolButtonTextUnderIcon);
        QVERIFY(button->autoRaise());
        QCOMPARE(button->font().pointSize(), 11);
        QCOMPARE(button->styleSheet(), QStringLiteral("color: white;"));
    }
    // The keys have a gap: 4 has no button, and asking for it gives null, as does 6, past the last
    // key.
    QVERIFY(!bar.getToolButton(4));
    QVERIFY(!bar.getToolButton(6));
    QLabel* unused = bar.getLabel(0);
    QVERIFY(unused);
    QCOMPARE(unused->parentWidget(), &bar);
    // A child of a hidden window is never visible, so the check below says something only once the
    // window is shown: the label stays hidden although its bar appears.
    window.show();
    QVERIFY(!unused->isVisible());
    QVERIFY(!bar.getLabel(1));
}

// Expected sizes are the 96 dpi ones times the scale, with the fraction dropped: at 1.25 the side
// is 90 * 1.25 = 112.5, so 112, and at 1.5 the icon height is 45 * 1.5 = 67.5, so 67.
void TestFrameBars::toolBarSizes_data()
{
    QTest::addColumn<double>("scale");
    QTest::addColumn<int>("side");
    QTest::addColumn<QSize>("icon");
    QTest::addColumn<QSize>("panel");
    QTest::newRow("96 dpi") << 1.0 << 90 << QSize(90, 45) << QSize(600, 90);
    QTest::newRow("120 dpi") << 1.25 << 112 << QSize(112, 56) << QSize(750, 112);
    QTest::newRow("144 dpi") << 1.5 << 135 << QSize(135, 67) << QSize(900, 135);
}

void TestFrameBars::toolBarSizes()
{
    QFETCH(double, scale);
    QFETCH(int, side);
    // Has to be in force before the bar is built, since nothing later in the test makes the bar
    // measure itself again.
    ScaleOverride override(scale);
    BtnActionBar bar(nullptr);
    QCOMPARE(bar.maximumHeight(), side);
    for (int key : {0, 1, 2, 3, 5}) {
        QToolButton* button = bar.getToolButton(key);
        QCOMPARE(button->maximumSize(), QSize(side, side));
        QTEST(button->iconSize(), "icon");
        QTEST(button->parentWidget()->maximumSize(), "panel");
    }
}

void TestFrameBars::leftPressOnBarsEmitsClicked_data()
{
    QTest::addColumn<int>("buttonValue");
    QTest::addColumn<int>("clicks");
    QTest::newRow("left") << int(Qt::LeftButton) << 1;
    QTest::newRow("right") << int(Qt::RightButton) << 0;
}

void TestFrameBars::leftPressOnBarsEmitsClicked()
{
    QFETCH(int, buttonValue);
    const auto button = static_cast<Qt::MouseButton>(buttonValue);
    QWidget window;
    BtnActionBar tools(&window);
    BottomDate status(&window);
    QSignalSpy toolClicks(&tools, &BtnActionBar::clicked);
    QSignalSpy statusClicks(&status, &BottomDate::clicked);
    SendPress(&tools, button);
    SendPress(&status, button);
    // QTEST needs a value of exactly the column's type, hence the cast of the count to int.
    QTEST(int(toolClicks.count()), "clicks");
    QTEST(int(statusClicks.count()), "clicks");
}

void TestFrameBars::statusLineAtStart()
{
    QWidget window;
    BottomDate status(&window);
    // The position in this list is the label's key, so inserting a text shifts the keys of those
    // after it.
    const QStringList texts = {QStringLiteral("大小:"), QStringLiteral("0"),        QStringLiteral("KB"),
                               QStringLiteral("共"),    QStringLiteral("0"),        QStringLiteral("个文件和"),
                               QStringLiteral("0"),     QStringLiteral("个文件夹"), QString()};
    for (int key = 0; key < texts.size(); ++key) {
        QVERIFY(status.getLabel(key));
        QCOMPARE(status.getLabel(key)->text(), texts.at(key));
    }
    // Stops at 7: label 8 is the one statusLineSizes measures as a square icon.
    for (int key = 0; key <= 7; ++key)
        QCOMPARE(status.getLabel(key)->font().pointSize(), 10);
    QVERIFY(!status.getLabel(9));
    QProgressBar* progress = status.getProgressBar(0);
    QVERIFY(progress);
    QVERIFY(!status.getProgressBar(1));
    // 100 means that no operation runs.
    QCOMPARE(progress->value(), 100);
    QCOMPARE(progress->minimum(), 0);
    QCOMPARE(progress->maximum(), 100);
    QCOMPARE(status.palette().color(QPalette::Window), QColor(42, 42, 42));
}

// The style's font size is cut down to whole pixels too: 14 * 1.25 = 17.5 gives 17px, and the
// height 25 * 1.5 = 37.5 gives 37.
void TestFrameBars::statusLineSizes_data()
{
    QTest::addColumn<double>("scale");
    QTest::addColumn<int>("height");
    QTest::addColumn<int>("barWidth");
    QTest::addColumn<int>("icon");
    QTest::addColumn<QSize>("panel");
    QTest::addColumn<QString>("style");
    QTest::newRow("96 dpi") << 1.0 << 25 << 200 << 20 << QSize(300, 25)
                            << QStringLiteral("font-size: 14px; color: white;");
    QTest::newRow("120 dpi") << 1.25 << 31 << 250 << 25 << QSize(375, 31)
                             << QStringLiteral("font-size: 17px; color: white;");
    QTest::newRow("144 dpi") << 1.5 << 37 << 300 << 30 << QSize(450, 37)
                             << QStringLiteral("font-size: 21px; color: white;");
}

void TestFrameBars::statusLineSizes()
{
    QFETCH(double, scale);
    ScaleOverride override(scale);
    BottomDate status(nullptr);
    QTEST(status.maximumHeight(), "height");
    QTEST(status.getProgressBar(0)->maximumWidth(), "barWidth");
    QFETCH(int, icon);
    QCOMPARE(status.getLabel(8)->maximumSize(), QSize(icon, icon));
    QTEST(status.getLabel(0)->parentWidget()->maximumSize(), "panel");
    QTEST(status.styleSheet(), "style");
}

void TestFrameBars::settingsMenuAtStart()
{
    QWidget window;
    SettingSelect menu(&window);
    QListWidget* list = menu.getListWidget(0);
    QVERIFY(list);
    QVERIFY(!menu.getListWidget(1));
    QCOMPARE(list->count(), 3);
    QCOMPARE(list->item(0)->text(), QStringLiteral("皮肤"));
    QCOMPARE(list->item(1)->text(), QStringLiteral("软件版本"));
    QCOMPARE(list->item(2)->text(), QStringLiteral("语言切换"));
    QCOMPARE(list->font().pointSize(), 12);
    // A panel inside the main window, not a window of its own, hidden until the settings button opens it.
    QVERIFY(!menu.isWindow());
    QVERIFY(menu.windowFlags().testFlag(Qt::FramelessWindowHint));
    QVERIFY(menu.windowFlags().testFlag(Qt::WindowStaysOnTopHint));
    // Showing the parent also shows its children unless they were hidden explicitly, so this
    // proves that the menu hides itself when built.
    window.show();
    QVERIFY(!menu.isVisible());
    QCOMPARE(menu.maximumSize(), QSize(125, 110));
    QCOMPARE(list->maximumSize(), QSize(100, 100));
    QCOMPARE(menu.styleSheet(), QStringLiteral("background-color:#535353;color:#CCCCCC;"));
}

void TestFrameBars::settingsMenuClickEmits()
{
    QWidget window;
    window.resize(400, 300);
    SettingSelect menu(&window);
    window.show();
    // Needed besides window.show(), because the menu stays hidden when its parent appears, and the
    // click needs a row laid out on screen.
    menu.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    QSignalSpy clicked(&menu, &SettingSelect::clickedlist);
    QListWidget* list = menu.getListWidget(0);
    const QRect row = list->visualItemRect(list->item(1));
    // The click goes to the viewport, because an item view gets its mouse events there and
    // visualItemRect gives viewport coordinates.
    QTest::mouseClick(list->viewport(), Qt::LeftButton, Qt::NoModifier, row.center());
    QCOMPARE(clicked.count(), 1);
    QCOMPARE(list->currentItem()->text(), QStringLiteral("软件版本"));
}

// Sizes before scaling. Three rows select the logged-out size; the other counts tried here, 0 and
// 4 as well as 5, get the logged-in size.
void TestFrameBars::settingsMenuSizeTable_data()
{
    QTest::addColumn<MenuLanguage>("language");
    QTest::addColumn<int>("rows");
    QTest::addColumn<QSize>("menu");
    QTest::addColumn<QSize>("list");
    QTest::newRow("Chinese, logged out") << MenuLanguage::Chinese << 3 << QSize(125, 100) << QSize(100, 100);
    QTest::newRow("Chinese, logged in") << MenuLanguage::Chinese << 5 << QSize(125, 140) << QSize(110, 150);
    QTest::newRow("English, logged out") << MenuLanguage::English << 3 << QSize(100, 100) << QSize(120, 110);
    QTest::newRow("English, logged in") << MenuLanguage::English << 5 << QSize(130, 140) << QSize(150, 150);
    QTest::newRow("Chinese, other count") << MenuLanguage::Chinese << 4 << QSize(125, 140) << QSize(110, 150);
    QTest::newRow("English, empty") << MenuLanguage::English << 0 << QSize(130, 140) << QSize(150, 150);
}

void TestFrameBars::settingsMenuSizeTable()
{
    QFETCH(MenuLanguage, language);
    QFETCH(int, rows);
    const SettingsMenuSize size = SettingsMenuSizeFor(language, rows);
    QTEST(size.menu, "menu");
    QTEST(size.list, "list");
}

void TestFrameBars::settingsMenuSizeApplied()
{
    QWidget window;
    SettingSelect menu(&window);
    QListWidget* list = menu.getListWidget(0);
    // Makes five rows out of the three the menu starts with. ApplySettingsMenuSize is not told the
    // count and takes it from the list, so English at 1.5 gives 130 * 1.5 = 195 by 140 * 1.5 =
    // 210.
    list->addItems({QStringLiteral("退出登录"), QStringLiteral("注销账号")});
    ApplySettingsMenuSize(&menu, MenuLanguage::English, 1.5);
    QCOMPARE(menu.maximumSize(), QSize(195, 210));
    QCOMPARE(list->maximumSize(), QSize(225, 225));
    // After the first removal the old row 4 has moved up to 3, so the same index removes both
    // added rows. takeItem hands the item to the caller, who must delete it.
    delete list->takeItem(3);
    delete list->takeItem(3);
    ApplySettingsMenuSize(&menu, MenuLanguage::Chinese, 1.25);
    QCOMPARE(menu.maximumSize(), QSize(156, 125));
    QCOMPARE(list->maximumSize(), QSize(125, 125));
}

// In a normal window the 170 px distance from the right edge is scaled: 1250 - 170 * 1.25 =
// 1037.5, so 1037. In a maximised one it is not: 1920 - 170 = 1750. The top distance is 30 times
// the scale in both.
void TestFrameBars::settingsMenuPosition_data()
{
    QTest::addColumn<double>("scale");
    QTest::addColumn<int>("width");
    QTest::addColumn<bool>("maximised");
    QTest::addColumn<QPoint>("place");
    QTest::newRow("normal at 1.25") << 1.25 << 1250 << false << QPoint(1037, 37);
    QTest::newRow("normal at 1.0") << 1.0 << 1000 << false << QPoint(830, 30);
    QTest::newRow("maximised at 1.25, 170 not scaled") << 1.25 << 1920 << true << QPoint(1750, 37);
    QTest::newRow("maximised at 1.5") << 1.5 << 2560 << true << QPoint(2390, 45);
}

void TestFrameBars::settingsMenuPosition()
{
    QFETCH(double, scale);
    QFETCH(int, width);
    QFETCH(bool, maximised);
    SettingsMenuPosition position;
    // The window is shown normal first, so restore comes before any max.
    position.onRestored(1250, scale);
    // The normal rows start over with a fresh object, because the first normal position is kept:
    // after the call with 1250, the row of width 1000 at 1.0 would still give 1080 instead of 830.
    if (maximised)
        position.onMaximized(width);
    else
        position = SettingsMenuPosition(), position.onRestored(width, scale);
    QTEST(position.target(scale), "place");
    QCOMPARE(position.windowNormal(), !maximised);
}

// The last restore moves menuX to 1000 - 212.5 = 787.5, so 787, but menuXNormal keeps the 1037 of
// the first one, and target() uses that value while the window is normal.
void TestFrameBars::normalPositionIsTheFirstOne()
{
    SettingsMenuPosition position;
    QCOMPARE(position.menuXNormal(), 0);
    QVERIFY(position.windowNormal());
    position.onRestored(1250, 1.25);
    position.onMaximized(1920);
    position.onRestored(1000, 1.25);
    QCOMPARE(position.menuX(), 787);
    QCOMPARE(position.menuXNormal(), 1037);
    QCOMPARE(position.target(1.25), QPoint(1037, 37));
}

void TestFrameBars::settingsButtonSlidesAndCloses_data()
{
    QTest::addColumn<double>("scale");
    QTest::newRow("96 dpi") << 1.0;
    QTest::newRow("144 dpi") << 1.5;
}

void TestFrameBars::settingsButtonSlidesAndCloses()
{
    QFETCH(double, scale);
    QWidget window;
    window.resize(1000, 700);
    SettingSelect menu(&window);
    QWidget quickList(&window);
    QWidget settingsButton(&window);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    SettingsMenuPosition position;
    position.onRestored(window.width(), scale);
    // The same sum as in a normal window of width 1000: at 1.5 it gives (745, 45), so the slide
    // starts at (745, 35).
    const QPoint place(static_cast<int>(1000 - 170 * scale), static_cast<int>(30 * scale));

    // Held by a QPointer because the animation is deleted once it has finished; a plain pointer
    // would be left dangling.
    QPointer<QPropertyAnimation> slide = ToggleSettingsMenu(&settingsButton, &menu, &quickList, position, scale);
    QVERIFY(slide);
    QCOMPARE(settingsButton.focusPolicy(), Qt::NoFocus);
    QVERIFY(menu.isVisible());
    // The quick list became visible together with the window, so it is the toggle that hid it.
    QVERIFY(!quickList.isVisible());
    QCOMPARE(slide->propertyName(), QByteArray("pos"));
    QCOMPARE(slide->targetObject(), &menu);
    QCOMPARE(slide->duration(), 100);
    // The slide starts 10 px above its place, whatever the scale.
    QCOMPARE(slide->startValue().toPoint(), place - QPoint(0, 10));
    QCOMPARE(slide->endValue().toPoint(), place);
    // The pointer turning null marks the end of the slide, and only then is the menu's position
    // final. The limit is far above the 100 ms duration, so a slow machine does not fail the test.
    QTRY_VERIFY_WITH_TIMEOUT(slide.isNull(), 30000);
    QCOMPARE(menu.pos(), place);

    // A second click closes at once, without a slide; a third slides in again.
    quickList.show();
    QVERIFY(!ToggleSettingsMenu(&settingsButton, &menu, &quickList, position, scale));
    QVERIFY(!menu.isVisible());
    QVERIFY(!quickList.isVisible());
    // The quick list may be null; the menu opens all the same.
    slide = ToggleSettingsMenu(&settingsButton, &menu, nullptr, position, scale);
    QVERIFY(slide);
    QVERIFY(menu.isVisible());
    QCOMPARE(slide->startValue().toPoint(), place - QPoint(0, 10));
}

// The paths go in as plain C strings, which the test data stream stores as QString, matching the
// column.
void TestFrameBars::pictures_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<QSize>("size");
    // Sizes of the pictures whose size the windows rely on; an invalid size means any size.
    QTest::newRow("logo") << ":/Logo.ico" << QSize();
    QTest::newRow("minimise") << ":/Small.png" << QSize(15, 1);
    QTest::newRow("close") << ":/Close.png" << QSize(16, 16);
    QTest::newRow("password hidden") << ":/NoSee.png" << QSize(34, 18);
    QTest::newRow("password shown") << ":/CanSee.png" << QSize(33, 17);
    QTest::newRow("warning") << ":/Image/gangtan.png" << QSize(219, 218);
    QTest::newRow("separator") << ":/Line.png" << QSize();
    QTest::newRow("maximise") << ":/Image/Big.png" << QSize(13, 13);
    QTest::newRow("help") << ":/Image/Help.png" << QSize(27, 22);
    QTest::newRow("user search") << ":/Image/selectuser.png" << QSize();
    QTest::newRow("pack") << ":/Image/newjiami.png" << QSize();
    QTest::newRow("unpack") << ":/Image/DecodeFile.png" << QSize();
    QTest::newRow("delete") << ":/Image/DeleteFile.png" << QSize();
    QTest::newRow("query") << ":/Image/selectfile.png" << QSize();
    QTest::newRow("help button") << ":/Image/helpBtn.png" << QSize();
}

void TestFrameBars::pictures()
{
    QFETCH(QString, path);
    QFETCH(QSize, size);
    QImageReader reader(path);
    const QImage image = reader.read();
    QVERIFY2(!image.isNull(), qPrintable(path + QStringLiteral(": ") + reader.errorString()));
    // A default QSize is -1 by -1 and so not valid, which skips the comparison for those rows.
    if (size.isValid())
        QCOMPARE(image.size(), size);
    // Every picture draws something.
    bool drawn = false;
    // Both loops stop at the first pixel that is not fully transparent. A picture without an alpha
    // channel passes at its first pixel, since its pixels read as opaque.
    for (int y = 0; y < image.height() && !drawn; ++y)
        for (int x = 0; x < image.width() && !drawn; ++x)
            drawn = qAlpha(image.pixel(x, y)) > 0;
    QVERIFY(drawn);
}

// Creates the application object that the widgets need before any of them is built, then runs the
// slots.
QTEST_MAIN(TestFrameBars)
#include "tst_framebars.moc"
