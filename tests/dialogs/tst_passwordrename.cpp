/*
 * Builds the password prompt and the rename window and compares their texts, fonts, flags and
 * sizes with fixed values. QtTest calls the slots, and a slot ending in _data fills the table
 * whose rows the slot of the same name reads with QFETCH. The size tests put a ScaleOverride in
 * force before they construct the dialog, so that the dialog is laid out under that scale. The
 * behaviour tests show the window first, then send it key or mouse events and look at the result
 * at once, without waiting.
 */
#include "ScaleOverride.h"
#include "dialogs/RenamePasswordUi.h"
#include "dialogs/passWordUI.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>

using varnix::test::ScaleOverride;

namespace {
// The hint inside the password field: the one label that lives in the field.
QLabel* HintOf(const passWordUI& prompt)
{
    // findChild searches all levels below the field and gives null when no label is there, so
    // promptWidgets checks the result before using it. The label belongs to the prompt and must
    // not be used after the prompt is gone.
    return prompt.getLineEdit(0)->findChild<QLabel*>();
}
} // namespace

class TestPasswordRename : public QObject
{
    Q_OBJECT
private slots:
    void promptWidgets();
    void promptSizes_data();
    void promptSizes();
    void hintFollowsTheText_data();
    void hintFollowsTheText();
    void renameWidgets();
    void renameSizes_data();
    void renameSizes();
};

void TestPasswordRename::promptWidgets()
{
    passWordUI prompt;
    QVERIFY(prompt.getLabel(0) && prompt.getLineEdit(0) && prompt.getPushButton(0) && prompt.getPushButton(1));
    // One index past the last widget of each kind must give null, which also pins the number of
    // widgets a caller can reach.
    QVERIFY(!prompt.getLabel(1) && !prompt.getLineEdit(1) && !prompt.getPushButton(2));
    QCOMPARE(prompt.windowTitle(), QStringLiteral("确认密码"));
    QCOMPARE(prompt.windowModality(), Qt::ApplicationModal);
    // A framed window of its own.
    QVERIFY(!(prompt.windowFlags() & Qt::FramelessWindowHint));
    QCOMPARE(prompt.getLabel(0)->text(), QStringLiteral("密码:"));
    QCOMPARE(prompt.getLabel(0)->font().pointSize(), 11);
    QCOMPARE(prompt.getPushButton(0)->text(), QStringLiteral("确认"));
    QCOMPARE(prompt.getPushButton(1)->text(), QStringLiteral("取消"));
    QCOMPARE(prompt.getPushButton(0)->font().pointSize(), 11);
    QCOMPARE(prompt.getPushButton(1)->font().pointSize(), 11);
    QLineEdit* password = prompt.getLineEdit(0);
    QCOMPARE(password->echoMode(), QLineEdit::Password);
    QVERIFY(password->text().isEmpty());
    // Comparing with a fresh QLineEdit means "the dialog sets no limit of its own" without writing
    // Qt's default length here.
    QCOMPARE(password->maxLength(), QLineEdit().maxLength());
    // The hint is a separate label, so a placeholder text would be drawn in the same field as a
    // second hint.
    QVERIFY(password->placeholderText().isEmpty());
    QLabel* hint = HintOf(prompt);
    QVERIFY(hint);
    QCOMPARE(hint->text(), QStringLiteral("无密码点击确定即可"));
    // The style is compared as an exact string: even an added blank in it fails the test.
    QCOMPARE(hint->styleSheet(), QStringLiteral("color:#CCCCCC;"));
    QCOMPARE(hint->font().pointSize(), 10);
    // Both rows and the buttons belong to the window.
    QVERIFY(prompt.isAncestorOf(password));
    QVERIFY(prompt.isAncestorOf(prompt.getPushButton(1)));
}

void TestPasswordRename::promptSizes_data()
{
    QTest::addColumn<double>("scale");
    QTest::addColumn<QSize>("window");
    QTest::addColumn<QSize>("field");
    QTest::addColumn<QSize>("hint");
    QTest::newRow("96 dpi") << 1.0 << QSize(300, 120) << QSize(200, 30) << QSize(120, 25);
    // Scaled sizes are cut to whole pixels, not rounded: the hint's height is 25 * 1.5 = 37.5,
    // expected as 37.
    QTest::newRow("144 dpi") << 1.5 << QSize(450, 180) << QSize(300, 45) << QSize(180, 37);
    QTest::newRow("120 dpi") << 1.25 << QSize(375, 150) << QSize(250, 37) << QSize(150, 31);
}

void TestPasswordRename::promptSizes()
{
    QFETCH(double, scale);
    QFETCH(QSize, window);
    QFETCH(QSize, field);
    QFETCH(QSize, hint);
    // Declared before the prompt, so it is destroyed after it and the scale holds for the prompt's
    // whole life.
    ScaleOverride override(scale);
    passWordUI prompt;
    // Equal minimum and maximum sizes mean that the user cannot resize the window.
    QCOMPARE(prompt.minimumSize(), window);
    QCOMPARE(prompt.maximumSize(), window);
    QCOMPARE(prompt.getLineEdit(0)->minimumSize(), field);
    QCOMPARE(prompt.getLineEdit(0)->maximumSize(), field);
    QCOMPARE(HintOf(prompt)->minimumSize(), hint);
    // The field sits in a row widget a little larger than itself, 240 x 40 at scale 1 and 300 x 50
    // at 1.25. The casts cut fractions just as the table's values do.
    QCOMPARE(prompt.getLineEdit(0)->parentWidget()->maximumSize(),
             QSize(static_cast<int>(240 * scale), static_cast<int>(40 * scale)));
}

void TestPasswordRename::hintFollowsTheText_data()
{
    // Steps applied one after another; after each the hint is shown or not.
    QTest::addColumn<QStringList>("steps");
    // Entry i belongs to step i, so both lists of a row need the same length.
    QTest::addColumn<QList<bool>>("shown");
    QTest::newRow("typing and deleting") << QStringList {QStringLiteral("type a"), QStringLiteral("backspace")}
                                         << QList<bool> {false, true};
    QTest::newRow("cleared by code") << QStringList {QStringLiteral("type secret"), QStringLiteral("clear")}
                                     << QList<bool> {false, true};
    // The text starts after "set " with its one blank, so the three blanks in this step put two
    // blanks into the field.
    QTest::newRow("blanks are not empty") << QStringList {QStringLiteral("set   ")} << QList<bool> {false};
    // The second step has nothing after "set ", so it sets an empty text and the hint must return.
    QTest::newRow("set by code and back")
        << QStringList {QStringLiteral("set x"), QStringLiteral("set ")} << QList<bool> {false, true};
}

void TestPasswordRename::hintFollowsTheText()
{
    QFETCH(QStringList, steps);
    QFETCH(QList<bool>, shown);
    passWordUI prompt;
    prompt.show();
    // isVisible() on a child is true only while its window is shown, so without showing the prompt
    // each "shown" expectation would fail.
    QVERIFY(QTest::qWaitForWindowExposed(&prompt));
    QLineEdit* password = prompt.getLineEdit(0);
    QLabel* hint = HintOf(prompt);
    QVERIFY(hint->isVisible());
    for (int i = 0; i < steps.size(); ++i) {
        const QString step = steps.at(i);
        // The blank is part of the prefix, so mid(5) leaves just the text: "type a" types "a". A
        // new kind of step needs its own branch, since an unmatched one changes nothing and is
        // still compared.
        if (step.startsWith(QLatin1String("type ")))
            QTest::keyClicks(password, step.mid(5));
        else if (step == QLatin1String("backspace"))
            QTest::keyClick(password, Qt::Key_Backspace);
        else if (step == QLatin1String("clear"))
            password->clear();
        else if (step.startsWith(QLatin1String("set ")))
            password->setText(step.mid(4));
        QCOMPARE(hint->isVisible(), shown.at(i));
    }
}

void TestPasswordRename::renameWidgets()
{
    RenamePasswordUi rename;
    QVERIFY(rename.getLabel(0) && rename.getLineEdit(0) && rename.getPushButton(0) && rename.getPushButton(1));
    QVERIFY(!rename.getLabel(1) && !rename.getLineEdit(1) && !rename.getPushButton(2));
    QCOMPARE(rename.windowTitle(), QStringLiteral("文件重命名"));
    // Frameless, above the main window, and never modal: the tree stays usable while it is shown.
    QCOMPARE(rename.windowFlags() & (Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint),
             Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint);
    QCOMPARE(rename.windowModality(), Qt::NonModal);
    QCOMPARE(rename.getLabel(0)->text(), QStringLiteral("文件名:"));
    QCOMPARE(rename.getLabel(0)->font().pointSize(), 12);
    // Only the start is compared, which leaves the choice of font family open.
    QVERIFY(rename.getLabel(0)->styleSheet().startsWith(QStringLiteral("font-family:")));
    QCOMPARE(rename.getLineEdit(0)->font().pointSize(), 12);
    QCOMPARE(rename.getLineEdit(0)->echoMode(), QLineEdit::Normal);
    QCOMPARE(rename.getLineEdit(0)->maxLength(), QLineEdit().maxLength());
    QCOMPARE(rename.getPushButton(0)->text(), QStringLiteral("确认"));
    QCOMPARE(rename.getPushButton(1)->text(), QStringLiteral("取消"));
    QCOMPARE(rename.getPushButton(0)->font().pointSize(), 11);
    // The dialog connects nothing of its own: its buttons do nothing until the main window answers them.
    rename.getLineEdit(0)->setText(QStringLiteral("kept"));
    rename.show();
    // Cancel is clicked before confirm, and one check after both covers them: a window hidden by
    // either click would fail it.
    QTest::mouseClick(rename.getPushButton(1), Qt::LeftButton);
    QTest::mouseClick(rename.getPushButton(0), Qt::LeftButton);
    QVERIFY(rename.isVisible());
    QCOMPARE(rename.getLineEdit(0)->text(), QStringLiteral("kept"));
}

void TestPasswordRename::renameSizes_data()
{
    QTest::addColumn<double>("scale");
    QTest::addColumn<QSize>("window");
    QTest::addColumn<int>("fieldHeight");
    QTest::newRow("96 dpi") << 1.0 << QSize(300, 120) << 30;
    QTest::newRow("144 dpi") << 1.5 << QSize(450, 180) << 45;
}

void TestPasswordRename::renameSizes()
{
    QFETCH(double, scale);
    QFETCH(QSize, window);
    QFETCH(int, fieldHeight);
    ScaleOverride override(scale);
    RenamePasswordUi rename;
    QCOMPARE(rename.minimumSize(), window);
    QCOMPARE(rename.maximumSize(), window);
    QCOMPARE(rename.getLineEdit(0)->minimumHeight(), fieldHeight);
    QCOMPARE(rename.getLineEdit(0)->maximumHeight(), fieldHeight);
}

// Widgets need a QApplication, which this macro creates. The moc include after it is required
// because the Q_OBJECT class is defined in a .cpp file.
QTEST_MAIN(TestPasswordRename)
#include "tst_passwordrename.moc"
