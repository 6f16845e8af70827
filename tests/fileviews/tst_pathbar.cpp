/*
 * Exercises the file selection bar, the drop-down list of places, the selection rule of the file
 * tree and the search for a name, on live widgets with simulated input. For the path line, a data
 * row holds a list of inputs that Deliver() turns one by one into key, mouse, clipboard or input
 * method events, after which the text and the cursor are compared. The selection and search tests
 * call free functions on small trees built from Row(), and one of them works on a folder that is
 * really listed. Checks that depend on geometry or clicks first show the widget and wait until it
 * is exposed.
 */
#include "core/platform/UiScale.h"
#include "fileviews/DropDownList.h"
#include "fileviews/FileSelectBar.h"
#include "fileviews/FolderListing.h"
#include "fileviews/QuickLocations.h"
#include "fileviews/TreeSelection.h"
#include "fileviews/TreeWidgetUI.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QDir>
#include <QFile>
#include <QInputMethodEvent>
#include <QListWidget>
#include <QMenu>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>

// Lets a QVariant hold the row pointer, which value<QListWidgetItem*>() in dropDownList() needs in
// order to read the signal's second argument.
Q_DECLARE_METATYPE(QListWidgetItem*)

namespace {
// One thing a person does in the path line, delivered as the system delivers it.
struct LineInput
{
    // The kind decides which of the other fields Deliver() reads; those it does not read keep
    // their defaults and have no effect.
    enum Kind { Key, Type, ClickBefore, Paste, Commit };
    Kind kind = Key;
    int key = 0;
    Qt::KeyboardModifiers modifiers = Qt::NoModifier;
    QString text; // Type: the keys; Paste: the clipboard's text (pasted with Ctrl+V); Commit: an input method's text
    int position = 0; // ClickBefore: the character the click lands before
};
} // namespace
using LineInputs = QVector<LineInput>;
// The macro specialises a template of Qt's global namespace, so the unnamed namespace is closed
// before it and opened again after it. Without it the "inputs" column could not carry the list to
// QFETCH.
Q_DECLARE_METATYPE(LineInputs)

namespace {
// Leaves kind at its default, Key, so the result is a single key press together with its
// modifiers.
LineInput Press(int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
{
    LineInput input;
    input.key = key;
    input.modifiers = modifiers;
    return input;
}

// Meant for Type, Paste and Commit; with Key or ClickBefore the text would be stored but not read
// by Deliver().
LineInput WithText(LineInput::Kind kind, const QString& text)
{
    LineInput input;
    input.kind = kind;
    input.text = text;
    return input;
}

// Shares its name with the enumerator, which causes no clash because the enumerator lives in the
// scope of LineInput.
LineInput ClickBefore(int position)
{
    LineInput input;
    input.kind = LineInput::ClickBefore;
    input.position = position;
    return input;
}

QString Filled(int count, char c)
{
    return QString(count, QLatin1Char(c));
}

// A left click on the line where the cursor lands before the character at `position` (the line shows that place).
bool ClickLineBefore(QLineEdit* line, int position)
{
    // Tries the pixels from left to right at half height and clicks the first one that maps to the
    // wanted position, so the test needs no knowledge of the font or the margins.
    const int y = line->height() / 2;
    for (int x = 0; x < line->width(); ++x) {
        if (line->cursorPositionAt(QPoint(x, y)) == position) {
            QTest::mouseClick(line, Qt::LeftButton, Qt::NoModifier, QPoint(x, y));
            // Checks that the click really moved the cursor, since the geometry alone does not
            // prove that the line took the event.
            return line->cursorPosition() == position;
        }
    }
    // Reached when no pixel maps to the position, for example because it is scrolled out of view
    // or lies beyond the end of the text.
    return false;
}

// For the kinds in the enum, false can come only from a click that did not land. The other kinds
// report true even if the line refused the text, because what the line accepted is judged
// afterwards by its content.
bool Deliver(QLineEdit* line, const LineInput& input)
{
    switch (input.kind) {
    case LineInput::Key:
        QTest::keyClick(line, Qt::Key(input.key), input.modifiers);
        return true;
    case LineInput::Type:
        QTest::keyClicks(line, input.text);
        return true;
    case LineInput::ClickBefore:
        return ClickLineBefore(line, input.position);
    case LineInput::Paste:
        // The clipboard outlives a single test row, so it is filled right before the key press
        // that pastes from it.
        QApplication::clipboard()->setText(input.text);
        QTest::keyClick(line, Qt::Key_V, Qt::ControlModifier);
        return true;
    case LineInput::Commit: {
        // The event carries a commit string and no text under composition, so the whole string
        // arrives in one piece instead of character by character as with Type.
        QInputMethodEvent event;
        event.setCommitString(input.text);
        QApplication::sendEvent(line, &event);
        return true;
    }
    }
    return false;
}

// Fills the columns name, size, an empty one and type, and keeps the path in the user role of
// column 0: Row("b", ...) stores "/data/b", which the selection tests expect back in the outcome's
// paths. The row has no owner until a tree takes it.
QTreeWidgetItem* Row(const QString& name, const QString& size, const QString& type)
{
    auto* row = new QTreeWidgetItem(QStringList {name, size, "", type});
    row->setData(0, Qt::UserRole, "/data/" + name);
    return row;
}
} // namespace

class TestPathBar : public QObject
{
    Q_OBJECT
private slots:
    // Registers the pointer type at run time, so that QSignalSpy can record a signal argument of
    // that type.
    void initTestCase() { qRegisterMetaType<QListWidgetItem*>(); }
    void barWidgetsAndSizes_data();
    void barWidgetsAndSizes();
    void barSignals();
    void pathLineLimitsTypingOnly();
    void pathLineEditsAnywhere_data();
    void pathLineEditsAnywhere();
    void pathLineMenuPasteIsCut();
    void pathLineKeepsTextSetOnEnter();
    void panelSize_data();
    void panelSize();
    void dropDownList();
    void quickLocations();
    void selectionWithoutCtrlCollapses();
    void selectionWithCtrlAddsUp();
    void selectionOfListedLargeFileAndFolder();
    void search_data();
    void search();
};

void TestPathBar::barWidgetsAndSizes_data()
{
    QTest::addColumn<double>("scale");
    QTest::addColumn<int>("height");
    QTest::addColumn<int>("upSide");
    QTest::addColumn<int>("buttonSide");
    QTest::addColumn<QSize>("search");
    // Scaled sizes are cut to whole pixels, not rounded. At 1.25 the button side is 30 * 1.25 =
    // 37.5, giving 37, and the search width is 312.5, giving 312; at 1.5 the bar height is 67.5,
    // giving 67.
    QTest::newRow("96 dpi") << 1.0 << 45 << 25 << 30 << QSize(250, 30);
    QTest::newRow("120 dpi") << 1.25 << 56 << 31 << 37 << QSize(312, 37);
    QTest::newRow("144 dpi") << 1.5 << 67 << 37 << 45 << QSize(375, 45);
}

void TestPathBar::barWidgetsAndSizes()
{
    QFETCH(double, scale);
    QFETCH(int, height);
    QFETCH(int, upSide);
    QFETCH(int, buttonSide);
    QFETCH(QSize, search);
    varnix::FixedUiScale fixed(scale);
    // The fixed scale is in force only while the bar is built, so the sizes must be settled in the
    // constructor. It is taken out before the first check because a failing check leaves the
    // function, and the global pointer would then outlive the local object.
    varnix::UiScale::setInstance(&fixed);
    FileSelectBar bar;
    varnix::UiScale::setInstance(nullptr);
    QCOMPARE(bar.height(), height);
    // An index past the last button or line gives null: buttons run from 0 to 2 and lines from 0
    // to 1.
    QVERIFY(bar.getToolButton(3) == nullptr);
    QVERIFY(bar.getLineEdit(2) == nullptr);
    QCOMPARE(bar.getToolButton(0)->size(), QSize(upSide, upSide));
    QCOMPARE(bar.getToolButton(0)->iconSize(), QSize(upSide, upSide));
    QCOMPARE(bar.getToolButton(0)->toolTip(), QStringLiteral("向上"));
    QCOMPARE(bar.getToolButton(1)->size(), QSize(buttonSide, buttonSide));
    QCOMPARE(bar.getToolButton(2)->size(), QSize(buttonSide, buttonSide));
    QVERIFY(bar.getToolButton(1)->autoRaise());
    QCOMPARE(bar.getLineEdit(FileSelectBar::EditFileSelect)->height(), buttonSide);
    QCOMPARE(bar.getLineEdit(1)->size(), search);
    // The buttons sit inside the right ends of the lines, which keep their text clear of them.
    QCOMPARE(bar.getToolButton(1)->parentWidget(), bar.getLineEdit(0));
    // Being a child of the line, the button covers part of it, so the right text margin has to
    // equal the button's side or long text would run underneath.
    QCOMPARE(bar.getToolButton(2)->parentWidget(), bar.getLineEdit(1));
    QCOMPARE(bar.getLineEdit(0)->textMargins().right(), buttonSide);
    QCOMPARE(bar.getLineEdit(1)->textMargins().right(), buttonSide);
    // The path line's text size is the scaled pixel size of its style sheet; the search line's is in points.
    bar.getLineEdit(0)->ensurePolished();
    // Expects 16, 20 and 24 pixels for the three scales. A style sheet's font reaches a widget
    // when it is polished, which would otherwise wait until it is shown, hence the explicit
    // ensurePolished() before this.
    QCOMPARE(bar.getLineEdit(0)->font().pixelSize(), int(16 * scale));
    QCOMPARE(bar.getLineEdit(1)->font().pointSize(), 10);
}

void TestPathBar::barSignals()
{
    FileSelectBar bar;
    bar.resize(800, 45);
    bar.show();
    QVERIFY(QTest::qWaitForWindowExposed(&bar));
    QSignalSpy dropDown(&bar, &FileSelectBar::sendisclicked);
    QSignalSpy clicked(&bar, &FileSelectBar::clicked);
    QTest::mouseClick(bar.getToolButton(1), Qt::LeftButton);
    QCOMPARE(dropDown.count(), 1);
    // The press on the button must not count as a click on the bar as well, or one click would set
    // off both reactions.
    QCOMPARE(clicked.count(), 0);
    // A spot two pixels from the right edge and two from the top. The childAt() check proves that
    // no button or line covers it, so the clicks that follow reach the bar itself.
    const QPoint free(bar.width() - 2, 2);
    QVERIFY(bar.childAt(free) == nullptr);
    // The right button goes first, while the count is still zero, so the later count of one can
    // come only from the left click.
    QTest::mouseClick(&bar, Qt::RightButton, Qt::NoModifier, free);
    QCOMPARE(clicked.count(), 0);
    QTest::mouseClick(&bar, Qt::LeftButton, Qt::NoModifier, free);
    QCOMPARE(clicked.count(), 1);
}

void TestPathBar::pathLineLimitsTypingOnly()
{
    FileSelectBar bar;
    QLineEdit* line = bar.getLineEdit(FileSelectBar::EditFileSelect);
    // The keys arrive one at a time; the first 199 are taken and the remaining 51 are dropped.
    QTest::keyClicks(line, QString(250, QLatin1Char('a')));
    QCOMPARE(line->text().size(), 199);

    // A longer path that the program puts there stays whole; typing cannot lengthen it, deleting shortens it.
    const QString deep = "/home/user/" + QString(300, QLatin1Char('d'));
    line->setText(deep);
    QCOMPARE(line->text(), deep);
    // setText() leaves the cursor at the end of the 311 characters, so all three keys try to
    // append. None gets in, while the Backspace after them still works and leaves 310.
    QTest::keyClicks(line, "xyz");
    QCOMPARE(line->text(), deep);
    QTest::keyClick(line, Qt::Key_Backspace);
    QCOMPARE(line->text(), deep.left(deep.size() - 1));

    // Pasting is cut at the limit as typing is.
    line->clear();
    // 190 characters leave room for nine more, so of the 20 pasted ones the first nine are kept
    // and the text ends at 199.
    QTest::keyClicks(line, QString(190, QLatin1Char('b')));
    QApplication::clipboard()->setText(QString(20, QLatin1Char('c')));
    QTest::keyClick(line, Qt::Key_V, Qt::ControlModifier);
    QCOMPARE(line->text(), QString(190, QLatin1Char('b')) + QString(9, QLatin1Char('c')));
}

// Each row gives the starting text, the inputs in order, and the text and cursor expected at the
// end. Most positions refer to "/home/user/Desktop", where 5 is before the second slash and 10
// before the third.
void TestPathBar::pathLineEditsAnywhere_data()
{
    QTest::addColumn<QString>("before"); // set by the program
    QTest::addColumn<LineInputs>("inputs");
    QTest::addColumn<QString>("after");
    QTest::addColumn<int>("cursor");
    const QString path = QStringLiteral("/home/user/Desktop");
    const Qt::KeyboardModifiers ctrl = Qt::ControlModifier;
    using K = LineInput;
    QTest::newRow("select all, type") << path << LineInputs {Press(Qt::Key_A, ctrl), WithText(K::Type, "/usr")}
                                      << "/usr" << 4;
    QTest::newRow("select all, backspace")
        << path << LineInputs {Press(Qt::Key_A, ctrl), Press(Qt::Key_Backspace)} << "" << 0;
    QTest::newRow("select all, delete") << path << LineInputs {Press(Qt::Key_A, ctrl), Press(Qt::Key_Delete)} << ""
                                        << 0;
    QTest::newRow("Home, type") << path << LineInputs {Press(Qt::Key_Home), WithText(K::Type, "/mnt")}
                                << "/mnt/home/user/Desktop" << 4;
    QTest::newRow("Home, delete") << path << LineInputs {Press(Qt::Key_Home), Press(Qt::Key_Delete)}
                                  << "home/user/Desktop" << 0;
    // Four characters go in at position 5, so the cursor ends at 9 and the rest of the path moves
    // right.
    QTest::newRow("click, type") << path << LineInputs {ClickBefore(5), WithText(K::Type, "-old")}
                                 << "/home-old/user/Desktop" << 9;
    // The two deletions remove the slash and the "u" after the cursor, which itself stays at 5.
    QTest::newRow("click, delete twice") << path
                                         << LineInputs {ClickBefore(5), Press(Qt::Key_Delete), Press(Qt::Key_Delete)}
                                         << "/homeser/Desktop" << 5;
    // Shift+End selects "/user/Desktop", and the first typed character replaces it; the cursor
    // ends at 5 + 5 = 10.
    QTest::newRow("click, select to the end, type")
        << path << LineInputs {ClickBefore(5), Press(Qt::Key_End, Qt::ShiftModifier), WithText(K::Type, "/anna")}
        << "/home/anna" << 10;
    QTest::newRow("select all, paste") << path << LineInputs {Press(Qt::Key_A, ctrl), WithText(K::Paste, "/tmp/a b")}
                                       << "/tmp/a b" << 8;
    QTest::newRow("click, paste") << path << LineInputs {ClickBefore(10), WithText(K::Paste, "/x")}
                                  << "/home/user/x/Desktop" << 12;
    QTest::newRow("click, input method") << path << LineInputs {ClickBefore(5), WithText(K::Commit, "文档")}
                                         << "/home文档/user/Desktop" << 7;
    // Letters typed in a row form one undo step, so a single Ctrl+Z takes back both and returns
    // the cursor to 0. Handling of the limit must therefore leave the line's undo history usable.
    QTest::newRow("typing is undone") << path
                                      << LineInputs {Press(Qt::Key_Home), WithText(K::Type, "ab"),
                                                     Press(Qt::Key_Z, ctrl)}
                                      << path << 0;

    // The limit: what does not fit is cut where it is inserted; replacing a full line is typing like any other.
    QTest::newRow("limit: Home, type") << Filled(195, 'a')
                                       << LineInputs {Press(Qt::Key_Home), WithText(K::Type, "bcdefg")}
                                       << "bcde" + Filled(195, 'a') << 4;
    // The line is already full, so the selected characters have to count as free room, or the
    // first key would be refused.
    QTest::newRow("limit: select all, type")
        << Filled(199, 'a') << LineInputs {Press(Qt::Key_A, ctrl), WithText(K::Type, "/x")} << "/x" << 2;
    // Home scrolls the long text back to its start, without which position 10 might not be on
    // screen for the click. Nine of the 20 pasted characters fit into 199 - 190, and the cursor
    // ends at 10 + 9 = 19.
    QTest::newRow("limit: click, paste") << Filled(
        190, 'a') << LineInputs {Press(Qt::Key_Home), ClickBefore(10), WithText(K::Paste, Filled(20, 'c'))}
                                         << Filled(10, 'a') + Filled(9, 'c') + Filled(180, 'a') << 19;
    // Two of the four committed characters fit after 197; the commit is shortened and not refused
    // as a whole.
    QTest::newRow("limit: input method") << Filled(197, 'a')
                                         << LineInputs {Press(Qt::Key_End), WithText(K::Commit, "中文路径")}
                                         << Filled(197, 'a') + "中文" << 199;

    // A longer text set by the program: replaced or shortened freely, never made longer than it was.
    const QString deep = "/home/" + Filled(300, 'd');
    // The text has 306 characters, above the limit of 199, so the typed key is dropped and even
    // the cursor stays where it was.
    QTest::newRow("long: Home, type") << deep << LineInputs {Press(Qt::Key_Home), WithText(K::Type, "x")} << deep << 0;
    QTest::newRow("long: select all, type")
        << deep << LineInputs {Press(Qt::Key_A, ctrl), WithText(K::Type, "/srv")} << "/srv" << 4;
    // Deleting one character brings the text to 305, and that becomes the new ceiling: the two
    // typed keys cannot bring it back to 306.
    QTest::newRow("long: shortened, not lengthened again")
        << deep << LineInputs {Press(Qt::Key_Home), Press(Qt::Key_Delete), WithText(K::Type, "xy")} << deep.mid(1) << 0;
}

// The bar has to be on screen because a click is aimed by the line's real layout. setText() puts
// the cursor at the end and clears the undo history, so each row starts from the same state.
void TestPathBar::pathLineEditsAnywhere()
{
    QFETCH(QString, before);
    QFETCH(LineInputs, inputs);
    QFETCH(QString, after);
    QFETCH(int, cursor);
    FileSelectBar bar;
    bar.resize(900, 45);
    bar.show();
    QVERIFY(QTest::qWaitForWindowExposed(&bar));
    QLineEdit* line = bar.getLineEdit(FileSelectBar::EditFileSelect);
    line->setFocus();
    line->setText(before);
    // Every input acts on what the one before it left behind, so the order matters, and the row
    // fails at the first input that cannot be delivered.
    for (const LineInput& input : inputs)
        QVERIFY(Deliver(line, input));
    QCOMPARE(line->text(), after);
    QCOMPARE(line->cursorPosition(), cursor);
}

void TestPathBar::pathLineMenuPasteIsCut()
{
    FileSelectBar bar;
    bar.resize(900, 45);
    bar.show();
    QVERIFY(QTest::qWaitForWindowExposed(&bar));
    QLineEdit* line = bar.getLineEdit(FileSelectBar::EditFileSelect);
    line->setText(Filled(195, 'a'));
    QApplication::clipboard()->setText(QStringLiteral("bcdefg"));
    // Sent directly to the line, as a right click would send it. The line opens its menu without
    // blocking, so the test goes on and looks for the menu as the active popup.
    QContextMenuEvent event(QContextMenuEvent::Mouse, QPoint(5, 5), line->mapToGlobal(QPoint(5, 5)));
    QApplication::sendEvent(line, &event);
    QTRY_VERIFY_WITH_TIMEOUT(qobject_cast<QMenu*>(QApplication::activePopupWidget()), 20000);
    QMenu* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
    QAction* paste = nullptr;
    for (QAction* action : menu->actions()) {
        // The label is looked up in QLineEdit's own translation context, so this also works in
        // another language. Only its start is compared because the menu may add the shortcut after
        // it.
        if (action->text().startsWith(QLineEdit::tr("&Paste")))
            paste = action;
    }
    QVERIFY(paste);
    paste->trigger();
    // Four of the six characters fit after 195, so "f" and "g" are cut just as with Ctrl+V.
    QCOMPARE(line->text(), Filled(195, 'a') + "bcde");
    menu->close();
}

void TestPathBar::pathLineKeepsTextSetOnEnter()
{
    // The program may answer Enter by setting a text of its own, longer than the limit: it stays whole.
    FileSelectBar bar;
    QLineEdit* line = bar.getLineEdit(FileSelectBar::EditFileSelect);
    const QString deep = "/home/" + Filled(300, 'd');
    // The slot runs while the Enter key is still being handled, so a check that follows the key
    // press must not mistake the new text for typed input and shorten it. All 306 characters have
    // to survive.
    connect(line, &QLineEdit::returnPressed, line, [line, deep]() { line->setText(deep); });
    QTest::keyClicks(line, "/home");
    QTest::keyClick(line, Qt::Key_Return);
    QCOMPARE(line->text(), deep);
}

// The width grows by 18. The height is 22 per row but at least 130: five rows need 110 and get
// 130, six need 132 and get it, ten need 220.
void TestPathBar::panelSize_data()
{
    QTest::addColumn<int>("width");
    QTest::addColumn<int>("rows");
    QTest::addColumn<QSize>("size");
    QTest::newRow("empty") << 100 << 0 << QSize(118, 130);
    QTest::newRow("five rows") << 100 << 5 << QSize(118, 130);
    QTest::newRow("six rows") << 100 << 6 << QSize(118, 132);
    QTest::newRow("ten rows") << 700 << 10 << QSize(718, 220);
}

void TestPathBar::panelSize()
{
    QFETCH(int, width);
    QFETCH(int, rows);
    QFETCH(QSize, size);
    // The calculation is checked by itself first, then on a real list, so a failure tells whether
    // the formula or its use is wrong.
    QCOMPARE(DropDownList::PanelSize(width, rows), size);
    QWidget owner;
    DropDownList list(&owner);
    for (int i = 0; i < rows; ++i)
        list.getListWidget(0)->addItem(QString::number(i));
    // The rows and the width are set before UpdateSize(), since the resulting size depends on
    // both.
    list.SetWidth(width);
    list.UpdateSize();
    QCOMPARE(list.size(), size);
}

void TestPathBar::dropDownList()
{
    QWidget owner;
    owner.resize(600, 400);
    DropDownList list(&owner);
    // The list is not a window of its own but is drawn inside its owner, which is therefore made
    // large enough for it.
    QVERIFY(!list.isWindow());
    QVERIFY(list.getListWidget(1) == nullptr);
    QListWidget* rows = list.getListWidget(0);
    QCOMPARE(rows->font().pointSize(), 12);
    rows->addItems({"/", "/home/user/Desktop"});
    list.SetWidth(300);
    list.UpdateSize();
    owner.show();
    list.show();
    QVERIFY(QTest::qWaitForWindowExposed(&owner));
    QSignalSpy chosen(&list, &DropDownList::sendDoubleClickedText);
    QListWidgetItem* second = rows->item(1);
    // A double click as the system delivers it: press and release, then the double click.
    const QPoint at = rows->visualItemRect(second).center();
    QTest::mouseClick(rows->viewport(), Qt::LeftButton, Qt::NoModifier, at);
    QTest::mouseDClick(rows->viewport(), Qt::LeftButton, Qt::NoModifier, at);
    // One signal for the whole sequence means that the single click that comes before the double
    // click does not choose anything.
    QCOMPARE(chosen.count(), 1);
    QCOMPARE(chosen.at(0).at(0).toString(), QStringLiteral("/home/user/Desktop"));
    QCOMPARE(chosen.at(0).at(1).value<QListWidgetItem*>(), second);
}

void TestPathBar::quickLocations()
{
    QListWidget list;
    // This row must be gone afterwards: filling replaces the old content and does not append to
    // it.
    list.addItem("stale row");
    FillLocationList(&list);
    QStringList expected;
    for (const QFileInfo& drive : QDir::drives())
        expected.append(drive.absolutePath());
    // The desktop folder comes after the drives, and the comparison of whole lists makes that
    // order binding.
    expected.append(QStandardPaths::writableLocation(QStandardPaths::DesktopLocation));
    QStringList shown;
    for (int i = 0; i < list.count(); ++i) {
        shown.append(list.item(i)->text());
        QVERIFY(!list.item(i)->icon().isNull());
    }
    QCOMPARE(shown, expected);
}

// Without Ctrl alone, the rule reduces the selection to the current row, changing the tree itself,
// and reports totals for what remains.
void TestPathBar::selectionWithoutCtrlCollapses()
{
    QTreeWidget tree;
    tree.addTopLevelItems({Row("a", "2500", "TXT文件"), Row("b", "4096", "文件夹"), Row("c", "10", "文件")});
    tree.setSelectionMode(QAbstractItemView::ExtendedSelection);
    tree.setCurrentItem(tree.topLevelItem(1));
    tree.topLevelItem(0)->setSelected(true);
    tree.topLevelItem(2)->setSelected(true);
    SelectionOutcome outcome = ApplySelectionRule(&tree, Qt::NoModifier);
    QCOMPARE(tree.selectedItems(), QList<QTreeWidgetItem*> {tree.topLevelItem(1)});
    QVERIFY(outcome.showStatus);
    // The fields are the total size in thousands of bytes, cut to a whole number, then the files
    // and the folders: 4096 gives 4, and "b", whose type is 文件夹, counts as the one folder.
    QCOMPARE(outcome.status, (SelectionStatus {4, 0, 1}));
    QCOMPARE(outcome.paths, QVector<QString> {"/data/b"});

    // Shift counts as no Ctrl: a range collapses to the current row.
    tree.setCurrentItem(tree.topLevelItem(0));
    tree.topLevelItem(2)->setSelected(true);
    outcome = ApplySelectionRule(&tree, Qt::ShiftModifier);
    QCOMPARE(tree.selectedItems(), QList<QTreeWidgetItem*> {tree.topLevelItem(0)});
    // Row "a" is left alone, so 2500 bytes give 2 and one file.
    QCOMPARE(outcome.status, (SelectionStatus {2, 1, 0}));

    // Ctrl with Shift is not Ctrl alone either.
    tree.topLevelItem(2)->setSelected(true);
    ApplySelectionRule(&tree, Qt::ControlModifier | Qt::ShiftModifier);
    QCOMPARE(tree.selectedItems().size(), 1);

    // Without a current row nothing stays selected and the numbers are zero.
    tree.setCurrentItem(nullptr);
    tree.topLevelItem(2)->setSelected(true);
    outcome = ApplySelectionRule(&tree, Qt::NoModifier);
    QVERIFY(tree.selectedItems().isEmpty());
    // The status is still reported here, as zeros.
    QCOMPARE(outcome.status, (SelectionStatus {0, 0, 0}));
    QVERIFY(outcome.paths.isEmpty());
}

void TestPathBar::selectionWithCtrlAddsUp()
{
    QTreeWidget tree;
    tree.addTopLevelItems({Row("a", "2500", "TXT文件"), Row("b", "4096", "文件夹"), Row("c", "10", "文件")});
    tree.setCurrentItem(tree.topLevelItem(0));
    tree.topLevelItem(1)->setSelected(true);
    tree.topLevelItem(2)->setSelected(true);
    SelectionOutcome outcome = ApplySelectionRule(&tree, Qt::ControlModifier);
    QCOMPARE(tree.selectedItems().size(), 3);
    // 2500 + 4096 + 10 = 6606 bytes give 6, with "a" and "c" as files and "b" as the folder.
    QCOMPARE(outcome.status, (SelectionStatus {6, 2, 1}));
    QCOMPARE(outcome.paths.size(), 3);

    // With Ctrl and nothing selected the status line keeps what it shows.
    tree.clearSelection();
    // The false flag tells the caller to leave the status line alone, unlike the case without
    // Ctrl, where zeros are shown.
    QVERIFY(!ApplySelectionRule(&tree, Qt::ControlModifier).showStatus);
}

void TestPathBar::selectionOfListedLargeFileAndFolder()
{
    QTemporaryDir dir;
    QFile large(dir.filePath("large.bin"));
    QVERIFY(large.open(QIODevice::WriteOnly));
    // Three billion does not fit a signed 32-bit integer, whose maximum is 2147483647, so the size
    // has to stay in 64 bits from the listing to the total.
    QVERIFY(large.resize(3000000000LL)); // sparse: no space is used
    large.close();
    QVERIFY(QDir(dir.path()).mkdir("folder"));

    TreeWidgetUI tree;
    tree.resize(800, 400);
    tree.show();
    QVERIFY(QTest::qWaitForWindowExposed(&tree));
    FolderListing listing(&tree);
    // Attached before list() starts, so the end signal cannot slip past; the listing finishes
    // later, while wait() runs the event loop.
    QSignalSpy ended(&listing, &FolderListing::listingEnded);
    listing.list(QDir(dir.path()), MainTreeFormat(0));
    QVERIFY(ended.wait(30000));
    QCOMPARE(tree.topLevelItemCount(), 2);

    SelectionOutcome last;
    // keyboardModifiers() reports the modifiers of the event being handled, so the ones given to
    // mouseClick() below decide which form of the rule applies.
    connect(&tree, &QTreeWidget::itemSelectionChanged, this,
            [&]() { last = ApplySelectionRule(&tree, QGuiApplication::keyboardModifiers()); });
    QTest::mouseClick(tree.viewport(), Qt::LeftButton, Qt::NoModifier,
                      tree.visualItemRect(tree.topLevelItem(1)).center());
    QTest::mouseClick(tree.viewport(), Qt::LeftButton, Qt::ControlModifier,
                      tree.visualItemRect(tree.topLevelItem(0)).center());
    QCOMPARE(tree.selectedItems().size(), 2);
    // A folder's size is what the file system reports for it.
    const qint64 folderSize = QFileInfo(dir.filePath("folder")).size();
    // The folder stands in row 0 and the file in row 1. With a folder size of 4096, for example,
    // the sum is 3000004096 and the expected figure 3000004.
    QCOMPARE(last.status, (SelectionStatus {(3000000000LL + folderSize) / 1000, 1, 1}));

    QTest::mouseClick(tree.viewport(), Qt::LeftButton, Qt::NoModifier,
                      tree.visualItemRect(tree.topLevelItem(1)).center());
    QCOMPARE(tree.selectedItems().size(), 1);
    QCOMPARE(last.status, (SelectionStatus {3000000, 1, 0}));
}

void TestPathBar::search_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("current"); // -1: no match, the selection stays
    // "abc" occurs in "xabc" and in "abcd", rows 0 and 1, and the later one is chosen.
    QTest::newRow("last match wins") << "abc" << 1;
    QTest::newRow("case-sensitive") << "ABC" << 2;
    QTest::newRow("inside a name") << "xab" << 0;
    QTest::newRow("no match") << "zzz" << -1;
}

void TestPathBar::search()
{
    QFETCH(QString, text);
    QFETCH(int, current);
    QTreeWidget tree;
    tree.addTopLevelItems(
        {Row("xabc", "1", "文件"), Row("abcd", "1", "文件"), Row("ABC", "1", "文件"), Row("other", "1", "文件")});
    // Starts in the other mode on purpose, so the check below shows that the search switches to
    // extended selection even when it finds nothing.
    tree.setSelectionMode(QAbstractItemView::SingleSelection);
    // Row 3, "other", contains none of the texts, so after a search without a match it must still
    // be current and selected.
    tree.setCurrentItem(tree.topLevelItem(3));
    QCOMPARE(SelectLastMatch(&tree, text), current >= 0);
    QCOMPARE(tree.selectionMode(), QAbstractItemView::ExtendedSelection);
    const int expected = current >= 0 ? current : 3;
    QCOMPARE(tree.currentItem(), tree.topLevelItem(expected));
    QCOMPARE(tree.selectedItems(), QList<QTreeWidgetItem*> {tree.topLevelItem(expected)});
}

// Supplies main() with a QApplication, which widgets need. The .moc is included at the end because
// the Q_OBJECT class is defined in this source and not in a header.
QTEST_MAIN(TestPathBar)
#include "tst_pathbar.moc"
