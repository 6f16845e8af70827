// How every window of the program looks to a person, measured on the windows the main window builds at its start:
// every check box shows its box and its state (from the rendered pixels, at 3:1 against what surrounds the box), and
// every label, check box, button and tab shows its whole text, in Chinese and in English. Registered twice, at
// 96 dpi (UI scale 1) and at 144 dpi (UI scale 1.5). The findings are printed one a line; with VARNIX_SCREENSHOT_DIR
// set, every window is saved as a picture there.
#include "LookChecks.h"
#include "ScaleOverride.h"
#include "Screenshot.h"
#include "WidgetFixture.h"

#include "appearance/AppearanceRoad.h"
#include "appearance/ChangeBackGroundUI.h"
#include "appearance/MainBackground.h"
#include "mainwindow/Widget.h"
#include "widgets/WindowStyle.h"

#include <QCheckBox>
#include <QGuiApplication>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QTabWidget>
#include <QTest>

#include <memory>

using namespace varnix::test;

class WindowLookTest : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void checksFindWhatTheyLookFor();
    void checkBoxesShowTheirBoxAndState();
    void textsFitTheirWidgets_data();
    void textsFitTheirWidgets();

private:
    // The scale a screen of this test's font dpi gives.
    static double ScreenScale() { return QGuiApplication::primaryScreen()->logicalDotsPerInch() / 96.0; }
    void showAlone(QWidget* window);

    std::unique_ptr<ScaleOverride> m_scale;
    std::unique_ptr<WidgetFixture> m_fixture;
    Widget* m_window = nullptr;
};

void WindowLookTest::init()
{
    m_scale = std::make_unique<ScaleOverride>(ScreenScale());
    m_fixture = std::make_unique<WidgetFixture>();
    m_window = m_fixture->build();
    QVERIFY(m_fixture->waitForStartup(true));
}

void WindowLookTest::cleanup()
{
    m_fixture.reset();
    m_scale.reset();
    m_window = nullptr;
}

void WindowLookTest::showAlone(QWidget* window)
{
    window->show();
    QVERIFY2(QTest::qWaitForWindowExposed(window), window->metaObject()->className());
    QApplication::processEvents();
}

void WindowLookTest::checksFindWhatTheyLookFor()
{
    // A window with known faults: a label narrower than its text, a label under a button laid over it, a check box
    // without a box; and beside them a label, a button and a check box that are fine.
    QWidget window;
    WindowStyle::ApplyDialogPalette(&window);
    window.resize(WindowStyle::scaled(400), WindowStyle::scaled(200));
    auto* narrow = new QLabel(QStringLiteral("温馨提示：若需追踪此文件"), &window);
    narrow->setGeometry(WindowStyle::scaled(10), WindowStyle::scaled(10), WindowStyle::scaled(60),
                        WindowStyle::scaled(30));
    auto* covered = new QLabel(QStringLiteral("被遮住的文字"), &window);
    covered->setGeometry(WindowStyle::scaled(10), WindowStyle::scaled(50), WindowStyle::scaled(200),
                         WindowStyle::scaled(30));
    auto* over = new QPushButton(QStringLiteral("取消"), &window);
    over->setGeometry(WindowStyle::scaled(60), WindowStyle::scaled(50), WindowStyle::scaled(120),
                      WindowStyle::scaled(30));
    auto* noBox = new QCheckBox(QStringLiteral("无框"), &window);
    noBox->setStyleSheet(
        QStringLiteral("QCheckBox{color:#CCCCCC;}QCheckBox::indicator{border:none;background:transparent;}"));
    noBox->setGeometry(WindowStyle::scaled(10), WindowStyle::scaled(100), WindowStyle::scaled(150),
                       WindowStyle::scaled(30));
    auto* withBox = new QCheckBox(QStringLiteral("有框"), &window);
    withBox->setStyleSheet(WindowStyle::CheckBoxStyle(QStringLiteral("color:#CCCCCC;"), ScreenScale()));
    withBox->setGeometry(WindowStyle::scaled(200), WindowStyle::scaled(100), WindowStyle::scaled(150),
                         WindowStyle::scaled(30));
    showAlone(&window);

    QStringList found;
    for (const CutText& text : FindCutTexts(&window))
        found << QStringLiteral("%1 %2").arg(text.text, text.problem.section(QLatin1Char(' '), 0, 2));
    found.sort();
    QCOMPARE(found,
             (QStringList {QStringLiteral("温馨提示：若需追踪此文件 too narrow"),
                           QStringLiteral("被遮住的文字 overlapped by QPushButton")}));

    const int minimumSide = QFontMetrics(noBox->font()).height() / 2;
    const CheckBoxLook missing = MeasureCheckBox(noBox, minimumSide);
    QVERIFY2(!missing.boxShown, qPrintable(missing.describe()));
    const CheckBoxLook shown = MeasureCheckBox(withBox, minimumSide);
    QVERIFY2(shown.boxShown && shown.tickedChange >= 0.10, qPrintable(shown.describe()));
}

void WindowLookTest::checkBoxesShowTheirBoxAndState()
{
    qInfo("UI scale %.2f", ScreenScale());
    QStringList missing;
    int measured = 0;
    for (QWidget* window : ProgramWindows(m_window)) {
        if (window->findChildren<QCheckBox*>().isEmpty())
            continue;
        showAlone(window);
        // The skins lie beneath the main window only; a box there is measured over each of them.
        const QStringList grounds
            = window == m_window ? ChangeBackGroundUI::TilePictures() : QStringList {QStringLiteral("own colours")};
        for (const QString& ground : grounds) {
            if (window == m_window) {
                m_window->appearance()->background()->StorePending(ground, QString());
                m_window->appearance()->background()->PreviewPending();
                QApplication::processEvents();
            }
            const auto measure = [&]() {
                for (QCheckBox* box : window->findChildren<QCheckBox*>()) {
                    if (!box->isVisible())
                        continue;
                    const int minimumSide = QFontMetrics(box->font()).height() / 2;
                    const CheckBoxLook look = MeasureCheckBox(box, minimumSide);
                    ++measured;
                    const QString line = QStringLiteral("%1 over %2: \"%3\": %4")
                                             .arg(QString::fromLatin1(window->metaObject()->className()), ground,
                                                  box->text(), look.describe());
                    qInfo("%s", qPrintable(line));
                    if (!look.boxShown || look.tickedChange < 0.10)
                        missing << line;
                }
            };
            ForEachTabPage(window, measure);
        }
        Screenshot(window, QStringLiteral("checkboxes-%1").arg(window->metaObject()->className()));
        if (window != m_window)
            window->hide();
    }
    // The login panel's two boxes, the packing, unpacking and advanced dialogs', the feedback window's four, the
    // language window's two and the update prompt's: the walk must have reached them.
    QVERIFY2(measured >= 13, qPrintable(QStringLiteral("only %1 check boxes measured").arg(measured)));
    QVERIFY2(missing.isEmpty(), qPrintable(QStringLiteral("\n") + missing.join(QLatin1Char('\n'))));
}

void WindowLookTest::textsFitTheirWidgets_data()
{
    QTest::addColumn<bool>("english");
    QTest::newRow("Chinese") << false;
    QTest::newRow("English") << true;
}

void WindowLookTest::textsFitTheirWidgets()
{
    QFETCH(bool, english);
    if (english)
        m_window->appearance()->RetranslateUiEn();
    qInfo("UI scale %.2f, %s", ScreenScale(), english ? "English" : "Chinese");
    QStringList cut;
    int windows = 0;
    for (QWidget* window : ProgramWindows(m_window)) {
        showAlone(window);
        ++windows;
        for (const CutText& text : FindCutTexts(window)) {
            qInfo("%s", qPrintable(text.describe()));
            cut << text.describe();
        }
        Screenshot(window,
                   QStringLiteral("%1-%2").arg(window->metaObject()->className(),
                                               english ? QStringLiteral("en") : QStringLiteral("zh")));
        if (window != m_window)
            window->hide();
    }
    QVERIFY2(windows >= 20, qPrintable(QStringLiteral("only %1 windows walked").arg(windows)));
    QVERIFY2(cut.isEmpty(),
             qPrintable(QStringLiteral("%1 texts cut:\n").arg(cut.size()) + cut.join(QLatin1Char('\n'))));
}

QTEST_MAIN(WindowLookTest)
#include "tst_window_look.moc"
