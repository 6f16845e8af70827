// The appearance of the main window as a whole: the interface text table walked both ways (every element, the
// elements whose Chinese differs from their window's first text, the texts one Chinese word has in English, what
// stays Chinese), the language at the eight events that write Chinese texts, the settings menu's windows, skins
// through the chooser, the version check against the canned server, the update prompt on a fixed day and the
// update start. With VARNIX_SCREENSHOT_DIR set, the main window per skin and in English and the four windows are
// saved as pictures there.
#include "ListRows.h"
#include "PostedEvents.h"
#include "Screenshot.h"
#include "WidgetFixture.h"

#include "account/AccountContext.h"
#include "account/AccountFlows.h"
#include "account/CanceAccount.h"
#include "account/CancelAccountFlow.h"
#include "account/HelpUI.h"
#include "account/LoginBtnAction.h"
#include "account/LoginFlow.h"
#include "account/LogoutFlow.h"
#include "account/QueryUi.h"
#include "account/QuitLoginUI.h"
#include "account/Verification.h"
#include "appearance/AppearanceRoad.h"
#include "appearance/ChangeBackGroundUI.h"
#include "appearance/InterfaceTexts.h"
#include "appearance/LanguageChangeUI.h"
#include "appearance/MainBackground.h"
#include "appearance/UpdateRoad.h"
#include "appearance/UpdateSoftware.h"
#include "appearance/Version.h"
#include "core/config/ConfigStore.h"
#include "core/net/RequestPipeline.h"
#include "core/net/RequestThread.h"
#include "core/platform/Clock.h"
#include "core/platform/FileDialogs.h"
#include "dialogs/CompressAdvancedUI.h"
#include "dialogs/CompressUI.h"
#include "dialogs/DeCompressUI.h"
#include "dialogs/ProgressDialog.h"
#include "dialogs/RenamePasswordUi.h"
#include "dialogs/SelectUsers.h"
#include "dialogs/passWordUI.h"
#include "fileviews/DropDownList.h"
#include "fileviews/FileSelectBar.h"
#include "fileviews/FileViewsRoad.h"
#include "fileviews/FolderListing.h"
#include "fileviews/SelectDialog.h"
#include "fileviews/TreeWidgetUI.h"
#include "flows/ArchiveProgress.h"
#include "flows/CatalogView.h"
#include "flows/CommandLineRun.h"
#include "flows/EntryEdits.h"
#include "flows/PackRoad.h"
#include "flows/UnpackRoad.h"
#include "mainwindow/Widget.h"
#include "widgets/BottomDate.h"
#include "widgets/BtnActionBar.h"
#include "widgets/HelpTitleBar.h"
#include "widgets/SettingSelect.h"
#include "widgets/TitleBar.h"
#include "widgets/VersionTitle.h"

#include <QAbstractButton>
#include <QCheckBox>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QProgressBar>
#include <QPushButton>
#include <QRegularExpression>
#include <QTabWidget>
#include <QToolButton>
#include <QTreeWidget>
#include <QtTest>

#include <functional>
#include <memory>

using namespace varnix;
using namespace varnix::test;

using Element = std::function<QString(Widget*)>;
// QTest::addColumn and QFETCH carry column values as QVariant, which needs the type registered.
// The macro specialises a template of Qt, so it has to stand at global scope, outside the
// anonymous namespace below.
Q_DECLARE_METATYPE(Element)

namespace {

// Everything a language switch may touch in a window, widget by widget in a fixed order: texts, tool tips,
// titles, fonts, style sheets, sizes, alignments, tab texts and tree headers.
QStringList Snapshot(QWidget* window)
{
    QStringList lines;
    // The window comes first, then its descendants at any depth in the order findChildren gives.
    // Two snapshots can be compared line by line as long as no widget was added, removed or
    // reordered between them.
    QList<QWidget*> widgets {window};
    widgets += window->findChildren<QWidget*>();
    for (QWidget* w : qAsConst(widgets)) {
        QString line = QString::fromLatin1(w->metaObject()->className());
        // The four casts are independent of each other; a widget that matches none of them still
        // gets a line with its class name and the general part added further down.
        if (auto* label = qobject_cast<QLabel*>(w))
            line += QStringLiteral("|text=%1|align=%2").arg(label->text()).arg(int(label->alignment()));
        if (auto* button = qobject_cast<QAbstractButton*>(w))
            line += QStringLiteral("|text=%1").arg(button->text());
        if (auto* tabs = qobject_cast<QTabWidget*>(w)) {
            for (int i = 0; i < tabs->count(); ++i)
                line += QStringLiteral("|tab=%1").arg(tabs->tabText(i));
        }
        // Only the header is recorded. Rows of trees, items of lists and the contents of line
        // edits are not part of a snapshot, so tests that care about them, such as those on the
        // settings menu, read them directly.
        if (auto* tree = qobject_cast<QTreeWidget*>(w)) {
            for (int i = 0; i < tree->columnCount(); ++i)
                line += QStringLiteral("|head=%1").arg(tree->headerItem()->text(i));
        }
        // These properties exist on each widget, so this part is added without a cast. A plain
        // button of 80 by 24 pixels ends in "size=80x24", which makes a switch that resizes a
        // widget show up as a difference.
        line += QStringLiteral("|tip=%1|title=%2|font=%3|style=%4|size=%5x%6")
                    .arg(w->toolTip(), w->windowTitle(), w->font().toString(), w->styleSheet())
                    .arg(w->width())
                    .arg(w->height());
        lines << line;
    }
    return lines;
}

// Joins the snapshots of the windows the text table covers into one list, so that a test can hold
// a whole language switch against another one with a single comparison.
QStringList Snapshot(const InterfaceWindows& w)
{
    QStringList lines;
    QList<QWidget*> windows;
    // The order is fixed and both sides of a comparison go through it, so a line keeps its
    // position from one call to the next.
    windows << w.mainWindow << w.skin << w.version << w.compress << w.decompress << w.userPicker << w.advanced
            << w.login << w.feedback << w.query << w.quitLogin << w.cancelAccount << w.verification;
    for (QWidget* window : windows) {
        // A null window adds no lines. A window that came into being between two snapshots would
        // therefore change the length of the list and make the comparison fail.
        if (window)
            lines += Snapshot(window);
    }
    return lines;
}

// Reads what the widgets show now, not what the table says they should show. Entry i belongs to
// rows[i], so two results taken from the same table compare element by element.
QStringList TableTexts(const QVector<TextRow>& rows)
{
    QStringList texts;
    for (const TextRow& row : rows)
        texts << ReadTextRow(row);
    return texts;
}

bool HasChinese(const QString& text)
{
    // Three Unicode ranges count: CJK punctuation, the unified ideographs and the full-width
    // forms. A text with nothing but a full-width colon is therefore caught, while an ASCII colon
    // passes. The expression is static, so it is compiled once and not for each row.
    static const QRegularExpression cjk(QStringLiteral("[\\x{3000}-\\x{303F}\\x{4E00}-\\x{9FFF}\\x{FF00}-\\x{FFEF}]"));
    return cjk.match(text).hasMatch();
}

} // namespace

// Each data row of each test runs between its own init() and cleanup(), so it starts with a new
// fixture and a new clock. The window itself is made by the test through Build(), which lets a
// test prepare the store, the canned reply, the device or the network before start-up reads them.
class AppearanceWidgetTest : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void everyElementBothWays();
    void englishIsFinished();
    void chineseOfTheTableAtTheFirstSwitch_data();
    void chineseOfTheTableAtTheFirstSwitch();
    void oneChineseTextManyEnglishOnes_data();
    void oneChineseTextManyEnglishOnes();
    void untouchedTextsStayChinese();
    void menuSizesAndLoginButtonByState();
    void languageDialogConfirm();
    void eightEventsKeepTheLanguage();
    void languageSwitchTime_data();
    void languageSwitchTime();

    void menuOpensWindowsByWord_data();
    void menuOpensWindowsByWord();
    void menuMarksTheSkinInUse_data();
    void menuMarksTheSkinInUse();
    void skinsThroughTheChooser();
    void refusedCustomPictureWarns();
    void backgroundFollowsTheWindow();

    void versionReplies_data();
    void versionReplies();
    void offlineStartAsksNothing();
    void promptOnAFixedDay();
    void promptButtons_data();
    void promptButtons();
    void updateFromThePrompt_data();
    void updateFromThePrompt();
    void updateFromTheVersionWindow();
    void updateRefusedWhileBusy_data();
    void updateRefusedWhileBusy();

private:
    Widget* Build();
    // Chooses the settings-menu item with exactly this word. The word has to be the one shown at
    // the moment, so the caller must know which language the menu is in.
    void Choose(Widget* w, const QString& word);
    const TextRow* Row(Widget* w, const QString& element);
    // Logs in as a user would, through the title bar and the login panel. The caller must have set
    // a service reply whose nickName is "Nick", because the helper waits for that name on the
    // login button.
    void LogInFromThePanel(Widget* w);

    // Members are destroyed in reverse order, which would take the clock away before the fixture.
    // cleanup() therefore resets both by hand in the order that is needed.
    std::unique_ptr<WidgetFixture> m_fx;
    std::unique_ptr<FixedClock> m_clock;
};

void AppearanceWidgetTest::init()
{
    m_fx = std::make_unique<WidgetFixture>(WidgetFixture::Engine::Real);
    // The day matters for the seven quiet days of the update prompt: 2024 is a leap year, so 25
    // February plus seven days passes 29 February and ends on 3 March.
    m_clock = std::make_unique<FixedClock>(QDate(2024, 2, 25));
    // Clock gets a plain pointer and m_clock stays the owner. The clock is in place before a test
    // calls Build(), so the start of the window already sees the fixed day.
    Clock::setInstance(m_clock.get());
}

void AppearanceWidgetTest::cleanup()
{
    // The fixture goes first, while the clock it may still ask is alive. Then the global pointer
    // is cleared, and only after that is the clock freed; freeing it earlier would leave Clock
    // with a dangling pointer.
    m_fx.reset();
    Clock::setInstance(nullptr);
    m_clock.reset();
}

// Builds the window and gives it a known geometry that the position checks rely on. With 1000 by
// 620 pixels at (100, 50) the centre lies at (600, 360).
Widget* AppearanceWidgetTest::Build()
{
    Widget* w = m_fx->build();
    w->setGeometry(100, 50, 1000, 620);
    return w;
}

void AppearanceWidgetTest::Choose(Widget* w, const QString& word)
{
    QListWidget* list = w->settingSelect()->getListWidget(0);
    const QList<QListWidgetItem*> items = list->findItems(word, Qt::MatchExactly);
    // Exactly one item must match; none or two fail with the rows of the menu in the message.
    // QVERIFY2 returns only from this helper, so the calling test carries on after the failure is
    // recorded.
    QVERIFY2(items.size() == 1, qPrintable(Rows(list).join(QLatin1Char('|'))));
    w->settingSelect()->show();
    // The signal below has no argument, so the choice is handed over as the current item of the
    // list. It has to be set before the signal is emitted.
    list->setCurrentItem(items.first());
    emit w->settingSelect()->clickedlist();
}

const TextRow* AppearanceWidgetTest::Row(Widget* w, const QString& element)
{
    for (const TextRow& row : w->appearance()->interfaceTextRows()) {
        if (row.element == element)
            return &row;
    }
    return nullptr;
}

void AppearanceWidgetTest::LogInFromThePanel(Widget* w)
{
    w->titleBar()->getPushButton(0)->click();
    LoginBtnAction* panel = w->accountWindows()->login();
    QVERIFY(panel->isVisible());
    // Typing begins only when the login flow has no decipher job pending, so the fields are filled
    // after that work is over and not alongside it.
    QVERIFY(QTest::qWaitFor([w]() { return w->accountFlows()->login()->pendingDecipherJobs() == 0; }, 30000));
    panel->getLineEdit(0)->setText(QStringLiteral("alice"));
    panel->getLineEdit(1)->setText(QStringLiteral("alice-pw-1"));
    // Box 1 is the user agreement. Without the tick a click on the login button ends in a warning,
    // as untouchedTextsStayChinese() shows.
    panel->getCheckBox(1)->setChecked(true);
    panel->getPushButton(0)->click();
    // The reply comes later through the event loop. The nickname on the title-bar button marks the
    // login as done, but further steps may still follow it, which is why callers go on waiting for
    // the menu.
    QTRY_COMPARE_WITH_TIMEOUT(w->titleBar()->getPushButton(0)->text(), QStringLiteral("Nick"), 30000);
}

// ---- the text table ----

void AppearanceWidgetTest::everyElementBothWays()
{
    Widget* w = Build();
    const QVector<TextRow>& rows = w->appearance()->interfaceTextRows();
    QVERIFY(!rows.isEmpty());
    // A null text means that the element of the row does not exist, while an empty text is
    // accepted here. Checking this first names the broken row before the comparisons below start.
    for (const TextRow& row : rows)
        QVERIFY2(!ReadTextRow(row).isNull(), qPrintable(row.element + QStringLiteral(": no such element")));
    QFile store(m_fx->storePath());
    QVERIFY(store.open(QIODevice::ReadOnly));
    // The raw bytes of the store are kept, so a later comparison notices a changed value as well
    // as a new key or a different order. The file is closed again because an open QFile cannot be
    // opened a second time at the end.
    const QByteArray storedBefore = store.readAll();
    store.close();

    // The Chinese routine runs on a window that is Chinese already. It still has to write the
    // texts of the table, and the list taken next is the reference for the way back.
    w->appearance()->RetranslateUiZh();
    const QStringList chinese = TableTexts(rows);
    for (const TextRow& row : rows)
        QCOMPARE(ReadTextRow(row), ExpectedRowText(row, TextLanguage::Chinese));

    w->appearance()->RetranslateUiEn();
    for (const TextRow& row : rows) {
        // A row without an English text is expected to go on showing its Chinese one after the
        // switch, so the expected value is taken from the Chinese column for it.
        const QString expected = row.english.isEmpty() ? ExpectedRowText(row, TextLanguage::Chinese)
                                                       : ExpectedRowText(row, TextLanguage::English);
        QVERIFY2(ReadTextRow(row) == expected, qPrintable(row.element));
    }
    const QStringList englishWidgets = Snapshot(w->appearance()->interfaceWindows());
    // A second English run on an English window must leave everything as it was. The snapshot also
    // covers sizes, fonts and style sheets, so a routine that enlarges a widget or appends to a
    // style on each run would be caught.
    w->appearance()->RetranslateUiEn();
    QCOMPARE(Snapshot(w->appearance()->interfaceWindows()), englishWidgets);

    // Back to Chinese: the table's Chinese, not the windows' first texts; and a second run changes nothing at all.
    w->appearance()->RetranslateUiZh();
    // Compared with the list taken after the first Chinese run, so a text that survives the way to
    // English but not the way back is found.
    QCOMPARE(TableTexts(rows), chinese);
    const QStringList chineseWidgets = Snapshot(w->appearance()->interfaceWindows());
    w->appearance()->RetranslateUiZh();
    QCOMPARE(Snapshot(w->appearance()->interfaceWindows()), chineseWidgets);

    // Nothing of the language reaches the store.
    QVERIFY(store.open(QIODevice::ReadOnly));
    QCOMPARE(store.readAll(), storedBefore);
}

// Looks at the table alone and switches nothing: each row needs a Chinese text, and an English
// text, where there is one, must be free of Chinese characters and full-width punctuation.
void AppearanceWidgetTest::englishIsFinished()
{
    Widget* w = Build();
    QStringList chineseOnly;
    for (const TextRow& row : w->appearance()->interfaceTextRows()) {
        QVERIFY2(!row.chinese.isEmpty(), qPrintable(row.element));
        // A missing English text is collected instead of failing at once, so the final comparison
        // shows the complete list of such rows, in table order. Adding a row without English makes
        // that comparison fail.
        if (row.english.isEmpty()) {
            chineseOnly << row.element;
            continue;
        }
        QVERIFY2(!HasChinese(row.english), qPrintable(row.element + QStringLiteral(": ") + row.english));
    }
    // Only the two agreement links keep their Chinese texts in English.
    QCOMPARE(chineseOnly,
             QStringList({QStringLiteral("LoginBtnAction::getLabel 4"), QStringLiteral("LoginBtnAction::getLabel 5")}));
}

// Qt Test calls this before init(), when no window exists yet. The element is therefore stored as
// a function that is applied to the window later, not as a text or a pointer to a widget.
void AppearanceWidgetTest::chineseOfTheTableAtTheFirstSwitch_data()
{
    QTest::addColumn<Element>("element");
    QTest::addColumn<QString>("chinese");
    QTest::newRow("status line label 3") << Element([](Widget* w) { return w->bottomDate()->getLabel(3)->text(); })
                                         << QStringLiteral("共:");
    QTest::newRow("status line label 5") << Element([](Widget* w) { return w->bottomDate()->getLabel(5)->text(); })
                                         << QStringLiteral("个文件");
    QTest::newRow("tool button 3") << Element([](Widget* w) { return w->actionBar()->getToolButton(3)->text(); })
                                   << QStringLiteral("追踪/查询");
    QTest::newRow("version label 3") << Element([](Widget* w) {
        return w->updateRoad()->versionWindow()->getLabel(3)->text();
    }) << QStringLiteral("当前版本：");
    QTest::newRow("packing label 3") << Element([](Widget* w) { return w->packRoad()->dialog()->getLabel(3)->text(); })
                                     << QStringLiteral("允许下面的用户解压");
    QTest::newRow("unpacking box 0") << Element([](Widget* w) {
        return w->unpackRoad()->dialog()->getCheckBox(0)->text();
    }) << QStringLiteral("解压后删除原来的文件");
    QTest::newRow("unpacking label 9") << Element([](Widget* w) {
        return w->unpackRoad()->dialog()->getLabel(9)->text();
    }) << QStringLiteral("设备标识:");
    QTest::newRow("advanced settings title")
        << Element([](Widget* w) { return w->packRoad()->advancedWindow()->titleBar()->getLabel(1)->text(); })
        << QStringLiteral("Varnix 高级设置");
    QTest::newRow("login label 1") << Element([](Widget* w) {
        return w->accountWindows()->login()->getLabel(1)->text();
    }) << QStringLiteral("用户名:");
    QTest::newRow("login label 2") << Element([](Widget* w) {
        return w->accountWindows()->login()->getLabel(2)->text();
    }) << QStringLiteral("密码 :");
    // The label holds HTML, and only the query part of its link is of interest. The text after the
    // first question mark is cut at the next single quote, so "?loginOpen=true'" gives
    // "loginOpen=true". If the word isLoginType is still present, the fixed answer "old target"
    // cannot match and makes the failure readable.
    QTest::newRow("forgotten password target") << Element([](Widget* w) {
        const QString html = w->accountWindows()->login()->getLabel(3)->text();
        return html.contains(QLatin1String("isLoginType"))
            ? QStringLiteral("old target")
            : html.section(QLatin1Char('?'), 1, 1).section(QLatin1Char('\''), 0, 0);
    }) << QStringLiteral("loginOpen=true");
    QTest::newRow("feedback button 0") << Element([](Widget* w) {
        return w->accountWindows()->help()->getPushButton(0)->text();
    }) << QStringLiteral("提交问题");
    QTest::newRow("maximise tool tip") << Element([](Widget* w) { return w->titleBar()->getPushButton(4)->toolTip(); })
                                       << QStringLiteral("最大化");
    QTest::newRow("main window title") << Element([](Widget* w) { return w->windowTitle(); })
                                       << QStringLiteral("Varnix");
}

// The first check runs on a new window, where a routine that skipped the language already in use
// would leave the constructor's text standing. The second check goes by way of English and must
// arrive at the same text.
void AppearanceWidgetTest::chineseOfTheTableAtTheFirstSwitch()
{
    QFETCH(Element, element);
    QFETCH(QString, chinese);
    Widget* w = Build();
    w->appearance()->RetranslateUiZh();
    QCOMPARE(element(w), chinese);
    w->appearance()->RetranslateUiEn();
    w->appearance()->RetranslateUiZh();
    QCOMPARE(element(w), chinese);
}

// Rows that share a Chinese text but not its English one. They show that a text belongs to its
// element and cannot be looked up by the Chinese word: "注销账号" becomes "cancel account" on one
// window and "OK" on a button of another.
void AppearanceWidgetTest::oneChineseTextManyEnglishOnes_data()
{
    QTest::addColumn<Element>("element");
    QTest::addColumn<QString>("chinese");
    QTest::addColumn<QString>("english");
    // The comparison is exact, so the case of the letters counts: the skin and packing windows use
    // "CANCEL", the other four rows with this word "Cancel".
    const QString cancel = QStringLiteral("取消");
    QTest::newRow("取消: skin") << Element([](Widget* w) {
        return w->appearance()->skinChooser()->getPushButton(7)->text();
    }) << cancel << QStringLiteral("CANCEL");
    QTest::newRow("取消: packing") << Element([](Widget* w) {
        return w->packRoad()->dialog()->getPushButton(2)->text();
    }) << cancel << QStringLiteral("CANCEL");
    QTest::newRow("取消: unpacking") << Element([](Widget* w) {
        return w->unpackRoad()->dialog()->getPushButton(2)->text();
    }) << cancel << QStringLiteral("Cancel");
    QTest::newRow("取消: advanced settings")
        << Element([](Widget* w) { return w->packRoad()->advancedWindow()->getPushButton(1)->text(); }) << cancel
        << QStringLiteral("Cancel");
    QTest::newRow("取消: logout") << Element([](Widget* w) {
        return w->accountWindows()->quitLogin()->getPushButton(1)->text();
    }) << cancel << QStringLiteral("Cancel");
    QTest::newRow("取消: verification") << Element([](Widget* w) {
        return w->accountWindows()->verification()->getPushButton(1)->text();
    }) << cancel << QStringLiteral("Cancel");
    QTest::newRow("软件版本: menu") << Element([](Widget* w) {
        return w->settingSelect()->getListWidget(0)->item(1)->text();
    }) << QStringLiteral("软件版本") << QStringLiteral("Version");
    QTest::newRow("软件版本: version window")
        << Element([](Widget* w) { return w->updateRoad()->versionWindow()->windowTitle(); })
        << QStringLiteral("软件版本") << QStringLiteral("Software Version");
    QTest::newRow("注销账号: cancellation")
        << Element([](Widget* w) { return w->accountWindows()->cancelAccount()->getLabel(0)->text(); })
        << QStringLiteral("注销账号") << QStringLiteral("cancel account");
    QTest::newRow("注销账号: verification")
        << Element([](Widget* w) { return w->accountWindows()->verification()->getPushButton(0)->text(); })
        << QStringLiteral("注销账号") << QStringLiteral("OK");
    QTest::newRow("退出登录: logout") << Element([](Widget* w) {
        return w->accountWindows()->quitLogin()->getLabel(0)->text();
    }) << QStringLiteral("退出登录") << QStringLiteral("log out");
    QTest::newRow("添加用户: packing") << Element([](Widget* w) {
        return w->packRoad()->dialog()->getPushButton(4)->text();
    }) << QStringLiteral("添加用户") << QStringLiteral("Add");
    QTest::newRow("添加用户: user picker")
        << Element([](Widget* w) { return w->packRoad()->userPicker()->m_titleBar->getLabel(1)->text(); })
        << QStringLiteral("添加用户") << QStringLiteral("AddUser");
    QTest::newRow("意见与反馈-Varnix: window")
        << Element([](Widget* w) { return w->accountWindows()->help()->windowTitle(); })
        << QStringLiteral("意见与反馈-Varnix") << QStringLiteral("Comments and Feedback -Varnix");
    QTest::newRow("意见与反馈-Varnix: title bar")
        << Element([](Widget* w) { return w->accountWindows()->help()->titleBar()->getLabel(1)->text(); })
        << QStringLiteral("意见与反馈-Varnix") << QStringLiteral("Suggest-Varnix");
}

void AppearanceWidgetTest::oneChineseTextManyEnglishOnes()
{
    QFETCH(Element, element);
    QFETCH(QString, chinese);
    QFETCH(QString, english);
    Widget* w = Build();
    // English comes first, so the Chinese text checked afterwards has been written by the switch
    // back and is not just left over from the constructor.
    w->appearance()->RetranslateUiEn();
    QCOMPARE(element(w), english);
    w->appearance()->RetranslateUiZh();
    QCOMPARE(element(w), chinese);
}

void AppearanceWidgetTest::untouchedTextsStayChinese()
{
    Widget* w = Build();
    // Windows outside the table keep everything their constructors set, in either language.
    QList<QWidget*> untouched;
    // Windows that the language routines must leave alone. When one of them gets translated, its
    // entry moves from this list into the text table's tests; until then a change of any text or
    // size in it fails here.
    untouched << w->appearance()->languageWindow() << w->updateRoad()->prompt() << w->catalog()->passwordPrompt()
              << w->entryEdits()->renameDialog() << w->progress()->progressWindow() << w->packRoad()->packChooser()
              << w->packRoad()->browseChooser() << w->unpackRoad()->unpackChooser()
              << w->entryEdits()->addFilesChooser() << w->fileViews()->quickLocations();
    QStringList before;
    for (QWidget* window : qAsConst(untouched)) {
        // A missing window would make the snapshot below work on a null pointer, so each entry is
        // checked first.
        QVERIFY(window);
        before += Snapshot(window);
    }
    // Takes the snapshot again in the same order as the loop above, so the result can be held
    // against it directly after each switch.
    const auto untouchedNow = [&untouched]() {
        QStringList now;
        for (QWidget* window : qAsConst(untouched))
            now += Snapshot(window);
        return now;
    };
    w->appearance()->RetranslateUiEn();
    QCOMPARE(untouchedNow(), before);
    w->appearance()->RetranslateUiZh();
    QCOMPARE(untouchedNow(), before);
    w->appearance()->RetranslateUiEn();
    // Single elements that stay Chinese in English, some of them inside windows that are otherwise
    // translated. The skin chooser, for example, gets the window title "Setting-BG-Varnix" while
    // the label in its own title bar keeps the Chinese words.
    QCOMPARE(w->titleBar()->getLabel(1)->text(), QStringLiteral("Varnix-文件管控专家"));
    QCOMPARE(w->appearance()->skinChooser()->titleBar()->getLabel(1)->text(), QStringLiteral("设置-皮肤-Varnix"));
    QCOMPARE(w->updateRoad()->versionWindow()->titleBar()->getLabel(1)->text(), QStringLiteral("软件版本"));
    QCOMPARE(w->updateRoad()->versionWindow()->getLabel(1)->text(), QStringLiteral("Varnix"));
    QCOMPARE(w->appearance()->languageWindow()->getCheckBox(0)->text(), QStringLiteral("简体中文"));
    QCOMPARE(w->appearance()->languageWindow()->getPushButton(0)->text(), QStringLiteral("确认"));
    QCOMPARE(w->appearance()->languageWindow()->titleBar()->getLabel(1)->text(), QStringLiteral("语言切换"));
    QCOMPARE(w->updateRoad()->prompt()->promptLabel()->text(), QStringLiteral("有新的版本立即更新吗?"));
    QCOMPARE(w->updateRoad()->prompt()->quietBox()->text(), QStringLiteral("7天内不再提醒"));
    QCOMPARE(w->updateRoad()->prompt()->cancelButton()->text(), QStringLiteral("取消"));
    QCOMPARE(w->pathBar()->getToolButton(0)->toolTip(), QStringLiteral("向上"));
    // These are the two rows without English that englishIsFinished() lists. The names of the
    // agreements sit inside a longer text, so the check is for a part of it.
    QVERIFY(w->accountWindows()->login()->getLabel(4)->text().contains(QStringLiteral("《客户协议》")));
    QVERIFY(w->accountWindows()->login()->getLabel(5)->text().contains(QStringLiteral("《法律说明》")));

    // Boxes keep their Chinese words.
    w->accountWindows()->login()->getCheckBox(1)->setChecked(false);
    // With the agreement box unticked the click ends in the first expected warning and no login
    // starts.
    w->accountWindows()->login()->getPushButton(0)->click();
    // A status-line progress of 30 counts as work in progress, so the update button on the version
    // window is answered with the second warning. The list compared below keeps the order in which
    // the two boxes came.
    w->bottomDate()->getProgressBar(0)->setValue(30);
    w->updateRoad()->versionWindow()->getPushButton(0)->click();
    QCOMPARE(m_fx->boxes.texts(),
             QStringList({QStringLiteral("请勾选用户协议！"), QStringLiteral("请等待当前操作完成后再更新")}));
}

// The sizes of the menu depend on the language and on the number of rows, and the login button is
// translated only when it shows the login word. The test drives both by changing the widgets
// directly, without a real login.
void AppearanceWidgetTest::menuSizesAndLoginButtonByState()
{
    Widget* w = Build();
    QListWidget* list = w->settingSelect()->getListWidget(0);
    QPushButton* login = w->titleBar()->getPushButton(0);
    w->appearance()->RetranslateUiEn();
    QCOMPARE(login->text(), QStringLiteral("Login"));
    QVERIFY(login->icon().isNull());
    // Three rows is the logged-out state. The popup and the list inside it have sizes of their
    // own, so both are checked after each switch.
    QCOMPARE(w->settingSelect()->size(), QSize(100, 100));
    QCOMPARE(list->size(), QSize(120, 110));
    QCOMPARE(Rows(list), QStringList({"BackGround", "Version", "Language"}));

    // Five rows (a user logged in); a nickname survives both routines.
    list->addItems({QStringLiteral("退出登录"), QStringLiteral("注销账号")});
    login->setText(QStringLiteral("Nick"));
    w->appearance()->RetranslateUiEn();
    QCOMPARE(w->settingSelect()->size(), QSize(130, 140));
    QCOMPARE(list->size(), QSize(150, 150));
    QCOMPARE(Rows(list), QStringList({"BackGround", "Version", "Language", "Logout", "CancelAccount"}));
    w->appearance()->RetranslateUiZh();
    QCOMPARE(login->text(), QStringLiteral("Nick"));
    // The Chinese sizes for five rows differ from the English ones in width only: 125 instead of
    // 130 for the popup and 110 instead of 150 for the list.
    QCOMPARE(w->settingSelect()->size(), QSize(125, 140));
    QCOMPARE(list->size(), QSize(110, 150));
    // Any count other than three takes the logged-in sizes; a short list gets only as many texts as it has rows.
    delete list->takeItem(4);
    w->appearance()->RetranslateUiEn();
    QCOMPARE(w->settingSelect()->size(), QSize(130, 140));
    QCOMPARE(Rows(list), QStringList({"BackGround", "Version", "Language", "Logout"}));
    // The routine goes by the text the button shows at the moment. "Nick" was left alone above,
    // whereas "Login" is recognised and turned into its Chinese counterpart.
    login->setText(QStringLiteral("Login"));
    w->appearance()->RetranslateUiZh();
    QCOMPARE(login->text(), QStringLiteral("登录"));

    // The verification window ends a countdown with the word of the language applied last.
    w->appearance()->RetranslateUiEn();
    QVERIFY(w->accountWindows()->verification()->isEnglish());
    QCOMPARE(w->accountWindows()->verification()->idleText(), QStringLiteral("SMS"));
    // In English the two record trees carry the same header.
    QCOMPARE(w->accountWindows()->query()->getTreeWidget(0)->headerItem()->text(3), QStringLiteral("User"));
    QCOMPARE(w->accountWindows()->query()->getTreeWidget(1)->headerItem()->text(3), QStringLiteral("User"));
    // Tree 2 has its captions in rows and not in a header, so its texts are checked through an
    // item: the fifth row, first column.
    QCOMPARE(w->accountWindows()->query()->getTreeWidget(2)->topLevelItem(4)->text(0), QStringLiteral("Device:"));
}

// The ticked box is the chosen language, and the texts follow only when an event applies it. The
// test checks both halves: a choice without confirm, and confirm itself.
void AppearanceWidgetTest::languageDialogConfirm()
{
    Widget* w = Build();
    LanguageChangeUI* language = w->appearance()->languageWindow();
    // A fresh start is Chinese.
    QVERIFY(language->getCheckBox(0)->isChecked());
    QVERIFY(w->appearance()->InterfaceIsChinese());
    QCOMPARE(CurrentTextLanguage(), TextLanguage::Chinese);

    // Boxes changed and the window closed by its title bar: nothing changes until the next event.
    language->show();
    Screenshot(language, QStringLiteral("language-window"));
    // The click changes what CurrentTextLanguage() reports at once, while the tool button goes on
    // showing Chinese after the window is closed. A click on a settings-menu item is the next
    // event that applies the choice.
    QTest::mouseClick(language->getCheckBox(1), Qt::LeftButton);
    language->titleBar()->getPushButton(1)->click();
    QVERIFY(language->isHidden());
    QCOMPARE(w->actionBar()->getToolButton(0)->text(), QStringLiteral("压缩/加密"));
    QCOMPARE(CurrentTextLanguage(), TextLanguage::English);
    Choose(w, QStringLiteral("皮肤"));
    QCOMPARE(w->actionBar()->getToolButton(0)->text(), QStringLiteral("Encode"));
    // The chooser opened by the menu is put away again, so that it does not stay open over the
    // second half of the test.
    w->appearance()->skinChooser()->hide();

    // Confirm hides the window and the popups that are open.
    w->show();
    // The menu has to be open before confirm is pressed. Otherwise the check that it is hidden
    // would hold without confirm doing anything.
    w->settingSelect()->show();
    language->show();
    QTest::mouseClick(language->getCheckBox(0), Qt::LeftButton);
    language->getPushButton(0)->click();
    QVERIFY(language->isHidden());
    QVERIFY(!w->settingSelect()->isVisible());
    QCOMPARE(w->actionBar()->getToolButton(0)->text(), QStringLiteral("压缩/加密"));
    QCOMPARE(w->titleBar()->getPushButton(1)->text(), QStringLiteral("设置"));
}

void AppearanceWidgetTest::eightEventsKeepTheLanguage()
{
    // Every request gets a reply that a login also accepts.
    m_fx->service.setDefaultReply(
        CannedReply::json(R"({"code":200,"msg":"ok","data":{"token":"tok-1","nickName":"Nick","userId":7}})"));
    Widget* w = Build();
    w->show();
    QListWidget* menu = w->settingSelect()->getListWidget(0);
    QPushButton* login = w->titleBar()->getPushButton(0);
    QToolButton* pack = w->actionBar()->getToolButton(0);
    // The rows of the menu tell the two login states apart: three when nobody is logged in, five
    // with the logout and cancellation items.
    const QStringList loggedOut = {"BackGround", "Version", "Language"};
    const QStringList loggedIn = {"BackGround", "Version", "Language", "Logout", "CancelAccount"};
    // Tests rows, tool button and popup size together. Before an event the steps below set the
    // tool button back to Chinese by hand; if "Encode" is there afterwards, that event has applied
    // the language and the text is not left over from an earlier step.
    const auto english = [&](const QStringList& rows) {
        return Rows(menu) == rows && pack->text() == QLatin1String("Encode")
            && w->settingSelect()->size() == (rows.size() == 3 ? QSize(100, 100) : QSize(130, 140));
    };

    // 1. The language window's confirm.
    w->appearance()->languageWindow()->getCheckBox(1)->click();
    w->appearance()->languageWindow()->getPushButton(0)->click();
    QVERIFY(english(loggedOut));

    // 2. A login from the panel.
    pack->setText(QStringLiteral("压缩/加密"));
    LogInFromThePanel(w);
    // The helper returns as soon as the nickname is shown. The menu rows and texts may come a
    // little later, so this check waits and does not compare at once.
    QTRY_VERIFY_WITH_TIMEOUT(english(loggedIn), 30000);

    // 3. A logout the service confirms.
    pack->setText(QStringLiteral("压缩/加密"));
    // The logout asks the service, so its effects arrive through the event loop. The button text
    // is waited for first, then the menu with its three rows.
    w->accountFlows()->logout()->Logout();
    QTRY_COMPARE_WITH_TIMEOUT(login->text(), QStringLiteral("Login"), 30000);
    QTRY_VERIFY_WITH_TIMEOUT(english(loggedOut), 30000);

    // 4. The automatic login from the stored token.
    QTRY_VERIFY_WITH_TIMEOUT(RunningRequestThreads() == 0, 30000);
    // The reply is changed only after the running requests have ended, so a request from the
    // logout is not answered with the new one. The automatic login gets no token or name in it and
    // has to take both from the store.
    m_fx->service.setDefaultReply(CannedReply::json(R"({"code":200,"msg":"ok","data":{}})"));
    // Token and nickname are written as an earlier login would have left them, and they must be
    // there before OnDoAutoLogin() is called.
    w->store()->write(QStringLiteral("Token"), QStringLiteral("tok-2"));
    w->store()->write(QStringLiteral("nickName"), QStringLiteral("Nick"));
    pack->setText(QStringLiteral("压缩/加密"));
    w->accountFlows()->login()->OnDoAutoLogin();
    // No waiting here: name, menu rows and language are in place when OnDoAutoLogin() returns,
    // before any reply from the service is handled.
    QCOMPARE(login->text(), QStringLiteral("Nick"));
    QVERIFY(english(loggedIn));

    // 5. An expired login.
    pack->setText(QStringLiteral("压缩/加密"));
    // The signal is emitted directly in place of a reply that reports the expiry. What is tested
    // is the reaction to it, a return to the three-row menu in English.
    emit w->pipeline()->LoginExpired();
    QTRY_VERIFY_WITH_TIMEOUT(english(loggedOut), 30000);
    QCOMPARE(login->text(), QStringLiteral("Login"));

    // 6. A cancelled account.
    w->accountFlows()->login()->OnDoAutoLogin();
    // Set after the automatic login, not before. That login applies the language itself and would
    // turn the text back to "Encode", which would leave nothing for the cancellation to prove.
    pack->setText(QStringLiteral("压缩/加密"));
    w->accountFlows()->cancelAccount()->OnVerificateSuccess();
    QTRY_VERIFY_WITH_TIMEOUT(english(loggedOut), 30000);
    QCOMPARE(login->text(), QStringLiteral("Login"));

    // 7. The network goes away.
    w->store()->write(QStringLiteral("Token"), QStringLiteral("tok-3"));
    // Logged in once more, so that the loss of the network has a login to end. As in the step
    // before, the tool button is set back to Chinese only afterwards.
    w->accountFlows()->login()->OnDoAutoLogin();
    pack->setText(QStringLiteral("压缩/加密"));
    m_fx->network.setOnline(false);
    QTRY_VERIFY_WITH_TIMEOUT(english(loggedOut), 30000);
    QCOMPARE(login->text(), QStringLiteral("Login"));
    // Checked with contains() because the boxes of the whole test are collected in one list and
    // other steps may have added to it.
    QVERIFY(m_fx->boxes.texts().contains(QStringLiteral("网络已经断开，请检查网络！")));

    // 8. Any click on a settings-menu item, before its window opens.
    pack->setText(QStringLiteral("压缩/加密"));
    // The menu is in English at this point. The first item gets its Chinese word back so that
    // Choose() finds it, and the language step then has to turn it into "BackGround" again before
    // the rows are compared.
    menu->item(0)->setText(QStringLiteral("皮肤"));
    Choose(w, QStringLiteral("皮肤"));
    QVERIFY(english(loggedOut));
    QVERIFY(w->appearance()->skinChooser()->isVisible());
    QCOMPARE(w->appearance()->skinChooser()->windowTitle(), QStringLiteral("Setting-BG-Varnix"));
    Screenshot(w, QStringLiteral("main-english"));
}

void AppearanceWidgetTest::languageSwitchTime_data()
{
    QTest::addColumn<int>("extraRows");
    QTest::addColumn<double>("limitMs");
    // Far below what a person notices, on any machine this runs on; a large folder may take longer, but never
    // grows out of proportion.
    QTest::newRow("the start folder") << 0 << 250.0;
    // The limit is twenty times that of the start folder. It is there to catch work that grows
    // faster than the number of rows, not to measure the speed of a machine.
    QTest::newRow("a folder of 10,000 files") << 10000 << 5000.0;
}

// Measures the time of one language switch, averaged over several rounds, and checks in each round
// that the type column really was rewritten. A switch that skipped the rows would otherwise look
// fast.
void AppearanceWidgetTest::languageSwitchTime()
{
    QFETCH(int, extraRows);
    QFETCH(double, limitMs);
    Widget* w = Build();
    w->show();
    QVERIFY(QTest::qWaitForWindowExposed(w));
    // The start folder's listing has arrived: nothing replaces the rows below while the switches run.
    QTRY_VERIFY_WITH_TIMEOUT(!w->folderListing()->isBusy() && w->treeWidget()->topLevelItemCount() > 0, 30000);
    QTreeWidget* tree = w->treeWidget();
    QList<QTreeWidgetItem*> rows;
    // The added rows start with the Chinese type text in column 3, the column the switch has to
    // translate.
    for (int i = 0; i < extraRows; ++i)
        rows << new QTreeWidgetItem(
            {QStringLiteral("file%1.txt").arg(i), QString(), QString(), QStringLiteral("txt文件"), QString()});
    // Added in one call, and the tree owns the items from here on. The pointers in rows stay
    // usable as long as the listing is not replaced, which is why the wait above comes first.
    tree->addTopLevelItems(rows);
    // The language chosen, as the language window's confirm sees it: the type column follows the choice.
    const auto choose = [w](bool english) {
        // Both boxes are set, so that exactly one is ticked whichever language was chosen before.
        // This is done without pressing confirm, since confirm would run a switch outside the
        // measured time.
        w->appearance()->languageWindow()->getCheckBox(1)->setChecked(english);
        w->appearance()->languageWindow()->getCheckBox(0)->setChecked(!english);
    };
    // A switch of the small folder is short, so it is repeated 20 times for a steadier average;
    // three rounds are enough for the large one.
    const int rounds = extraRows > 0 ? 3 : 20;
    qint64 elapsed = 0;
    QElapsedTimer clock;
    for (int i = 0; i < rounds; ++i) {
        choose(true);
        // The clock runs only around the routine itself. Ticking the boxes and the comparisons are
        // left out of the sum.
        clock.start();
        w->appearance()->RetranslateUiEn();
        elapsed += clock.nsecsElapsed();
        QCOMPARE(tree->topLevelItem(0)->text(3), QStringLiteral("folder")); // the parent row ".."
        // The last of the added rows stands for all of them: if it has its new text, the walk did
        // not stop early.
        if (extraRows > 0)
            QCOMPARE(rows.last()->text(3), QStringLiteral("txtfile"));
        choose(false);
        clock.start();
        w->appearance()->RetranslateUiZh();
        elapsed += clock.nsecsElapsed();
        QCOMPARE(tree->topLevelItem(0)->text(3), QStringLiteral("文件夹"));
        if (extraRows > 0)
            QCOMPARE(rows.last()->text(3), QStringLiteral("txt文件"));
    }
    // Nanoseconds divided by a million give milliseconds, and each round holds two switches. With
    // 20 rounds and a total of 400,000,000 ns that is 400 ms over 40 switches, so 10 ms each.
    const double perSwitch = elapsed / 1e6 / (2 * rounds);
    qInfo("one language switch (the whole table, its rules and the type column of %d rows): %.2f ms",
          tree->topLevelItemCount(), perSwitch);
    QVERIFY2(perSwitch < limitMs, qPrintable(QString::number(perSwitch)));
}

// ---- settings menu and skins ----

void AppearanceWidgetTest::menuOpensWindowsByWord_data()
{
    QTest::addColumn<bool>("english");
    QTest::addColumn<QString>("word");
    QTest::addColumn<QString>("window"); // object of the window opened, empty: none
    QTest::newRow("软件版本") << false << QStringLiteral("软件版本") << QStringLiteral("version");
    QTest::newRow("Version") << true << QStringLiteral("Version") << QStringLiteral("version");
    QTest::newRow("语言切换") << false << QStringLiteral("语言切换") << QStringLiteral("language");
    QTest::newRow("Language") << true << QStringLiteral("Language") << QStringLiteral("language");
    QTest::newRow("BackGround") << true << QStringLiteral("BackGround") << QStringLiteral("skin");
    // The unknown word is part of "软件版本", so the row also shows that the menu compares whole words
    // and does not look for a part of one.
    QTest::newRow("an unknown word") << false << QStringLiteral("版本") << QString();
}

void AppearanceWidgetTest::menuOpensWindowsByWord()
{
    QFETCH(bool, english);
    QFETCH(QString, word);
    QFETCH(QString, window);
    Widget* w = Build();
    // English is chosen through the language window's confirm, which also translates the menu.
    // Choose() can then find the English word.
    if (english) {
        w->appearance()->languageWindow()->getCheckBox(1)->click();
        w->appearance()->languageWindow()->getPushButton(0)->click();
    }
    // For the unknown word three rows are added to the three that are there. The word ends up at
    // index 5, behind the last row that gets a text, and is still the same when the menu looks at
    // it.
    QListWidget* list = w->settingSelect()->getListWidget(0);
    // Beyond the five rows the language gives texts to, so the language step leaves it as it is.
    if (window.isEmpty())
        list->addItems({QStringLiteral("a"), QStringLiteral("b"), word});
    Choose(w, word);
    const QMap<QString, QWidget*> windows = {{QStringLiteral("version"), w->updateRoad()->versionWindow()},
                                             {QStringLiteral("language"), w->appearance()->languageWindow()},
                                             {QStringLiteral("skin"), w->appearance()->skinChooser()}};
    // All three windows are looked at in each row, so a word that opens a second window besides
    // its own, or an unknown word that opens one, fails as well.
    for (auto it = windows.begin(); it != windows.end(); ++it) {
        QWidget* opened = it.value();
        QCOMPARE(opened->isVisible(), it.key() == window);
        if (it.key() != window)
            continue;
        QCOMPARE(opened->windowModality(), Qt::ApplicationModal);
        // The position is worked out from the geometry of the main window, so it depends on the
        // values set in Build().
        QCOMPARE(opened->pos(), CentredPosition(w->geometry(), opened->size()));
    }
    if (window == QLatin1String("version"))
        QCOMPARE(w->updateRoad()->versionWindow()->pos(), QPoint(350, 140));
    QVERIFY(!w->settingSelect()->isVisible());
    // The menu is closed and nothing stays selected in it, whether or not a window was opened.
    QVERIFY(list->selectedItems().isEmpty());
}

// Index 4 stands for a custom picture, as the stored picXuhao of "4" in skinsThroughTheChooser()
// shows. It has no tile among the four, so the expected mark is -1, meaning none.
void AppearanceWidgetTest::menuMarksTheSkinInUse_data()
{
    QTest::addColumn<int>("inUse");
    QTest::addColumn<int>("clicked");
    QTest::addColumn<int>("marked");
    QTest::newRow("tile 2 in use, tile 1 clicked before") << 2 << 1 << 2;
    QTest::newRow("a custom picture in use") << 4 << 3 << -1;
}

void AppearanceWidgetTest::menuMarksTheSkinInUse()
{
    QFETCH(int, inUse);
    QFETCH(int, clicked);
    QFETCH(int, marked);
    Widget* w = Build();
    ChangeBackGroundUI* chooser = w->appearance()->skinChooser();
    // The index in use is set directly. The click on another tile and the closing by the title bar
    // then leave a preview that was never confirmed, and the next opening has to mark the skin in
    // use and not the tile clicked last.
    chooser->softwareSerior = inUse;
    chooser->getPushButton(clicked)->click();
    chooser->titleBar()->getPushButton(1)->click();
    Choose(w, QStringLiteral("皮肤"));
    QVERIFY(chooser->isVisible());
    for (int tile = 0; tile < 4; ++tile) {
        // With marked at -1 the right side is false for each tile, so the same line checks that
        // none of the four is marked.
        QCOMPARE(chooser->tileMarked(tile), tile == marked);
        QCOMPARE(chooser->getPushButton(tile)->iconSize(), chooser->getPushButton(tile)->size());
    }
}

void AppearanceWidgetTest::skinsThroughTheChooser()
{
    // Takes the place of the real file dialogs: it records what was asked for and returns the
    // queued answers, so no dialog has to be operated by hand.
    RecordingFileDialogs dialogs;
    Widget* w = Build();
    w->show();
    QVERIFY(QTest::qWaitForWindowExposed(w));
    ChangeBackGroundUI* chooser = w->appearance()->skinChooser();
    const auto stored = [w](const QString& key) {
        QString value;
        value = w->store()->read(key);
        return value;
    };
    QCOMPARE(w->appearance()->background()->imagepath(), MainBackground::DefaultPicture());
    Screenshot(w, QStringLiteral("main-tile-0"));
    // Tile 0 is the picture at the start and has been checked above, so the loop begins at 1. Each
    // pass opens the chooser again, because confirm closes it.
    for (int tile = 1; tile <= 3; ++tile) {
        Choose(w, QStringLiteral("皮肤"));
        chooser->getPushButton(tile)->click();
        // A click on a tile only sets the pending picture. It reaches the store with button 6, the
        // confirm button, pressed next.
        QCOMPARE(w->appearance()->background()->pendingColor(), ChangeBackGroundUI::TilePictures().at(tile));
        chooser->getPushButton(6)->click();
        QVERIFY(chooser->isHidden());
        QCOMPARE(stored(QStringLiteral("backgroundpath")), ChangeBackGroundUI::TilePictures().at(tile));
        QCOMPARE(stored(QStringLiteral("picXuhao")), QString::number(tile));
        // The key originalpath belongs to custom pictures; with a shipped one it has to be empty.
        // After the custom picture below it holds the path of the file the user picked.
        QVERIFY(stored(QStringLiteral("originalpath")).isEmpty());
        QVERIFY(!w->appearance()->background()->bkLabel()->pixmap(Qt::ReturnByValue).isNull());
        Screenshot(w, QStringLiteral("main-tile-%1").arg(tile));
    }
    Choose(w, QStringLiteral("皮肤"));
    QVERIFY(chooser->tileMarked(3));
    Screenshot(chooser, QStringLiteral("skin-chooser"));

    // A custom picture: copied into the user's own picture folder (in the data folder; the program folder stays
    // untouched), both keys and the index stored. The dialog offers the user's pictures and the shipped ones.
    QImage picture(64, 48, QImage::Format_RGB32);
    picture.fill(Qt::darkCyan);
    const QString file = m_fx->folders.path(QStringLiteral("mine.jpg"));
    QVERIFY(picture.save(file));
    // The answer must be queued before the click on button 4, since that click asks the dialog for
    // a file.
    dialogs.queueAnswer(file);
    chooser->getPushButton(4)->click();
    QCOMPARE(dialogs.requests.last().places,
             (QList<FileDialogPlace> {
                 {QDir(m_fx->folders.dataDir()).filePath(QStringLiteral("image")), QStringLiteral("我的皮肤")},
                 {QDir(m_fx->folders.programDir()).filePath(QStringLiteral("image")), QStringLiteral("自带皮肤")}}));
    chooser->getPushButton(6)->click();
    // Copied on a thread of its own; applied and stored once the copy is complete.
    QTRY_VERIFY_WITH_TIMEOUT(!w->appearance()->background()->isBusy(), 30000);
    const QString copy = QDir(m_fx->folders.dataDir()).filePath(QStringLiteral("image/mine.jpg"));
    QVERIFY(QFile::exists(copy));
    // The copy must not land in the program folder, which holds the shipped pictures under the
    // same folder name "image".
    QVERIFY(!QFile::exists(QDir(m_fx->folders.programDir()).filePath(QStringLiteral("image/mine.jpg"))));
    QCOMPARE(stored(QStringLiteral("backgroundpath")), copy);
    QCOMPARE(stored(QStringLiteral("originalpath")), file);
    QCOMPARE(stored(QStringLiteral("picXuhao")), QStringLiteral("4"));
    Choose(w, QStringLiteral("皮肤"));
    for (int tile = 0; tile < 4; ++tile)
        QVERIFY(!chooser->tileMarked(tile));
}

void AppearanceWidgetTest::refusedCustomPictureWarns()
{
    RecordingFileDialogs dialogs;
    Widget* w = Build();
    ChangeBackGroundUI* chooser = w->appearance()->skinChooser();
    Choose(w, QStringLiteral("皮肤"));
    // A shipped picture is confirmed first. It gives the store and the background known values
    // that the refused picture must not replace.
    chooser->getPushButton(2)->click();
    chooser->getPushButton(6)->click();
    // Boxes from the start or the first choice are dropped, so the counts below concern the broken
    // file only.
    m_fx->boxes.clear();

    // The name ends in .png but the content is plain text, so the file can be chosen and fails
    // only when it is read as a picture.
    dialogs.queueAnswer(m_fx->folders.writeFile(QStringLiteral("broken.png"), "not a picture"));
    Choose(w, QStringLiteral("皮肤"));
    chooser->getPushButton(4)->click();
    QCOMPARE(m_fx->boxes.count(), 0); // a preview warns of nothing
    chooser->getPushButton(6)->click();
    QCOMPARE(m_fx->boxes.texts(), QStringList {QStringLiteral("背景图片设置失败")});
    QCOMPARE(m_fx->boxes.boxes().first().title, QStringLiteral("Warning"));
    // The chooser closes although the picture was refused; the warning is all the user sees of it.
    // Path, index and background must still be those of tile 2.
    QVERIFY(chooser->isHidden());
    QString value;
    value = w->store()->read(QStringLiteral("backgroundpath"));
    QCOMPARE(value, QStringLiteral(":/Image/P2.jpg"));
    value = w->store()->read(QStringLiteral("picXuhao"));
    QCOMPARE(value, QStringLiteral("2"));
    QCOMPARE(w->appearance()->background()->imagepath(), QStringLiteral(":/Image/P2.jpg"));
}

void AppearanceWidgetTest::backgroundFollowsTheWindow()
{
    Widget* w = Build();
    w->show();
    QVERIFY(QTest::qWaitForWindowExposed(w));
    QLabel* label = w->appearance()->background()->bkLabel();
    QCOMPARE(label->size(), w->size());
    QCOMPARE(label->pos(), QPoint(0, 0));
    // Beneath everything else of the window.
    QCOMPARE(w->children().indexOf(label) < w->children().indexOf(w->titleBar()), true);
    // The menu is opened only to see that resizing the window closes it. It is checked at the end,
    // once the resize has reached the label.
    w->settingSelect()->show();
    w->resize(1200, 700);
    // The resize may be delivered later through the event loop, so the size is waited for. The
    // picture has to be scaled along with the label, not only the label stretched.
    QTRY_COMPARE_WITH_TIMEOUT(label->size(), QSize(1200, 700), 30000);
    QCOMPARE(label->pixmap(Qt::ReturnByValue).size(), QSize(1200, 700));
    QVERIFY(!w->settingSelect()->isVisible());
}

// ---- version check ----

void AppearanceWidgetTest::versionReplies_data()
{
    // The column "applied" says whether the version of the reply reaches the store and the version
    // window, "box" which message must appear. An empty box means that no box at all may come.
    QTest::addColumn<QByteArray>("reply");
    QTest::addColumn<bool>("applied");
    QTest::addColumn<QString>("version");
    QTest::addColumn<bool>("prompt");
    QTest::addColumn<QString>("box");
    QTest::newRow("the running version") << QByteArray(R"({"code":200,"msg":"ok","data":{"versionNumber":"V1.1.3"}})")
                                         << true << QStringLiteral("V1.1.3") << false << QString();
    QTest::newRow("newer") << QByteArray(R"({"code":200,"msg":"ok","data":{"versionNumber":"V1.1.4"}})") << true
                           << QStringLiteral("V1.1.4") << true << QString();
    // An older version prompts too. The comparison is for equality with the running "V1.1.3" and
    // not for order, which is also why "v1.1.3" and "1.1.3" in the rows below bring the prompt.
    QTest::newRow("older") << QByteArray(R"({"code":200,"msg":"ok","data":{"versionNumber":"V1.1.2"}})") << true
                           << QStringLiteral("V1.1.2") << true << QString();
    QTest::newRow("lower-case letter") << QByteArray(R"({"code":200,"msg":"ok","data":{"versionNumber":"v1.1.3"}})")
                                       << true << QStringLiteral("v1.1.3") << true << QString();
    QTest::newRow("without the letter") << QByteArray(R"({"code":200,"msg":"ok","data":{"versionNumber":"1.1.3"}})")
                                        << true << QStringLiteral("1.1.3") << true << QString();
    // An empty version and a number both count as received and leave an empty text. Stored and
    // shown values then look the same as for a reply that was not applied; the prompt is what
    // tells the two apart.
    QTest::newRow("empty") << QByteArray(R"({"code":200,"msg":"ok","data":{"versionNumber":""}})") << true << QString()
                           << true << QString();
    QTest::newRow("a number") << QByteArray(R"({"code":200,"msg":"ok","data":{"versionNumber":2}})") << true
                              << QString() << true << QString();
    // Code 404 and a missing code do not stop the version from being applied. Code 500 does, and
    // its msg is shown in a box; a reply without msg or without versionNumber is dropped silently.
    QTest::newRow("404 with data") << QByteArray(R"({"code":404,"msg":"nf","data":{"versionNumber":"V1.2.0"}})") << true
                                   << QStringLiteral("V1.2.0") << true << QString();
    QTest::newRow("no code") << QByteArray(R"({"msg":"ok","data":{"versionNumber":"V2"}})") << true
                             << QStringLiteral("V2") << true << QString();
    QTest::newRow("500") << QByteArray(R"({"code":500,"msg":"维护中","data":{"versionNumber":"V9"}})") << false
                         << QString() << false << QStringLiteral("维护中");
    QTest::newRow("no msg") << QByteArray(R"({"code":200,"data":{"versionNumber":"V9"}})") << false << QString()
                            << false << QString();
    QTest::newRow("no versionNumber") << QByteArray(R"({"code":200,"msg":"ok","data":{}})") << false << QString()
                                      << false << QString();
}

void AppearanceWidgetTest::versionReplies()
{
    QFETCH(QByteArray, reply);
    QFETCH(bool, applied);
    QFETCH(QString, version);
    QFETCH(bool, prompt);
    QFETCH(QString, box);
    // Reply and device have to be set before Build(), because the window sends the version request
    // during its start.
    m_fx->service.setDefaultReply(CannedReply::json(reply));
    m_fx->device.os = QStringLiteral("debian");
    Widget* w = Build();
    // Waits for the request to arrive before waiting for the threads to end. The thread counts are
    // also 0 before anything has begun, so they alone would not prove that the check took place.
    QVERIFY(QTest::qWaitFor(
        [this]() {
            for (const RecordedRequest& request : m_fx->service.requests()) {
                if (request.path.endsWith("server/version/getCurrentVersion"))
                    return true;
            }
            return false;
        },
        30000));
    QTRY_VERIFY_WITH_TIMEOUT(RequestPipeline::RunningHashThreads() == 0 && RunningRequestThreads() == 0, 30000);
    // The reply's hooks, the queued SendVersion and the queued prompt decision.
    QVERIFY(RunPostedEvents(3));

    for (const RecordedRequest& request : m_fx->service.requests()) {
        if (!request.path.endsWith("server/version/getCurrentVersion"))
            continue;
        // The operating system of the device goes out as clientType, so "debian" set above has to
        // come back in the body, with nothing else in it.
        QCOMPARE(request.body, QByteArray(R"({"clientType":"debian"})"));
        QVERIFY(request.header("hash").size() == 32);
        QVERIFY(!request.hasHeader("Authorization")); // nobody is logged in
    }
    QString stored;
    stored = w->store()->read(QStringLiteral("Version"));
    // The store of a new fixture holds no version, so a reply that is not applied must leave the
    // key empty. The line edit is held against the same value.
    QCOMPARE(stored, applied ? version : QString());
    QCOMPARE(w->updateRoad()->versionWindow()->getLineEdit(1)->text(), applied ? version : QString());
    QCOMPARE(w->updateRoad()->versionWindow()->getLineEdit(0)->text(), QStringLiteral("V1.1.3"));
    QCOMPARE(w->updateRoad()->prompt()->isVisible(), prompt);
    // The main window is the reference for the position of the prompt, as it is for the windows
    // opened from the menu.
    if (prompt)
        QCOMPARE(w->updateRoad()->prompt()->pos(), CentredPosition(w->geometry(), w->updateRoad()->prompt()->size()));
    if (!box.isEmpty())
        QVERIFY(m_fx->boxes.texts().contains(box));
    else
        QVERIFY2(m_fx->boxes.count() == 0, qPrintable(m_fx->boxes.texts().join('|')));
}

void AppearanceWidgetTest::offlineStartAsksNothing()
{
    // The store is written before the window exists, so its folder has to be created here. Build()
    // then finds the value as if an earlier run had left it.
    QDir().mkpath(m_fx->folders.dataDir());
    QVERIFY(ConfigStore(m_fx->storePath()).write(QStringLiteral("Version"), QStringLiteral("V1.0.9")));
    // Offline before the window is built, because the decision whether to ask is taken at the
    // start.
    m_fx->network.setOnline(false);
    Widget* w = Build();
    QTRY_VERIFY_WITH_TIMEOUT(RequestPipeline::RunningHashThreads() == 0 && RunningRequestThreads() == 0, 30000);
    // Other requests are not excluded; only the version request must be missing from the list.
    for (const RecordedRequest& request : m_fx->service.requests())
        QVERIFY(!request.path.endsWith("server/version/getCurrentVersion"));
    // The version an earlier run received is shown; no prompt comes.
    QCOMPARE(w->updateRoad()->versionWindow()->getLineEdit(1)->text(), QStringLiteral("V1.0.9"));
    // Coming online later asks nothing either: the check belongs to the start.
    m_fx->network.setOnline(true);
    // Gives queued work from the change to online a turn, so that a request it might cause is
    // running before the thread counts are read.
    QCoreApplication::processEvents();
    QTRY_VERIFY_WITH_TIMEOUT(RequestPipeline::RunningHashThreads() == 0 && RunningRequestThreads() == 0, 30000);
    for (const RecordedRequest& request : m_fx->service.requests())
        QVERIFY(!request.path.endsWith("server/version/getCurrentVersion"));
    QVERIFY(!w->updateRoad()->prompt()->isVisible());
}

// ---- update prompt and update start ----

void AppearanceWidgetTest::promptOnAFixedDay()
{
    // Declined for seven days on 2024-02-25: quiet up to and including 2024-03-03.
    QDir().mkpath(m_fx->folders.dataDir());
    // Opened on the file the window will use. Switch and date must be written before Build(),
    // since the window takes the switch at its start and keeps it for the run.
    ConfigStore store(m_fx->storePath());
    QVERIFY(store.write(QStringLiteral("isTip"), QStringLiteral("0")));
    QVERIFY(store.write(QStringLiteral("tipTime"), QStringLiteral("2024-03-03")));
    // The stored date is still a quiet day, so the prompt stays away on it. One day later, on 4
    // March, the same call shows it.
    m_clock->setToday(QDate(2024, 3, 3));
    Widget* w = Build();
    w->updateRoad()->MaybeShowUpdatePrompt();
    QVERIFY(!w->updateRoad()->prompt()->isVisible());
    m_clock->setToday(QDate(2024, 3, 4));
    w->updateRoad()->MaybeShowUpdatePrompt();
    QVERIFY(w->updateRoad()->prompt()->isVisible());
    Screenshot(w->updateRoad()->prompt(), QStringLiteral("update-prompt"));
}

// The date in the first row is the fixed day plus seven: 25 February 2024 gives 3 March, with the
// leap day counted. Declining without the tick writes nothing, and accepting writes "1" and no
// date even when the box is ticked.
void AppearanceWidgetTest::promptButtons_data()
{
    QTest::addColumn<bool>("ok");
    QTest::addColumn<bool>("ticked");
    QTest::addColumn<QString>("isTip");
    QTest::addColumn<QString>("tipTime");
    QTest::newRow("取消 ticked") << false << true << QStringLiteral("0") << QStringLiteral("2024-03-03");
    QTest::newRow("取消 not ticked") << false << false << QString() << QString();
    QTest::newRow("确定 ticked") << true << true << QStringLiteral("1") << QString();
}

void AppearanceWidgetTest::promptButtons()
{
    QFETCH(bool, ok);
    QFETCH(bool, ticked);
    QFETCH(QString, isTip);
    QFETCH(QString, tipTime);
    Widget* w = Build();
    w->updateRoad()->MaybeShowUpdatePrompt();
    QVERIFY(w->updateRoad()->prompt()->isVisible());
    // The box is set before a button is pressed, because the buttons read it when they close the
    // prompt.
    w->updateRoad()->prompt()->quietBox()->setChecked(ticked);
    (ok ? w->updateRoad()->prompt()->okButton() : w->updateRoad()->prompt()->cancelButton())->click();
    QVERIFY(!w->updateRoad()->prompt()->isVisible());
    QString value;
    value = w->store()->read(QStringLiteral("isTip"));
    QCOMPARE(value, isTip);
    value = w->store()->read(QStringLiteral("tipTime"));
    QCOMPARE(value, tipTime);
    // What was written applies from the next start: this run keeps its switch.
    QCOMPARE(w->updateRoad()->promptSwitch(), QString());
    // Accepting starts the update and ends the program with code 0. After declining, the recorded
    // exit code must still be -1, the value it has while nobody has asked for an exit.
    if (ok)
        QTRY_COMPARE_WITH_TIMEOUT(m_fx->processes.exitCode, 0, 30000);
    else
        QCOMPARE(m_fx->processes.exitCode, -1);
}

void AppearanceWidgetTest::updateFromThePrompt_data()
{
    QTest::addColumn<bool>("starts");
    QTest::newRow("the script starts") << true;
    QTest::newRow("the interpreter cannot start") << false;
}

void AppearanceWidgetTest::updateFromThePrompt()
{
    QFETCH(bool, starts);
    Widget* w = Build();
    w->show();
    // The start of the window may have launched processes of its own, so the test counts from here
    // and not from zero.
    const int before = m_fx->processes.started.size();
    // Decides whether the recorded start reports success. The attempt is recorded in both rows,
    // and window, exit code and stored switch must come out the same.
    m_fx->processes.startResult = starts;
    w->updateRoad()->MaybeShowUpdatePrompt();
    w->updateRoad()->prompt()->okButton()->click();
    QTRY_COMPARE_WITH_TIMEOUT(m_fx->processes.exitCode, 0, 30000);
    QCOMPARE(m_fx->processes.started.size(), before + 1);
    const RecordingProcessControl::Started started = m_fx->processes.started.last();
    QCOMPARE(started.program, QStringLiteral("/bin/sh"));
    // The script is handed to the shell as an argument with its full path, so the empty working
    // directory checked next does not matter for finding it.
    QCOMPARE(started.arguments, QStringList {m_fx->folders.programDir() + QStringLiteral("/update.sh")});
    QVERIFY(started.workingDirectory.isEmpty());
    QVERIFY(w->isHidden());
    QString isTip;
    isTip = w->store()->read(QStringLiteral("isTip"));
    QCOMPARE(isTip, QStringLiteral("1"));
}

void AppearanceWidgetTest::updateFromTheVersionWindow()
{
    Widget* w = Build();
    const int before = m_fx->processes.started.size();
    Choose(w, QStringLiteral("软件版本"));
    Screenshot(w->updateRoad()->versionWindow(), QStringLiteral("version-window"));
    w->updateRoad()->versionWindow()->getPushButton(0)->click();
    // Two starts on this path: first endWatch.sh, then update.sh. The prompt's path starts
    // update.sh alone, so the order and the number are both checked here.
    QCOMPARE(m_fx->processes.started.size(), before + 2);
    const QString program = m_fx->folders.programDir();
    QCOMPARE(m_fx->processes.started.at(before).program, QStringLiteral("/bin/sh"));
    QCOMPARE(m_fx->processes.started.at(before).arguments, QStringList {program + QStringLiteral("/endWatch.sh")});
    QCOMPARE(m_fx->processes.started.at(before + 1).arguments, QStringList {program + QStringLiteral("/update.sh")});
    QTRY_COMPARE_WITH_TIMEOUT(m_fx->processes.exitCode, 0, 30000);
    // Neither the prompt nor its switch is touched on this path.
    QString isTip;
    isTip = w->store()->read(QStringLiteral("isTip"));
    QCOMPARE(isTip, QString());
}

// Busy is read from two places. With a command-line run active the progress window counts,
// otherwise the progress bar of the status line; the last row covers the first case.
void AppearanceWidgetTest::updateRefusedWhileBusy_data()
{
    QTest::addColumn<bool>("commandLineRun");
    QTest::addColumn<bool>("prompt");
    QTest::newRow("status line busy, version window") << false << false;
    QTest::newRow("status line busy, prompt") << false << true;
    QTest::newRow("progress window busy, prompt") << true << true;
}

void AppearanceWidgetTest::updateRefusedWhileBusy()
{
    QFETCH(bool, commandLineRun);
    QFETCH(bool, prompt);
    Widget* w = Build();
    if (commandLineRun) {
        // The run has to be marked active for the progress window to be asked. The status line is
        // left untouched in this row, so the refusal can come only from the value 20 set next.
        w->commandLineRun()->setActive(true);
        w->progress()->progressWindow()->setValue(20);
    } else {
        w->bottomDate()->getProgressBar(0)->setValue(60);
    }
    const int before = m_fx->processes.started.size();
    if (prompt) {
        w->updateRoad()->MaybeShowUpdatePrompt();
        w->updateRoad()->prompt()->okButton()->click();
        // The refused prompt stays open, so the user can press OK again once the work is done.
        // Nothing may have been written to isTip by then.
        QVERIFY(w->updateRoad()->prompt()->isVisible());
    } else {
        w->updateRoad()->versionWindow()->getPushButton(0)->click();
    }
    // Exactly one warning, no process started and no exit asked for: the refusal comes before any
    // step of the update.
    QCOMPARE(m_fx->boxes.texts(), QStringList {QStringLiteral("请等待当前操作完成后再更新")});
    QCOMPARE(m_fx->processes.started.size(), before);
    QCOMPARE(m_fx->processes.exitCode, -1);
    QString isTip;
    isTip = w->store()->read(QStringLiteral("isTip"));
    QCOMPARE(isTip, QString());
}

// Supplies main() with a QApplication, which widgets need, and runs the private slots. The moc
// file is included after it because the class with Q_OBJECT is defined in this source file and not
// in a header.
QTEST_MAIN(AppearanceWidgetTest)
#include "tst_appearance_widget.moc"
