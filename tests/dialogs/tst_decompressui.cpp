/*
 * Checks the unpack dialog through its numbered widgets: texts, scaled sizes, the password field
 * with its hint and eye button, the browse button and closing. The tests create their own
 * DeCompressUI, act on it by clicks, keys or setText and read the widgets back. Visibility and
 * position are read after the dialog has been shown, since they are not settled before. Two
 * helpers must exist ahead of what they influence: ScaleOverride before the dialog, and
 * RecordingFileDialogs before the click on browse.
 */
#include "DialogTestUtil.h"
#include "ScaleOverride.h"
#include "core/platform/FileDialogs.h"
#include "dialogs/DeCompressUI.h"
#include "widgets/DialogTitleBars.h"

#include <QCheckBox>
#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QSignalSpy>
#include <QTabWidget>
#include <QTest>

#include <functional>

using varnix::test::EyeButtonOf;
using varnix::test::ScaleOverride;
using varnix::test::ShowsPicture;

namespace {

// The hint label inside the password field.
QLabel* HintOf(QLineEdit* field)
{
    // findChild searches the field's children and returns the first match or null, so this relies
    // on the hint being the one label inside the field.
    return field->findChild<QLabel*>();
}

} // namespace

class TestDeCompressUI : public QObject
{
    Q_OBJECT
private slots:
    void mapsHoldTheirKeys();
    void textsAtConstruction();
    void sizes_data();
    void sizes();
    void passwordTakesFifteenCharacters();
    void hintShowsWhileFieldIsEmpty();
    void eyeButtonTogglesAndSurvivesHiding();
    void browseAsksForASaveName_data();
    void browseAsksForASaveName();
    void bottomRowReadsTipThenOkThenCancel();
    void titleBarCloseOnlyHides();
};

void TestDeCompressUI::mapsHoldTheirKeys()
{
    DeCompressUI dialog;
    // Lists present and absent keys one by one, because the numbering has gaps and a plain upper
    // bound would not do.
    struct Keys
    {
        const char* name;
        std::function<QObject*(int)> get;
        QList<int> present;
        QList<int> absent;
    };
    // Labels 2 and 7 and push button 0 do not exist here and must give null, so callers cannot
    // count on an unbroken run of keys. The lambdas refer to the dialog, which must outlive the
    // table.
    const Keys maps[] = {
        {"label", [&](int k) { return dialog.getLabel(k); }, {0, 1, 3, 4, 5, 6, 8, 9, 10}, {-1, 2, 7, 11}},
        {"combo", [&](int k) { return dialog.getcombobox(k); }, {0}, {1}},
        {"line edit", [&](int k) { return dialog.getLineedit(k); }, {0, 1, 2, 3, 4, 5, 6}, {7}},
        {"page", [&](int k) { return dialog.getWidget(k); }, {0, 1}, {2}},
        {"push button", [&](int k) { return dialog.getPushButton(k); }, {1, 2, 3}, {0, 4}},
        {"check box", [&](int k) { return dialog.getCheckBox(k); }, {0}, {1}},
        {"tab widget", [&](int k) { return dialog.getTabWidget(k); }, {0}, {1}},
    };
    for (const Keys& map : maps) {
        for (int key : map.present)
            QVERIFY2(map.get(key), qPrintable(QStringLiteral("%1 %2").arg(map.name).arg(key)));
        for (int key : map.absent)
            QVERIFY2(!map.get(key), qPrintable(QStringLiteral("%1 %2").arg(map.name).arg(key)));
    }
    QCOMPARE(dialog.getcombobox(DeCompressCombo), dialog.getcombobox(0));
    QCOMPARE(dialog.getLineedit(DeCompressLineEdit), dialog.getLineedit(0));
    QVERIFY(dialog.m_titleBar && dialog.m_tipLabel);
}

void TestDeCompressUI::textsAtConstruction()
{
    DeCompressUI dialog;
    // A map rather than a list, as the keys skip 2 and 7. The loop below asks for the labels by
    // key, so the order of entries does not matter.
    const QMap<int, QString> labels = {
        {0, "解压文件名"},    {1, "分卷大小："}, {3, "当前MAC地址:"}, {4, "软件启动时间:"}, {5, "请输入文件密码:"},
        {6, "操作系统类型:"}, {8, "CPU编号:"},   {9, "VNXHA签名:"},   {10, "用户(ID):"},
    };
    for (auto it = labels.begin(); it != labels.end(); ++it)
        QCOMPARE(dialog.getLabel(it.key())->text(), it.value());
    QCOMPARE(dialog.getPushButton(1)->text(), QStringLiteral("确定"));
    QCOMPARE(dialog.getPushButton(2)->text(), QStringLiteral("取消"));
    QCOMPARE(dialog.getPushButton(3)->text(), QStringLiteral("浏览"));
    QCOMPARE(dialog.getCheckBox(0)->text(), QStringLiteral("解压后删除原来的文件"));
    QVERIFY(!dialog.getCheckBox(0)->isChecked());
    QCOMPARE(dialog.m_tipLabel->text(), QStringLiteral("温馨提示：若需追踪此文件,解压请您保持登录状态！"));
    QCOMPARE(dialog.m_titleBar->getLabel(1)->text(), QStringLiteral("解压文件名和参数-Varnix"));
    QCOMPARE(HintOf(dialog.getLineedit(0))->text(), QStringLiteral("若无密码可忽略"));
    QTabWidget* tabs = dialog.getTabWidget(0);
    QCOMPARE(tabs->count(), 2);
    QCOMPARE(tabs->tabText(0), QStringLiteral("解压选项"));
    QCOMPARE(tabs->tabText(1), QStringLiteral("设备证书"));
    QCOMPARE(tabs->currentIndex(), 0);
    // Compares the number of characters, not the text, so a change to the style sheet that alters
    // its length needs a new count here.
    QCOMPARE(tabs->styleSheet().size(), 309);
    QVERIFY(dialog.getcombobox(0)->isEditable());
    QCOMPARE(dialog.getcombobox(0)->count(), 0);
    QCOMPARE(dialog.getLineedit(0)->echoMode(), QLineEdit::Password);
    // The line edits 1 to 6 show values and refuse typing, which leaves the password field 0 as
    // the one for input.
    for (int key = 1; key <= 6; ++key)
        QVERIFY(dialog.getLineedit(key)->isReadOnly());

    // Label 1 exists for the language switch but is never shown.
    dialog.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));
    QCOMPARE(dialog.getLabel(1)->parentWidget(), &dialog);
    QVERIFY(!dialog.getLabel(1)->isVisible());
    QVERIFY(dialog.getLabel(0)->isVisible());
}

void TestDeCompressUI::sizes_data()
{
    QTest::addColumn<double>("scale");
    QTest::addColumn<QSize>("window");
    QTest::addColumn<QSize>("targetRow");
    QTest::addColumn<QSize>("browse");
    QTest::addColumn<int>("comboFontPixels");
    QTest::addColumn<int>("passwordWidth");
    QTest::addColumn<int>("rightMargin");
    // Scaled values are cut down, not rounded: the window width 450 * 1.25 = 562.5 gives 562, and
    // the right margin 3 * 1.25 = 3.75 stays at 3 before reaching 4 (from 4.5) at 1.5. The window
    // width is a lower limit in the test, the height an exact value.
    QTest::newRow("96 dpi") << 1.0 << QSize(450, 360) << QSize(430, 40) << QSize(50, 25) << 15 << 380 << 3;
    QTest::newRow("120 dpi") << 1.25 << QSize(562, 450) << QSize(537, 50) << QSize(62, 31) << 18 << 475 << 3;
    QTest::newRow("144 dpi") << 1.5 << QSize(675, 540) << QSize(645, 60) << QSize(75, 37) << 22 << 570 << 4;
}

void TestDeCompressUI::sizes()
{
    QFETCH(double, scale);
    // Must come before the dialog, whose sizes are read straight after construction.
    ScaleOverride override(scale);
    DeCompressUI dialog;
    // The base size, wider where the tip needs more room to show whole beside the buttons.
    QFETCH(QSize, window);
    QCOMPARE(dialog.maximumHeight(), window.height());
    QVERIFY2(dialog.maximumWidth() >= window.width(), qPrintable(QString::number(dialog.maximumWidth())));
    // Whatever width the tip led to, minimum and maximum have to agree, so the window cannot be
    // resized.
    QCOMPARE(dialog.minimumSize(), dialog.maximumSize());
    // The combo box has no row key of its own to ask for, so the size of the row is read from the
    // widget that contains it.
    QTEST(dialog.getcombobox(0)->parentWidget()->maximumSize(), "targetRow");
    QTEST(dialog.getPushButton(3)->maximumSize(), "browse");
    QFETCH(int, comboFontPixels);
    QCOMPARE(dialog.getcombobox(0)->styleSheet(),
             QStringLiteral("font-size: %1px; color: #CCCCCC;border: 1px solid gray;background-color: #424242;")
                 .arg(comboFontPixels));
    QLineEdit* password = dialog.getLineedit(0);
    QTEST(password->maximumWidth(), "passwordWidth");
    // The minimum height and the inner left margin do not follow the scale.
    QCOMPARE(password->minimumHeight(), 6);
    QFETCH(int, rightMargin);
    QCOMPARE(password->layout()->contentsMargins(), QMargins(10, 0, rightMargin, 0));
    // Cut down in the same way: 190, 237 (from 237.5) and 285.
    QCOMPARE(dialog.getLineedit(4)->maximumWidth(), int(190 * scale));
}

void TestDeCompressUI::passwordTakesFifteenCharacters()
{
    DeCompressUI dialog;
    QLineEdit* field = dialog.getLineedit(0);
    // Fills the field exactly to its limit first, which shows that the fifteenth character is
    // still accepted. The sixteenth must then be dropped without replacing or shifting what is
    // there.
    QTest::keyClicks(field, QStringLiteral("123456789012345"));
    QCOMPARE(field->text().size(), 15);
    QTest::keyClicks(field, QStringLiteral("6"));
    QCOMPARE(field->text(), QStringLiteral("123456789012345"));
}

void TestDeCompressUI::hintShowsWhileFieldIsEmpty()
{
    DeCompressUI dialog;
    dialog.show();
    // A child of a hidden window is never visible, so without this wait the first two checks could
    // fail for the wrong reason.
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));
    QLineEdit* field = dialog.getLineedit(0);
    QLabel* hint = HintOf(field);
    QPushButton* eye = EyeButtonOf(field);
    QVERIFY(hint->isVisible());
    QVERIFY(eye->isVisible());
    // Goes from empty to filled and back twice, first by keys and then by setText and clear. The
    // hint must react to changes made by code as well as to typing, while the eye button stays in
    // view.
    QTest::keyClick(field, Qt::Key_A);
    QVERIFY(!hint->isVisible());
    QVERIFY(eye->isVisible());
    QTest::keyClick(field, Qt::Key_Backspace);
    QVERIFY(hint->isVisible());
    field->setText(QStringLiteral("abc"));
    QVERIFY(!hint->isVisible());
    field->clear();
    QVERIFY(hint->isVisible());
}

void TestDeCompressUI::eyeButtonTogglesAndSurvivesHiding()
{
    DeCompressUI dialog;
    dialog.show();
    QLineEdit* field = dialog.getLineedit(0);
    QPushButton* eye = EyeButtonOf(field);
    QVERIFY(ShowsPicture(eye, QStringLiteral(":/NoSee.png")));
    eye->click();
    QCOMPARE(field->echoMode(), QLineEdit::Normal);
    QVERIFY(ShowsPicture(eye, QStringLiteral(":/CanSee.png")));
    // The order inside the field matters: the hint is the first item and the eye the last, which
    // keeps the hint at the start of the text and the button at the right end. Toggling must not
    // move them.
    auto* inner = qobject_cast<QHBoxLayout*>(field->layout());
    QCOMPARE(inner->itemAt(inner->count() - 1)->widget(), eye);
    QCOMPARE(inner->itemAt(0)->widget(), HintOf(field));

    dialog.hide();
    // Clears the text while the dialog is hidden. Neither that nor the reopening may reset the
    // echo mode, so the next click must lead back to Password and not to Normal.
    field->clear();
    dialog.show();
    QCOMPARE(field->echoMode(), QLineEdit::Normal);
    eye->click();
    QCOMPARE(field->echoMode(), QLineEdit::Password);
    QVERIFY(ShowsPicture(eye, QStringLiteral(":/NoSee.png")));
}

void TestDeCompressUI::browseAsksForASaveName_data()
{
    QTest::addColumn<QString>("chosen");
    QTest::addColumn<QString>("expected");
    // A cancelled file dialog must leave the path that was already in the box.
    QTest::newRow("cancelled") << QString() << QStringLiteral("/home/user/before");
    QTest::newRow("chosen") << QStringLiteral("/home/user/新文件夹") << QStringLiteral("/home/user/新文件夹");
}

void TestDeCompressUI::browseAsksForASaveName()
{
    QFETCH(QString, chosen);
    varnix::RecordingFileDialogs dialogs;
    // An empty list stands for a cancelled dialog, a list with one path for a chosen file. The
    // answer is queued before the click because the handler asks for it during click().
    dialogs.queueAnswer(chosen.isEmpty() ? QStringList() : QStringList {chosen});
    DeCompressUI dialog;
    dialog.getcombobox(0)->setEditText(QStringLiteral("/home/user/before"));
    dialog.getPushButton(3)->click();

    // One click must ask exactly once. The check also guards the first() call below, which needs a
    // non-empty list.
    QCOMPARE(dialogs.requests.size(), 1);
    const varnix::FileDialogRequest& request = dialogs.requests.first();
    QCOMPARE(request.kind, varnix::FileDialogRequest::SaveFile);
    QVERIFY(request.parent == nullptr);
    QCOMPARE(request.caption, QStringLiteral("选择文件"));
    QCOMPARE(request.folder, QString());
    QCOMPARE(request.filter, QStringLiteral("Text Files ()"));
    QTEST(dialog.getcombobox(0)->currentText(), "expected");
    // The chosen path goes into the edit text alone. Adding it as an item would raise the count
    // and leave entries behind after each browse.
    QCOMPARE(dialog.getcombobox(0)->count(), 0);
}

void TestDeCompressUI::bottomRowReadsTipThenOkThenCancel()
{
    DeCompressUI dialog;
    dialog.show();
    // The layout gives the widgets their final positions when the window is shown; geometry read
    // earlier would not reflect the row.
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));
    QPushButton* ok = dialog.getPushButton(1);
    QPushButton* cancel = dialog.getPushButton(2);
    // geometry() is relative to the parent widget, so comparing these edges makes sense while the
    // tip and both buttons share one parent. Moving one of them into a container of its own would
    // break the comparison.
    QVERIFY(dialog.m_tipLabel->geometry().right() < ok->geometry().left());
    QVERIFY(ok->geometry().right() < cancel->geometry().left());
    QCOMPARE(ok->maximumSize(), QSize(65, 30));
}

void TestDeCompressUI::titleBarCloseOnlyHides()
{
    DeCompressUI dialog;
    dialog.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));
    dialog.getcombobox(0)->setEditText(QStringLiteral("/tmp/target"));
    dialog.getLineedit(0)->setText(QStringLiteral("secret1"));
    // The spy watches for StartDeCompress, because closing from the title bar must not be taken
    // for OK.
    QSignalSpy ok(&dialog, &DeCompressUI::StartDeCompress);
    dialog.m_titleBar->getPushButton(1)->click();
    QVERIFY(!dialog.isVisible());
    QCOMPARE(ok.count(), 0);
    // Reopens the same object: target and password must both still be there, so nothing on the
    // close path may clear them. In the compress dialog, by contrast, Cancel empties the password.
    dialog.show();
    QCOMPARE(dialog.getcombobox(0)->currentText(), QStringLiteral("/tmp/target"));
    QCOMPARE(dialog.getLineedit(0)->text(), QStringLiteral("secret1"));
}

QTEST_MAIN(TestDeCompressUI)
#include "tst_decompressui.moc"
