/*
 * Tests the widget helpers: lookup by key, scaling, font choice, dragging a window without a
 * frame, and the message boxes. A box blocks its caller in an event loop, so no statement after
 * ask can click it; the clicks come from timers that are started before and fire inside that loop.
 * BoxesSaying finds the boxes on screen, and EveryTurn repeats a step until what it waits for has
 * appeared. Doubles are local variables installed through setInstance, which must be called with
 * nullptr before they go out of scope.
 */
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

#include <functional>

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
    void identicalPostedBoxesOpenOnce();
    void waitingCallerOfAnIdenticalBoxGetsItsAnswer();
};

void TestWindowStyle::missingKeyReturnsNullWithoutInserting()
{
    QWidget window;
    // The keys leave a gap at 4, so lookup is tried inside the gap, above the last key and below
    // the first. The size must still be 5 afterwards: a lookup that inserts, as QMap's operator[]
    // does, would leave null entries behind.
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
    // With neither family installed the preferred name is returned all the same, and Qt picks a
    // substitute font when text is drawn.
    QTest::newRow("nothing cjk") << QStringList {QStringLiteral("DejaVu Sans")} << QStringLiteral("微软雅黑");
}

void TestWindowStyle::fontFamilyChoice()
{
    QFETCH(QStringList, installed);
    QFETCH(QString, expected);
    QCOMPARE(WindowStyle::ChooseFamily(installed), expected);
}

// Qt turns points into pixels with the screen's dpi, so a point size already grows with the
// screen. Scaling 14 by 1.5 to 21 as well would enlarge the text twice.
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
    // Pixel sizes do not follow the dpi, so here the factor is applied: 14 * 1.5 = 21. It comes in
    // as an argument, so no UiScale double is needed.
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
    // Accepted beforehand, so that the later check proves that the handler itself cleared the
    // flag.
    event.accept();
    QVERIFY(HandleFramelessPress(bar, &event));
    QVERIFY(!event.isAccepted());
    QCOMPARE(mover.moved.size(), 1);
    // The press lands on a child label, but the window to move is the top-level one, so the
    // handler has to find it from the child.
    QCOMPARE(mover.moved.first(), window.windowHandle());
    FramelessMove::setInstance(nullptr);
}

void TestWindowStyle::pressWithoutCaptureDoesNotMove()
{
    RecordingMove mover;
    // Makes the double report that the mouse capture was not released. The handler must then stop
    // after one attempt and return false, yet still leave the event ignored.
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
    // A marker that is not null and is never dereferenced: the final check for null passes only if
    // the timer found the box and read its parent.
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
    // Under Qt::AutoText these tags would be taken for markup and vanish from the text; as plain
    // text they stay visible.
    request.text = QStringLiteral("<b>服务器</b>");
    const int answer = sink.ask(request);
    QCOMPARE(answer, int(QMessageBox::Ok));
    QCOMPARE(shownText, QStringLiteral("<b>服务器</b>"));
    QCOMPARE(format, Qt::PlainText);
    QVERIFY(parentSeen == nullptr);
}

namespace {

// The message boxes on screen now, by their text.
QList<QMessageBox*> BoxesSaying(const QString& text)
{
    QList<QMessageBox*> boxes;
    // Goes through the top-level widgets because activeModalWidget gives just one box, and the
    // callers have to count them. Hidden boxes are left out, as a closed one may exist for a while
    // longer.
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        auto* box = qobject_cast<QMessageBox*>(widget);
        if (box && box->isVisible() && box->text() == text)
            boxes << box;
    }
    return boxes;
}

// Runs `step` on every turn of whatever event loop runs (the boxes' own ones included) until it returns true.
class EveryTurn : public QObject
{
public:
    explicit EveryTurn(std::function<bool()> step)
        : m_step(std::move(step))
    {
        // An interval of 0 fires as soon as the loop has handled its waiting events, so the step
        // runs often and must return quickly; a step that blocks would hold up the loop.
        m_timer.setInterval(0);
        connect(&m_timer, &QTimer::timeout, this, [this]() {
            if (m_step())
                m_timer.stop();
        });
        m_timer.start();
    }

private:
    std::function<bool()> m_step;
    QTimer m_timer;
};

} // namespace

void TestWindowStyle::identicalPostedBoxesOpenOnce()
{
    // Three requests failing at the same moment post the same box; another failure posts its own.
    WidgetMessageSink sink;
    varnix::MessageSink::setInstance(&sink);
    const QString server = QStringLiteral("服务器连接失败，请联系相关人员解决！");
    const QString other = QStringLiteral("网络已经断开，请检查网络！");
    for (int i = 0; i < 3; ++i)
        varnix::PostWarningBox(server);
    varnix::PostWarningBox(other);
    bool ranAfterTheBoxes = false;
    varnix::WhenNoBoxes(this, [&ranAfterTheBoxes]() { ranAfterTheBoxes = true; });

    int serverBoxesSeen = -1;
    EveryTurn closer([&]() {
        // The other box is posted last: once it shows, every request before it has been handled.
        const QList<QMessageBox*> others = BoxesSaying(other);
        if (others.isEmpty())
            return false;
        serverBoxesSeen = BoxesSaying(server).size();
        others.first()->button(QMessageBox::Ok)->click();
        for (QMessageBox* box : BoxesSaying(server))
            box->button(QMessageBox::Ok)->click();
        return true;
    });
    // The macro runs the event loop, which is what delivers the posted requests. Waiting for
    // PendingBoxes to reach 0 as well lets the boxes finish closing before the sink is looked at.
    QTRY_VERIFY_WITH_TIMEOUT(serverBoxesSeen >= 0 && varnix::PendingBoxes() == 0, 30000);
    QCOMPARE(serverBoxesSeen, 1);
    QTRY_VERIFY_WITH_TIMEOUT(ranAfterTheBoxes, 30000);
    QCOMPARE(sink.openBoxes(), 0);
    varnix::MessageSink::setInstance(nullptr);

    // Once it is closed, the same box opens again.
    WidgetMessageSink later;
    int shown = 0;
    EveryTurn again([&]() {
        const QList<QMessageBox*> boxes = BoxesSaying(server);
        if (boxes.isEmpty())
            return false;
        ++shown;
        boxes.first()->button(QMessageBox::Ok)->click();
        return true;
    });
    varnix::MessageBoxRequest request;
    request.title = QStringLiteral("Warning");
    request.text = server;
    QCOMPARE(later.ask(request), int(QMessageBox::Ok));
    QCOMPARE(shown, 1);
}

void TestWindowStyle::waitingCallerOfAnIdenticalBoxGetsItsAnswer()
{
    WidgetMessageSink sink;
    varnix::MessageBoxRequest question;
    question.title = QStringLiteral("提示");
    question.text = QStringLiteral("是否删除？");
    question.icon = varnix::MessageBoxRequest::Question;
    question.buttons = varnix::MessageBoxRequest::Yes | varnix::MessageBoxRequest::No;
    question.defaultButton = varnix::MessageBoxRequest::Yes;
    varnix::MessageBoxRequest sameTitleOtherText = question;
    sameTitleOtherText.text = QStringLiteral("是否覆盖？");

    int second = -1;
    int third = -1;
    bool secondAsked = false;
    int boxesWhileBothWait = -1;
    EveryTurn person([&]() {
        const QList<QMessageBox*> boxes = BoxesSaying(question.text);
        if (boxes.isEmpty())
            return false;
        if (!secondAsked) {
            // While the first caller waits, a second one asks the same question, and a third another one.
            secondAsked = true;
            // Asked from a timer, as ask blocks: called here directly, it would keep this step
            // from returning and so from clicking anything.
            QTimer::singleShot(0, [&]() { second = sink.ask(question); });
            return false;
        }
        const QList<QMessageBox*> others = BoxesSaying(sameTitleOtherText.text);
        if (third == -1 && others.isEmpty()) {
            QTimer::singleShot(0, [&]() { third = sink.ask(sameTitleOtherText); });
            // -2 means asked but unanswered: it stops a second request on the next turn, and the
            // wait for third >= 0 does not take it for an answer.
            third = -2;
            return false;
        }
        if (others.isEmpty() || second != -1)
            return false;
        // Reached when both boxes are up and the second caller is still waiting, which is when a
        // duplicate of the question would be visible.
        boxesWhileBothWait = boxes.size();
        others.first()->button(QMessageBox::Yes)->click();
        boxes.first()->button(QMessageBox::No)->click();
        return true;
    });
    const int first = sink.ask(question);
    QTRY_VERIFY_WITH_TIMEOUT(second != -1 && third >= 0, 30000);
    // One box for the question; both callers get the person's answer, not the default one.
    QCOMPARE(boxesWhileBothWait, 1);
    QCOMPARE(first, int(QMessageBox::No));
    QCOMPARE(second, int(QMessageBox::No));
    // A box of the same title with another text is a box of its own.
    QCOMPARE(third, int(QMessageBox::Yes));
    QCOMPARE(sink.openBoxes(), 0);
}

// Widgets need a full QApplication, which this macro creates.
QTEST_MAIN(TestWindowStyle)
#include "tst_windowstyle.moc"
