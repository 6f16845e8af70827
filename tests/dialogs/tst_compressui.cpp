/*
 * Drives the compress dialog the way a user would and checks what it shows, stores and signals.
 * The tests build their own widgets, reach them by number through getters such as getPushButton
 * and getLineedit, then click, type or set text and read the result back. The numbers are a
 * contract: push button 1 is OK and 2 is Cancel, line edits 0 and 7 are the password and its
 * repeat. Size tests put a ScaleOverride in place before they construct anything, and the OK test
 * sets up its MessageRecorder and signal spy before the click.
 */
#include "DialogTestUtil.h"
#include "MessageRecorder.h"
#include "ScaleOverride.h"
#include "dialogs/CompressUI.h"
#include "widgets/DialogTitleBars.h"
#include "widgets/FramelessMove.h"

#include <QCheckBox>
#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QResizeEvent>
#include <QSignalSpy>
#include <QTabWidget>
#include <QTest>
#include <QTextEdit>

#include <functional>

using varnix::test::EyeButtonOf;
using varnix::test::MessageRecorder;
using varnix::test::ScaleOverride;
using varnix::test::ShowsPicture;

// QtTest runs the private slots as test functions. A slot whose name ends in _data is not a test
// itself: it fills the table for the slot of the same name, which then runs once per row. Renaming
// one of such a pair without the other leaves the test without its rows, and its QFETCH calls then
// fail.
class TestCompressUI : public QObject
{
    Q_OBJECT
private slots:
    void mapsHoldTheirKeys();
    void textsAtConstruction();
    void unplacedWidgetsStayHidden();
    void sizes_data();
    void sizes();
    void okCheck_data();
    void okCheck();
    void cancelHidesWithoutCloseSignal();
    void titleBarCloseReportsOnce();
    void storedPasswordFollowsTheField();
    void passwordFieldsTakeFifteenCharacters();
    void eyeButtonsToggleTheirOwnField();
    void echoModeSurvivesHiding();
    void titleBarFollowsDialogIcon();
    void titleBarSizes_data();
    void titleBarSizes();
};

void TestCompressUI::mapsHoldTheirKeys()
{
    CompressUI dialog;
    // One getter and the highest key it must answer. The keys are taken to run from 0 to last
    // without gaps, so adding a widget to the dialog means raising last here.
    struct Range
    {
        const char* name;
        // QObject is the common base of the returned widget types, which lets getters with
        // different return types sit in one table.
        std::function<QObject*(int)> get;
        int last;
    };
    // The lambdas hold the dialog by reference, so the table must not outlive it.
    const Range ranges[] = {
        {"label", [&](int k) { return dialog.getLabel(k); }, 12},
        {"combo", [&](int k) { return dialog.getcombobox(k); }, 1},
        {"line edit", [&](int k) { return dialog.getLineedit(k); }, 7},
        {"page", [&](int k) { return dialog.getWidget(k); }, 3},
        {"push button", [&](int k) { return dialog.getPushButton(k); }, 8},
        {"check box", [&](int k) { return dialog.getCheckBox(k); }, 4},
        {"tab widget", [&](int k) { return dialog.getTabWidget(k); }, 0},
        {"text edit", [&](int k) { return dialog.getTextEdit(k); }, 0},
        {"list", [&](int k) { return dialog.getListWidget(k); }, 1},
    };
    for (const Range& range : ranges) {
        // The bound is inclusive. For labels, last is 12, so keys 0 to 12 must give a widget,
        // while 13 and -1 must give null. A lookup that created or returned something for an
        // unknown key would fail the two checks after the loop.
        for (int key = 0; key <= range.last; ++key)
            QVERIFY2(range.get(key), qPrintable(QStringLiteral("%1 %2").arg(range.name).arg(key)));
        QVERIFY2(!range.get(range.last + 1), range.name);
        QVERIFY2(!range.get(-1), range.name);
    }
    // Ties the named keys to their numbers: CompressCombo and Compressck1 must reach the widgets
    // at 0, Maclist the list at 1. Renumbering a constant breaks this even if the getters still
    // work.
    QCOMPARE(dialog.getcombobox(CompressCombo), dialog.getcombobox(0));
    QCOMPARE(dialog.getCheckBox(Compressck1), dialog.getCheckBox(0));
    QCOMPARE(dialog.getListWidget(Maclist), dialog.getListWidget(1));
    QVERIFY(dialog.m_titleBar && dialog.m_tipLabel);
    QVERIFY(dialog.m_password.isEmpty());
}

void TestCompressUI::textsAtConstruction()
{
    CompressUI dialog;
    // The position in the list is the label's key, so the order matters: "CPU编号:" stands at index
    // 6 and is compared with label 6. An entry put in the middle shifts the ones after it.
    const QStringList labels = {"压缩文件名",
                                "分卷大小：",
                                "请输入文件密码:",
                                "仅允许下面的用户解压",
                                "操作系统类型:",
                                "当前MAC地址:",
                                "CPU编号:",
                                "软件启动时间:",
                                "设备标识:",
                                "ID:",
                                "仅允许下列设备标识或MAC地址解压",
                                "",
                                "请再次输入文件密码:"};
    for (int key = 0; key < labels.size(); ++key)
        QCOMPARE(dialog.getLabel(key)->text(), labels.at(key));
    // Indexed by key like the labels, so button 1 is "确定" (OK), button 2 "取消" (Cancel) and button
    // 3 "浏览" (browse).
    const QStringList buttons
        = {"", "确定", "取消", "浏览", "添加用户", "删除用户", "添加设备", "清除设备", "高级设置"};
    for (int key = 0; key < buttons.size(); ++key)
        QCOMPARE(dialog.getPushButton(key)->text(), buttons.at(key));
    QCOMPARE(dialog.getCheckBox(Compressck1)->text(), QStringLiteral("压缩后删除原来的文件"));
    QVERIFY(!dialog.getCheckBox(Compressck1)->isChecked());
    QCOMPARE(dialog.m_tipLabel->text(), QStringLiteral("温馨提示：若需追踪此文件,压缩期间请您保持登录状态！"));
    QCOMPARE(dialog.m_titleBar->getLabel(1)->text(), QStringLiteral("压缩文件名和参数-Varnix"));

    QTabWidget* tabs = dialog.getTabWidget(0);
    QCOMPARE(tabs->count(), 3);
    QCOMPARE(tabs->tabText(0), QStringLiteral("压缩选项"));
    QCOMPARE(tabs->tabText(1), QStringLiteral("权限管理"));
    QCOMPARE(tabs->tabText(2), QStringLiteral("设备证书"));
    // Compares pointers: the first tab must hold the same page object that getWidget(0) hands out,
    // not just one that looks like it.
    QCOMPARE(tabs->widget(0), dialog.getWidget(0));
    QCOMPARE(tabs->currentIndex(), 0);
    // Pins the length of the style sheet, not its text. An edit that changes the number of
    // characters fails here and needs a new count; one that keeps the length passes unnoticed.
    QCOMPARE(tabs->styleSheet().size(), 309);

    QComboBox* name = dialog.getcombobox(CompressCombo);
    QVERIFY(name->isEditable());
    QCOMPARE(name->count(), 0);
    QComboBox* volume = dialog.getcombobox(1);
    QVERIFY(!volume->isEditable());
    QCOMPARE(volume->count(), 4);
    const QStringList volumes = {"750M", "1G", "2G", "3G"};
    for (int i = 0; i < volumes.size(); ++i)
        QCOMPARE(volume->itemText(i), volumes.at(i));
    QCOMPARE(volume->currentText(), QStringLiteral("750M"));

    // Line edits 1 to 6 display values and refuse typing. The two password fields, 0 and 7, sit at
    // either end of that range and are checked separately below.
    for (int key = 1; key <= 6; ++key)
        QVERIFY2(dialog.getLineedit(key)->isReadOnly(), qPrintable(QString::number(key)));
    for (int key : {0, 7}) {
        QVERIFY(!dialog.getLineedit(key)->isReadOnly());
        QCOMPARE(dialog.getLineedit(key)->echoMode(), QLineEdit::Password);
    }
    QCOMPARE(dialog.getListWidget(Maclist)->selectionMode(), QAbstractItemView::ExtendedSelection);
    QVERIFY(dialog.windowFlags().testFlag(Qt::FramelessWindowHint));
    QCOMPARE(dialog.palette().color(QPalette::Window), QColor(QStringLiteral("#535353")));
}

void TestCompressUI::unplacedWidgetsStayHidden()
{
    CompressUI dialog;
    dialog.show();
    // isVisible() depends on the ancestors being shown too, so the checks below mean something
    // only once the dialog is up. Before that, a widget nobody had hidden would pass as well.
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));
    const QList<QWidget*> unplaced
        = {dialog.getLabel(11),   dialog.getPushButton(0), dialog.getCheckBox(1), dialog.getCheckBox(2),
           dialog.getCheckBox(3), dialog.getCheckBox(4),   dialog.getTextEdit(0)};
    // Qt shows the children of a window along with it unless they were hidden explicitly. These
    // widgets are children of the dialog outside its pages, so without an explicit hide they would
    // appear on top of its content.
    for (QWidget* widget : unplaced) {
        QCOMPARE(widget->parentWidget(), &dialog);
        QVERIFY(!widget->isVisible());
    }
    // The laid-out widgets all belong to the dialog and show on their page.
    QVERIFY(dialog.getcombobox(CompressCombo)->isVisible());
    QVERIFY(dialog.getPushButton(1)->isVisible());
    // Asks for ancestry instead of visibility, since a widget on a tab page that is not in front
    // reports itself as not visible although it is laid out.
    QVERIFY(dialog.isAncestorOf(dialog.getListWidget(0)));
    QVERIFY(dialog.getListWidget(Maclist)->isVisible());
}

void TestCompressUI::sizes_data()
{
    QTest::addColumn<double>("scale");
    QTest::addColumn<QSize>("window");
    QTest::addColumn<QSize>("okButton");
    QTest::addColumn<QSize>("separator");
    QTest::addColumn<int>("nameFontPixels");
    QTest::addColumn<int>("passwordHeight");
    QTest::addColumn<QSize>("eye");
    // The scaled sizes are the 96 dpi ones multiplied and cut down to whole pixels, not rounded.
    // At 1.25 the window height is 590 * 1.25 = 737.5, giving 737; at 1.5 the OK button width is
    // 65 * 1.5 = 97.5, giving 97. A switch to rounding would break rows here.
    QTest::newRow("96 dpi") << 1.0 << QSize(540, 590) << QSize(65, 30) << QSize(370, 2) << 15 << 25 << QSize(28, 17);
    QTest::newRow("120 dpi") << 1.25 << QSize(675, 737) << QSize(81, 37) << QSize(462, 2) << 18 << 31 << QSize(35, 21);
    QTest::newRow("144 dpi") << 1.5 << QSize(810, 885) << QSize(97, 45) << QSize(555, 3) << 22 << 37 << QSize(42, 25);
}

void TestCompressUI::sizes()
{
    QFETCH(double, scale);
    // Has to stand before the dialog: the sizes are read right after construction, with no later
    // step that would apply a changed scale.
    ScaleOverride override(scale);
    CompressUI dialog;
    // QTEST compares with the named column of the current row. Together with the next check, which
    // makes minimum and maximum equal, this shows that the window has a fixed size.
    QTEST(dialog.maximumSize(), "window");
    QCOMPARE(dialog.minimumSize(), dialog.maximumSize());
    QTEST(dialog.getPushButton(1)->maximumSize(), "okButton");
    QTEST(dialog.getPushButton(2)->maximumSize(), "okButton");
    // The two separators: the lines on the permissions page and in the device panel.
    QList<QLabel*> separators;
    // Finds the lines by picture width, as they have no key of their own. A label without a
    // picture gives width 0 and the title bar icon is far below 100, while the narrowest separator
    // is 370. Another wide picture added to the dialog would be caught too and upset the count of
    // 2.
    for (QLabel* label : dialog.findChildren<QLabel*>())
        if (label->pixmap(Qt::ReturnByValue).width() > 100)
            separators.append(label);
    QCOMPARE(separators.size(), 2);
    for (QLabel* line : separators) {
        QTEST(line->maximumSize(), "separator");
        QTEST(line->pixmap(Qt::ReturnByValue).size(), "separator");
    }
    QFETCH(int, nameFontPixels);
    // The font size is part of the style sheet text, so the whole string is compared. At 1.25 it
    // must read 18px, from 15 * 1.25 = 18.75 cut down.
    QCOMPARE(dialog.getcombobox(CompressCombo)->styleSheet(),
             QStringLiteral("font-size: %1px; color: #CCCCCC;border: 1px solid gray;background-color: #424242;")
                 .arg(nameFontPixels));
    for (int key : {0, 7}) {
        QLineEdit* field = dialog.getLineedit(key);
        // Fixed at 25 scaled, then allowed down to 6 px at every scale.
        QTEST(field->maximumHeight(), "passwordHeight");
        QCOMPARE(field->minimumHeight(), 6);
        QTEST(EyeButtonOf(field)->maximumSize(), "eye");
        // The right margin keeps the eye button off the field's edge. It is cut down as well: 3, 3
        // and 4 pixels for the three scales, the last from 4.5.
        QCOMPARE(field->layout()->contentsMargins(), QMargins(0, 0, int(3 * scale), 0));
    }
}

void TestCompressUI::okCheck_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("password");
    QTest::addColumn<bool>("accepted");
    // Expected both in the field and in m_password after the click. A refused name empties the
    // password, so "abc123" becomes empty there, while an accepted one leaves it in place.
    QTest::addColumn<QString>("passwordAfter");
    QTest::newRow("name and password") << "/tmp/a.vnx"
                                       << "abc123" << true << "abc123";
    QTest::newRow("name, no password") << "/tmp/a.vnx"
                                       << "" << true << "";
    // The name counts as missing when nothing but white space is in it, tabs included. Blanks
    // around a real name do not matter for the decision, and the edit text keeps them.
    QTest::newRow("blank name") << "   "
                                << "abc123" << false << "";
    QTest::newRow("blanks and a tab") << " \t "
                                      << "" << false << "";
    QTest::newRow("name with blanks around") << " /tmp/a.vnx "
                                             << "" << true << "";
    QTest::newRow("no name") << ""
                             << "abc123" << false << "";
    QTest::newRow("nothing") << ""
                             << "" << false << "";
}

void TestCompressUI::okCheck()
{
    QFETCH(QString, name);
    QFETCH(QString, password);
    QFETCH(bool, accepted);
    // Set up before the click, so that a warning raised by it is recorded and can be counted
    // below.
    MessageRecorder boxes;
    CompressUI dialog;
    dialog.show();
    dialog.getcombobox(CompressCombo)->setEditText(name);
    dialog.getLineedit(0)->setText(password);
    dialog.getLineedit(7)->setText(QStringLiteral("repeat"));
    // A spy records signals from its construction on, so it has to exist before the click.
    QSignalSpy started(&dialog, &CompressUI::StartCompress);

    dialog.getPushButton(1)->click();

    // click() runs the connected handlers before it returns, so signal, visibility and texts can
    // be read at once. Accepting emits StartCompress once and hides the dialog; refusing emits
    // nothing and leaves it open for another try.
    QCOMPARE(started.count(), accepted ? 1 : 0);
    QCOMPARE(dialog.isVisible(), !accepted);
    QTEST(dialog.getLineedit(0)->text(), "passwordAfter");
    QTEST(dialog.m_password, "passwordAfter");
    // The archive name is the box's edit text and survives the clearing of its items.
    QCOMPARE(dialog.getcombobox(CompressCombo)->currentText(), name);
    // The repeat field keeps its text in both outcomes, even when the first password field is
    // emptied.
    QCOMPARE(dialog.getLineedit(7)->text(), QStringLiteral("repeat"));
    if (accepted) {
        QCOMPARE(boxes.count(), 0);
    } else {
        QCOMPARE(boxes.count(), 1);
        QCOMPARE(boxes.boxes().first().title, QStringLiteral("Warning"));
        QCOMPARE(boxes.boxes().first().text, QStringLiteral("请输入正确的路径！"));
        QCOMPARE(boxes.boxes().first().buttons, int(varnix::MessageBoxRequest::Ok));
    }
}

// Cancel and the title bar's close button both hide the dialog but differ in what they report:
// Cancel emits neither CloseCompressUi nor StartCompress. It also empties the password field, and
// with it the stored copy.
void TestCompressUI::cancelHidesWithoutCloseSignal()
{
    CompressUI dialog;
    dialog.show();
    dialog.getcombobox(CompressCombo)->setEditText(QStringLiteral("/tmp/b.vnx"));
    dialog.getLineedit(0)->setText(QStringLiteral("secret1"));
    QSignalSpy closed(&dialog, &CompressUI::CloseCompressUi);
    QSignalSpy started(&dialog, &CompressUI::StartCompress);
    dialog.getPushButton(2)->click();
    QVERIFY(!dialog.isVisible());
    QVERIFY(dialog.getLineedit(0)->text().isEmpty());
    QVERIFY(dialog.m_password.isEmpty());
    QCOMPARE(closed.count(), 0);
    QCOMPARE(started.count(), 0);
}

void TestCompressUI::titleBarCloseReportsOnce()
{
    CompressUI dialog;
    dialog.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));
    QSignalSpy closed(&dialog, &CompressUI::CloseCompressUi);
    dialog.m_titleBar->getPushButton(1)->click();
    // Exactly one report is expected. A close path that emitted the signal in the button handler
    // and again while closing would give 2.
    QCOMPARE(closed.count(), 1);
    QVERIFY(!dialog.isVisible());
    // Closed, not destroyed: it opens again with its content.
    dialog.getLineedit(7)->setText(QStringLiteral("kept"));
    dialog.show();
    QCOMPARE(dialog.getLineedit(7)->text(), QStringLiteral("kept"));
}

// Typing, setText and clear are tried in turn, since the stored copy must follow them alike. A
// handler tied to QLineEdit::textEdited would pass the typing step and miss the other two, because
// that signal is not sent for changes made by code.
void TestCompressUI::storedPasswordFollowsTheField()
{
    CompressUI dialog;
    QLineEdit* field = dialog.getLineedit(0);
    QTest::keyClicks(field, QStringLiteral("pa55"));
    QCOMPARE(dialog.m_password, QStringLiteral("pa55"));
    field->setText(QStringLiteral("other"));
    QCOMPARE(dialog.m_password, QStringLiteral("other"));
    field->clear();
    QCOMPARE(dialog.m_password, QString());
    // The repeated password is not kept.
    dialog.getLineedit(7)->setText(QStringLiteral("again"));
    QCOMPARE(dialog.m_password, QString());
}

void TestCompressUI::passwordFieldsTakeFifteenCharacters()
{
    CompressUI dialog;
    for (int key : {0, 7}) {
        QLineEdit* field = dialog.getLineedit(key);
        // Types 18 digits into a field limited to 15: the first 15 stay, the last three are
        // dropped. The stored password is checked afterwards, so it cannot hold more than the
        // field shows.
        QTest::keyClicks(field, QStringLiteral("123456789012345678"));
        QCOMPARE(field->text(), QStringLiteral("123456789012345"));
    }
    QCOMPARE(dialog.m_password.size(), 15);
}

void TestCompressUI::eyeButtonsToggleTheirOwnField()
{
    CompressUI dialog;
    QLineEdit* password = dialog.getLineedit(0);
    QLineEdit* repeat = dialog.getLineedit(7);
    QPushButton* eye = EyeButtonOf(password);
    QPushButton* repeatEye = EyeButtonOf(repeat);
    // Checked first because the pointers are used below, and because two fields sharing one button
    // would make the later checks meaningless.
    QVERIFY(eye && repeatEye && eye != repeatEye);
    QVERIFY(ShowsPicture(eye, QStringLiteral(":/NoSee.png")));

    // The picture tells the current state: NoSee while the text is masked, CanSee while it is
    // readable. Mode and picture must change together, and the other field must keep both of its
    // own.
    eye->click();
    QCOMPARE(password->echoMode(), QLineEdit::Normal);
    QVERIFY(ShowsPicture(eye, QStringLiteral(":/CanSee.png")));
    QCOMPARE(repeat->echoMode(), QLineEdit::Password);
    QVERIFY(ShowsPicture(repeatEye, QStringLiteral(":/NoSee.png")));
    // The button stays the last item of the field's layout, at its right end.
    auto* inner = qobject_cast<QHBoxLayout*>(password->layout());
    QCOMPARE(inner->itemAt(inner->count() - 1)->widget(), eye);
    QCOMPARE(inner->itemAt(inner->count() - 1)->alignment(), Qt::AlignRight);

    eye->click();
    QCOMPARE(password->echoMode(), QLineEdit::Password);
    QVERIFY(ShowsPicture(eye, QStringLiteral(":/NoSee.png")));

    repeatEye->click();
    QCOMPARE(repeat->echoMode(), QLineEdit::Normal);
    QCOMPARE(password->echoMode(), QLineEdit::Password);
}

void TestCompressUI::echoModeSurvivesHiding()
{
    CompressUI dialog;
    dialog.show();
    EyeButtonOf(dialog.getLineedit(7))->click();
    // Cancel hides the dialog and clears the password, but the echo mode and the eye picture must
    // come through unchanged, as they have to match when the dialog opens again.
    dialog.getPushButton(2)->click();
    dialog.show();
    QCOMPARE(dialog.getLineedit(7)->echoMode(), QLineEdit::Normal);
    QVERIFY(ShowsPicture(EyeButtonOf(dialog.getLineedit(7)), QStringLiteral(":/CanSee.png")));
}

void TestCompressUI::titleBarFollowsDialogIcon()
{
    CompressUI dialog;
    QLabel* icon = dialog.m_titleBar->getLabel(0);
    // This bar has labels 0 (icon) and 1 (title) and buttons 0 (minimize) and 1 (close), so key 2
    // must give null for both.
    QVERIFY(!dialog.m_titleBar->getLabel(2));
    QVERIFY(!dialog.m_titleBar->getPushButton(2));
    QPixmap blue(32, 32);
    blue.fill(Qt::blue);

    // Qt sends the WindowIconChange event from inside setWindowIcon, so the bar has already
    // reacted when the next line reads its label.
    dialog.setWindowIcon(QIcon(blue));
    const QImage shown = icon->pixmap(Qt::ReturnByValue).toImage();
    // The 32 by 32 picture has to be scaled to the label's size. The colour is sampled in the
    // middle, away from any blending at the edges.
    QCOMPARE(shown.size(), icon->size());
    QCOMPARE(shown.pixelColor(shown.width() / 2, shown.height() / 2), QColor(Qt::blue));

    // The icon change is consumed, so the dialog itself never sees it; other events pass on untouched.
    QEvent iconChange(QEvent::WindowIconChange);
    // Calls the filter directly to read its result: true stops an event before it reaches the
    // watched object, false lets it through.
    QVERIFY(dialog.m_titleBar->eventFilter(&dialog, &iconChange));
    QResizeEvent resize(QSize(10, 10), QSize(5, 5));
    QVERIFY(!dialog.m_titleBar->eventFilter(&dialog, &resize));
}

void TestCompressUI::titleBarSizes_data()
{
    QTest::addColumn<double>("scale");
    QTest::addColumn<int>("height");
    QTest::addColumn<int>("icon");
    QTest::addColumn<QSize>("minimizeIcon");
    QTest::addColumn<int>("closeIcon");
    QTest::addColumn<int>("space");
    QTest::addColumn<int>("packMargin");
    QTest::addColumn<int>("unpackMargin");
    // Sizes are cut down to whole pixels: the close icon goes 13, 16 (from 16.25) and 19 (from
    // 19.5). The margin of the pack bar follows the scale, 10, 12 and 15, while that of the unpack
    // bar stays 10.
    QTest::newRow("96 dpi") << 1.0 << 25 << 15 << QSize(15, 14) << 13 << 5 << 10 << 10;
    QTest::newRow("120 dpi") << 1.25 << 31 << 18 << QSize(18, 17) << 16 << 6 << 12 << 10;
    QTest::newRow("144 dpi") << 1.5 << 37 << 22 << QSize(22, 21) << 19 << 7 << 15 << 10;
}

void TestCompressUI::titleBarSizes()
{
    QFETCH(double, scale);
    QFETCH(int, packMargin);
    QFETCH(int, unpackMargin);
    ScaleOverride override(scale);
    // Declared ahead of the bars that take it: locals are destroyed in reverse order, so both bars
    // are gone before their host is.
    QWidget host;
    CompressTitleBar pack(&host);
    DeCompressTitleBar unpack(&host);
    QCOMPARE(pack.getLabel(1)->text(), QStringLiteral("压缩文件名和参数-Varnix"));
    QCOMPARE(unpack.getLabel(1)->text(), QStringLiteral("解压文件名和参数-Varnix"));
    // The title fonts differ by one point between the bars and are the same in every row, as they
    // are given in points and not multiplied by the scale.
    QCOMPARE(pack.getLabel(1)->font().pointSize(), 10);
    QCOMPARE(unpack.getLabel(1)->font().pointSize(), 11);
    QCOMPARE(pack.layout()->contentsMargins(), QMargins(packMargin, 0, packMargin, 0));
    QCOMPARE(unpack.layout()->contentsMargins(), QMargins(unpackMargin, 0, unpackMargin, 0));
    // The casts give both pointers one type. A braced list of two different pointer types would
    // not compile in a range-based for.
    for (SmallTitleBar* bar : {static_cast<SmallTitleBar*>(&pack), static_cast<SmallTitleBar*>(&unpack)}) {
        QTEST(bar->maximumHeight(), "height");
        QFETCH(int, icon);
        QCOMPARE(bar->getLabel(0)->maximumSize(), QSize(icon, icon));
        // No icon has been set on the host, so the label must still be without a picture.
        QVERIFY(bar->getLabel(0)->pixmap(Qt::ReturnByValue).isNull());
        QTEST(bar->getPushButton(0)->iconSize(), "minimizeIcon");
        QFETCH(int, closeIcon);
        QCOMPARE(bar->getPushButton(1)->iconSize(), QSize(closeIcon, closeIcon));
        // Items 1 and 3 of the layout must be the gaps. spacerItem() returns null for a widget
        // item, so reordering the bar would make these lines crash instead of reporting a
        // mismatch.
        QTEST(bar->layout()->itemAt(1)->spacerItem()->sizeHint().width(), "space");
        QTEST(bar->layout()->itemAt(3)->spacerItem()->sizeHint().width(), "space");
        QCOMPARE(bar->palette().color(QPalette::Window), QColor(QStringLiteral("#767676")));
    }
}

// Supplies main() with a QApplication, which widgets need. The .moc file is included because a
// Q_OBJECT class defined in a .cpp file needs its generated code in the same translation unit.
QTEST_MAIN(TestCompressUI)
#include "tst_compressui.moc"
