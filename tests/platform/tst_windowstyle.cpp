#include "widgets/FramelessMove.h"
#include "widgets/GuiPlatform.h"
#include "widgets/WidgetMap.h"
#include "widgets/WindowStyle.h"

#include <QApplication>
#include <QLabel>
#include <QMessageBox>
#include <QMouseEvent>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QWindow>

namespace {

using RecordingMove = RecordingFramelessMove;

QMouseEvent press(QWidget* w)
{
    return QMouseEvent(QEvent::MouseButtonPress, QPointF(5, 5), w->mapToGlobal(QPoint(5, 5)), Qt::LeftButton,
                       Qt::LeftButton, Qt::NoModifier);
}

} // namespace

class TestWindowStyle : public QObject
{
    Q_OBJECT
private slots:
    void missingKeyReturnsNullWithoutInserting();
    void screenScaleAt96Dpi();
    void fontFamilyChoice_data();
    void fontFamilyChoice();
    void fontPointSizeIgnoresScale();
    void pixelFontStyleIsScaled();
    void pressMovesTopLevelWindow();
    void pressWithoutCaptureDoesNotMove();
    void boxShowsPlainText();
};

void TestWindowStyle::missingKeyReturnsNullWithoutInserting()
{
    QWidget window;
    WidgetMap<QPushButton> buttons;
    for (int key : {0, 1, 2, 3, 5})
        buttons.insert(key, new QPushButton(&window));
    QCOMPARE(buttons.size(), 5);
    QVERIFY(buttons.get(4) == nullptr);
    QVERIFY(buttons.get(6) == nullptr);
    QVERIFY(buttons.get(-1) == nullptr);
    QCOMPARE(buttons.size(), 5);
    QVERIFY(!buttons.contains(4));
    QVERIFY(buttons.get(5) != nullptr);
    QCOMPARE(buttons.get(5)->parent(), &window);
}

void TestWindowStyle::screenScaleAt96Dpi()
{
    // The test environment fixes the offscreen screen at 96 logical dpi.
    QCOMPARE(ScreenUiScale().scale(), 1.0);
    installGuiPlatform();
    QCOMPARE(WindowStyle::uiScale(), 1.0);
    QCOMPARE(WindowStyle::scaled(30), 30);
    varnix::FixedUiScale large(1.25);
    varnix::UiScale::setInstance(&large);
    QCOMPARE(WindowStyle::scaled(30), 37);
    QCOMPARE(WindowStyle::scaled(25), 31);
    varnix::UiScale::setInstance(nullptr);
}

void TestWindowStyle::fontFamilyChoice_data()
{
    QTest::addColumn<QStringList>("installed");
    QTest::addColumn<QString>("expected");
    QTest::newRow("preferred installed") << QStringList {QStringLiteral("Noto Sans CJK SC"), QStringLiteral("微软雅黑")}
                                         << QStringLiteral("微软雅黑");
    QTest::newRow("linux cjk fallback") << QStringList {QStringLiteral("DejaVu Sans"),
                                                        QStringLiteral("Noto Sans CJK SC")}
                                        << QStringLiteral("Noto Sans CJK SC");
    QTest::newRow("nothing cjk") << QStringList {QStringLiteral("DejaVu Sans")} << QStringLiteral("微软雅黑");
}

void TestWindowStyle::fontFamilyChoice()
{
    QFETCH(QStringList, installed);
    QFETCH(QString, expected);
    QCOMPARE(WindowStyle::ChooseFamily(installed), expected);
}

void TestWindowStyle::fontPointSizeIgnoresScale()
{
    varnix::FixedUiScale large(1.5);
    varnix::UiScale::setInstance(&large);
    const QFont font = WindowStyle::Font(14);
    QCOMPARE(font.pointSize(), 14);
    QCOMPARE(font.family(), WindowStyle::Family());
    varnix::UiScale::setInstance(nullptr);
}

void TestWindowStyle::pixelFontStyleIsScaled()
{
    QCOMPARE(WindowStyle::FontSizeStyle(14, WindowStyle::LightText, 1.5),
             QStringLiteral("font-size: 21px; color: #CCCCCC;"));
    QCOMPARE(WindowStyle::FontSizeStyle(14, QStringLiteral("white"), 1.0),
             QStringLiteral("font-size: 14px; color: white;"));
}

void TestWindowStyle::pressMovesTopLevelWindow()
{
    RecordingMove mover;
    FramelessMove::setInstance(&mover);
    QWidget window;
    window.setWindowFlags(Qt::FramelessWindowHint);
    auto* bar = new QLabel(QStringLiteral("title"), &window);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));

    QMouseEvent event = press(bar);
    event.accept();
    QVERIFY(HandleFramelessPress(bar, &event));
    QVERIFY(!event.isAccepted());
    QCOMPARE(mover.moved.size(), 1);
    QCOMPARE(mover.moved.first(), window.windowHandle());
    FramelessMove::setInstance(nullptr);
}

void TestWindowStyle::pressWithoutCaptureDoesNotMove()
{
    RecordingMove mover;
    mover.releaseResult = false;
    FramelessMove::setInstance(&mover);
    QWidget window;
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    QMouseEvent event = press(&window);
    event.accept();
    QVERIFY(!HandleFramelessPress(&window, &event));
    QVERIFY(!event.isAccepted());
    QCOMPARE(mover.releases, 1);
    QVERIFY(mover.moved.isEmpty());
    FramelessMove::setInstance(nullptr);
}

void TestWindowStyle::boxShowsPlainText()
{
    WidgetMessageSink sink;
    QString shownText;
    Qt::TextFormat format = Qt::AutoText;
    QWidget* parentSeen = reinterpret_cast<QWidget*>(1);
    QTimer::singleShot(50, [&] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (!box)
            return;
        shownText = box->text();
        format = box->textFormat();
        parentSeen = box->parentWidget();
        box->button(QMessageBox::Ok)->click();
    });
    varnix::MessageBoxRequest request;
    request.title = QStringLiteral("Warning");
    request.text = QStringLiteral("<b>服务器</b>");
    const int answer = sink.ask(request);
    QCOMPARE(answer, int(QMessageBox::Ok));
    QCOMPARE(shownText, QStringLiteral("<b>服务器</b>"));
    QCOMPARE(format, Qt::PlainText);
    QVERIFY(parentSeen == nullptr);
}

QTEST_MAIN(TestWindowStyle)
#include "tst_windowstyle.moc"
