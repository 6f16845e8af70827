// The main window's frame built on a bare window: which parts each build call makes, their order and places in the
// layout, what starts hidden, what the title bar sees of the window, and how long the parts live.
#include "mainwindow/MainFrame.h"

#include "fileviews/FileSelectBar.h"
#include "fileviews/TreeWidgetUI.h"
#include "widgets/BottomDate.h"
#include "widgets/BtnActionBar.h"
#include "widgets/SettingSelect.h"
#include "widgets/TitleBar.h"

#include <QPointer>
#include <QProgressBar>
#include <QSignalSpy>
#include <QTest>
#include <QVBoxLayout>

#include <functional>
#include <memory>

namespace {

// Every part of the frame by name, null until it is built.
QMap<QString, QObject*> Parts(const MainFrame& frame)
{
    QMap<QString, QObject*> parts;
    parts.insert(QStringLiteral("layout"), frame.mainLayout());
    parts.insert(QStringLiteral("title bar"), frame.titleBar());
    parts.insert(QStringLiteral("tool bar"), frame.actionBar());
    parts.insert(QStringLiteral("path bar"), frame.pathBar());
    parts.insert(QStringLiteral("tree"), frame.treeWidget());
    parts.insert(QStringLiteral("status line"), frame.bottomDate());
    parts.insert(QStringLiteral("menu"), frame.settingSelect());
    return parts;
}

// The build calls in the order of the main window's start-up, and the parts each one makes.
struct Step
{
    const char* name;
    std::function<void(MainFrame&)> call;
    QStringList makes;
};

QList<Step> StartupSteps()
{
    return {
        {"title bar", &MainFrame::buildTitleBar, {QStringLiteral("title bar"), QStringLiteral("layout")}},
        {"tool bar", &MainFrame::buildToolBar, {QStringLiteral("tool bar")}},
        {"file views", &MainFrame::buildFileViews, {QStringLiteral("path bar"), QStringLiteral("tree")}},
        {"align top", &MainFrame::alignTop, {}},
        {"status line", &MainFrame::buildStatusLine, {QStringLiteral("status line")}},
        {"settings menu", &MainFrame::buildSettingsMenu, {QStringLiteral("menu")}},
    };
}

// A bare window with the whole frame built on it, smaller than the offscreen screen.
struct BuiltFrame
{
    BuiltFrame()
    {
        for (const Step& step : StartupSteps())
            step.call(frame);
        window.resize(900, 600);
    }

    QWidget window;
    MainFrame frame {&window};
};

} // namespace

class TestMainFrame : public QObject
{
    Q_OBJECT

private slots:
    void eachCallMakesItsParts();
    void laidOutTopToBottom();
    void menuAndProgressBarStartHidden();
    void titleBarWatchesTheWindow();
    void partsLiveAsLongAsTheWindow();
};

void TestMainFrame::eachCallMakesItsParts()
{
    QWidget window;
    MainFrame frame(&window);
    QStringList built;
    const auto check = [&frame, &window, &built](const char* after) {
        const QMap<QString, QObject*> parts = Parts(frame);
        for (auto part = parts.cbegin(); part != parts.cend(); ++part) {
            const QString where = QStringLiteral("%1 after %2").arg(part.key(), QLatin1String(after));
            QVERIFY2(built.contains(part.key()) == (part.value() != nullptr), qPrintable(where));
            // Every part, the layout too, belongs to the window.
            if (part.value())
                QVERIFY2(part.value()->parent() == &window, qPrintable(where));
        }
    };
    check("nothing");
    for (const Step& step : StartupSteps()) {
        step.call(frame);
        built += step.makes;
        check(step.name);
        if (QTest::currentTestFailed())
            return;
    }
    QVERIFY(window.windowFlags().testFlag(Qt::FramelessWindowHint));
    QVERIFY(window.isWindow());
}

void TestMainFrame::laidOutTopToBottom()
{
    BuiltFrame f;
    QVBoxLayout* layout = f.frame.mainLayout();
    QCOMPARE(f.window.layout(), layout);
    const QList<QWidget*> order {f.frame.titleBar(), f.frame.actionBar(), f.frame.pathBar(), f.frame.treeWidget(),
                                 f.frame.bottomDate()};
    QList<QWidget*> inLayout;
    for (int i = 0; i < layout->count(); ++i)
        inLayout.append(layout->itemAt(i)->widget());
    QCOMPARE(inLayout, order);
    QVERIFY(layout->alignment().testFlag(Qt::AlignTop));

    // No margins and no spacing: the parts fill the window's width and follow each other without a gap.
    f.window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&f.window));
    int top = 0;
    for (QWidget* part : order) {
        const char* name = part->metaObject()->className();
        QVERIFY2(part->isVisible(), name);
        QCOMPARE(part->geometry().left(), 0);
        QCOMPARE(part->width(), f.window.width());
        QVERIFY2(part->geometry().top() == top,
                 qPrintable(QStringLiteral("%1 at %2, not %3").arg(name).arg(part->geometry().top()).arg(top)));
        top = part->geometry().bottom() + 1;
    }

    // The menu is outside the layout and, once opened over the tree, lies above it.
    SettingSelect* menu = f.frame.settingSelect();
    QCOMPARE(layout->indexOf(menu), -1);
    menu->move(f.window.width() / 2, f.frame.treeWidget()->geometry().top() + 10);
    menu->show();
    QVERIFY(f.frame.treeWidget()->geometry().contains(menu->geometry().center()));
    QWidget* hit = f.window.childAt(menu->geometry().center());
    QVERIFY(hit);
    QVERIFY2(hit == menu || menu->isAncestorOf(hit), hit->metaObject()->className());
}

void TestMainFrame::menuAndProgressBarStartHidden()
{
    BuiltFrame f;
    f.window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&f.window));
    QVERIFY(f.frame.bottomDate()->isVisible());
    QProgressBar* progress = f.frame.bottomDate()->getProgressBar(0);
    QVERIFY(progress);
    QVERIFY(progress->isHidden());
    QVERIFY(f.frame.settingSelect()->isHidden());
    // Where the menu opens starts unset and in the normal state; the window's changes of it are kept.
    QVERIFY(f.frame.menuPosition().windowNormal());
    QCOMPARE(f.frame.menuPosition().menuXNormal(), 0);
    f.frame.menuPosition().onRestored(f.window.width(), 1.0);
    f.frame.menuPosition().onMaximized(1920);
    const MainFrame& frame = f.frame;
    QCOMPARE(frame.menuPosition().menuXNormal(), f.window.width() - 170);
    QVERIFY(!frame.menuPosition().windowNormal());
}

// The title bar reports the window's state on each resize of the window, even one that leaves the bar's own size
// alone; the main window keeps the settings menu's place from these reports.
void TestMainFrame::titleBarWatchesTheWindow()
{
    BuiltFrame f;
    TitleBar* bar = f.frame.titleBar();
    QSignalSpy restored(bar, &TitleBar::restore);
    QSignalSpy maximised(bar, &TitleBar::max);
    f.window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&f.window));
    QTRY_VERIFY_WITH_TIMEOUT(restored.count() >= 1, 30000);

    // Taller only: the bar's height is fixed and its width stays, so only the window's resize is there to see.
    const QSize barSize = bar->size();
    const int restoresBefore = restored.count();
    f.window.resize(f.window.width(), f.window.height() + 50);
    QTRY_VERIFY_WITH_TIMEOUT(restored.count() > restoresBefore, 30000);
    QCOMPARE(bar->size(), barSize);
    QCOMPARE(maximised.count(), 0);

    f.window.showMaximized();
    QTRY_VERIFY_WITH_TIMEOUT(maximised.count() >= 1, 30000);
    const int restoresMaximised = restored.count();
    f.window.showNormal();
    QTRY_VERIFY_WITH_TIMEOUT(restored.count() > restoresMaximised, 30000);
}

void TestMainFrame::partsLiveAsLongAsTheWindow()
{
    auto window = std::make_unique<QWidget>();
    MainFrame frame(window.get());
    for (const Step& step : StartupSteps())
        step.call(frame);
    QList<QPointer<QObject>> parts;
    for (QObject* part : Parts(frame))
        parts.append(part);
    for (const QPointer<QObject>& part : parts)
        QVERIFY(part);
    window.reset();
    for (const QPointer<QObject>& part : parts)
        QVERIFY(part.isNull());
}

QTEST_MAIN(TestMainFrame)
#include "tst_main_frame.moc"
