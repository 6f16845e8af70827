/*
 * Drives a TreeWidgetUI through real Qt events and checks what it shows, accepts and emits. Most
 * cases build their own tree, replace its rows through AddRows, attach QSignalSpy objects before
 * the action and then compare counts and arguments. Events go to the viewport, since that is the
 * widget an item view receives mouse, menu and drop input on. Menus and outgoing drags would block
 * on a user, so a MenuChooser and a RecordingDragRunner stand in for one. The last case works on
 * pixels instead: it grabs the window before and after selecting rows and compares colours using
 * the helpers at the top.
 */
#include "MenuChooser.h"
#include "TempFolders.h"
#include "appearance/ChangeBackGroundUI.h"
#include "appearance/InterfaceTexts.h"
#include "fileviews/DragRunner.h"
#include "fileviews/TreeWidgetUI.h"
#include "widgets/WindowStyle.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHeaderView>
#include <QLabel>
#include <QMenu>
#include <QMimeData>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>

#include <cmath>

// QTreeWidgetItem is no QObject, so its pointer needs this declaration before a QVariant can hold
// it; doubleClick reads the signal's argument back through value<QTreeWidgetItem*>().
Q_DECLARE_METATYPE(QTreeWidgetItem*)

namespace {

// Exposes the drag start that a mouse gesture would reach.
class DragTree : public TreeWidgetUI
{
public:
    using TreeWidgetUI::startDrag;
};

// Replaces all rows, including the ".." row a new tree starts with, so topLevelItem(0) is the
// first name given here. The tree owns the new items. Only the first four of the six columns get a
// text.
void AddRows(QTreeWidget& tree, const QStringList& names)
{
    tree.clear();
    for (const QString& name : names)
        tree.addTopLevelItem(new QTreeWidgetItem(QStringList {name, "1", "", "文件"}));
}

// Drags the data onto the tree and drops it there, as the desktop shell does: the drop reaches only the widget that
// accepted the drag. Returns whether the drop itself was accepted.
bool DragAndDrop(TreeWidgetUI& tree, QMimeData* data)
{
    const QPoint at(5, 5);
    // A drag event starts out ignored, so isAccepted() below is true only if a widget accepted it.
    // The event merely refers to the data, which the caller keeps alive until the drop has been
    // handled.
    QDragEnterEvent enter(at, Qt::CopyAction, data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(tree.viewport(), &enter);
    if (!enter.isAccepted())
        return false;
    QDropEvent drop(at, Qt::CopyAction, data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(tree.viewport(), &drop);
    return drop.isAccepted();
}

// The relative luminance of a colour, from 0 (black) to 1 (white), as contrast ratios are computed from it.
double Luminance(const QColor& colour)
{
    // Undoes the sRGB gamma for one channel in 0..1: a straight line near black, a power curve
    // above it. The three weights below add up to 1, so white gives 1 and black gives 0.
    const auto linear = [](double channel) {
        return channel <= 0.03928 ? channel / 12.92 : std::pow((channel + 0.055) / 1.055, 2.4);
    };
    return 0.2126 * linear(colour.redF()) + 0.7152 * linear(colour.greenF()) + 0.0722 * linear(colour.blueF());
}

// The order of the arguments does not matter, since the lighter colour always goes on top. The
// 0.05 keeps the divisor above zero: black against white gives 1.05 / 0.05 = 21, and equal colours
// give 1.
double ContrastRatio(const QColor& a, const QColor& b)
{
    const double la = Luminance(a);
    const double lb = Luminance(b);
    return (qMax(la, lb) + 0.05) / (qMin(la, lb) + 0.05);
}

// Straight-line distance in 8-bit RGB, from 0 to 441 (black to white). The fraction is cut off, so
// a true distance of 16.9 counts as 16 and still passes a check for at most 16.
int Distance(const QColor& a, const QColor& b)
{
    const int r = a.red() - b.red();
    const int g = a.green() - b.green();
    const int bl = a.blue() - b.blue();
    return int(std::sqrt(double(r * r + g * g + bl * bl)));
}

} // namespace

// Qt Test runs the private slots in the order declared here. A slot ending in _data fills the
// table for the slot of the same name, which then runs once for each row and reads it with QFETCH.
class TestTreeWidgetUI : public QObject
{
    Q_OBJECT
private slots:
    // Runs once before the first test. QSignalSpy can record a signal's argument only if its type
    // is registered at run time, which the declaration macro alone does not do.
    void initTestCase() { qRegisterMetaType<QTreeWidgetItem*>(); }
    void construction();
    void columnWidthsFollowTheWidth_data();
    void columnWidthsFollowTheWidth();
    void menuEntries_data();
    void menuEntries();
    void menuChoiceEmitsItsSignal_data();
    void menuChoiceEmitsItsSignal();
    void folderModeShowsNoMenu();
    void pressOnEmptyAreaKeepsSelection();
    void doubleClick();
    void dropReportsPathsInOrder();
    void dropOfOwnPlaceholderEmitsNothing();
    void dragWithoutUrlsIsRefused();
    void dragOut_data();
    void dragOut();
    void folderModeStartsNoDrag();
    void selectedRowsStandOut_data();
    void selectedRowsStandOut();

private:
    // One object for the whole run, made before any test starts. dragOut deletes its data
    // directory, so a later test must not count on files left there.
    varnix::test::TempFolders m_folders;
};

void TestTreeWidgetUI::construction()
{
    TreeWidgetUI tree;
    QCOMPARE(tree.columnCount(), 6);
    QStringList headers;
    for (int i = 0; i < 6; ++i)
        headers.append(tree.headerItem()->text(i));
    QCOMPARE(headers, (QStringList {"名称", "加密压缩前", "加密压缩后", "类型", "修改日期", "哈希值"}));
    QCOMPARE(tree.header()->sectionResizeMode(0), QHeaderView::Interactive);
    QVERIFY(!tree.header()->stretchLastSection());
    QCOMPARE(tree.topLevelItemCount(), 1);
    QTreeWidgetItem* parentRow = tree.getTreeWidgetItem(0);
    QVERIFY(parentRow == tree.topLevelItem(0));
    // An index with no row behind it yields null, so callers have to check the result.
    QVERIFY(tree.getTreeWidgetItem(1) == nullptr);
    QCOMPARE(parentRow->text(0), QStringLiteral(".."));
    QCOMPARE(parentRow->data(0, Qt::UserRole).toString(), QDir::rootPath());
    QCOMPARE(parentRow->text(3), QStringLiteral("文件夹"));
    QCOMPARE(parentRow->font(3).pointSize(), 10);
    QCOMPARE(tree.selectionMode(), QAbstractItemView::ExtendedSelection);
    QCOMPARE(tree.dragDropMode(), QAbstractItemView::DragDrop);
    QVERIFY(tree.acceptDrops());
    QVERIFY(!tree.m_archiveMode);
    // Toggling flips the flag; it turns archive mode on here only because the line above found it
    // off.
    tree.toggleArchiveMode();
    QVERIFY(tree.m_archiveMode);
    // Once a listing has replaced the rows, the map hands out no deleted row.
    delete tree.invisibleRootItem()->takeChild(0);
    QVERIFY(tree.getTreeWidgetItem(0) == nullptr);
}

// The shares are 20, 15, 15, 10, 20 and 20 percent, each rounded down by itself. For 333 that
// gives 66.6 to 66, 49.95 to 49 and 33.3 to 33; the sum is 329, and the 4 pixels left over go to
// no column.
void TestTreeWidgetUI::columnWidthsFollowTheWidth_data()
{
    QTest::addColumn<int>("width");
    QTest::addColumn<QVector<int>>("widths");
    QTest::newRow("1000") << 1000 << QVector<int> {200, 150, 150, 100, 200, 200};
    QTest::newRow("333") << 333 << QVector<int> {66, 49, 49, 33, 66, 66};
    QTest::newRow("1500") << 1500 << QVector<int> {300, 225, 225, 150, 300, 300};
}

void TestTreeWidgetUI::columnWidthsFollowTheWidth()
{
    QFETCH(int, width);
    QFETCH(QVector<int>, widths);
    QCOMPARE(TreeWidgetUI::ColumnWidths(width), widths);
    TreeWidgetUI tree;
    // Starts at a width that no row of the table uses, so the resize below is a real change on a
    // visible tree and the columns have to follow it.
    tree.resize(640, 300);
    tree.show();
    QVERIFY(QTest::qWaitForWindowExposed(&tree));
    tree.resize(width, 300);
    // A window system may apply the new size later, so this keeps handling events until the width
    // is right. Reading the columns straight after resize() could still find the old ones.
    QTRY_COMPARE_WITH_TIMEOUT(tree.width(), width, 30000);
    QVector<int> shown;
    for (int column = 0; column < 6; ++column)
        shown.append(tree.columnWidth(column));
    QCOMPARE(shown, widths);
}

// In archive mode adding is offered for at most one selected row, renaming for exactly one and
// extracting for one or more. Folder mode offers nothing, whatever is selected. The order of the
// entries counts too, since whole lists are compared.
void TestTreeWidgetUI::menuEntries_data()
{
    QTest::addColumn<bool>("archiveMode");
    QTest::addColumn<int>("selected");
    QTest::addColumn<QStringList>("entries");
    QTest::newRow("folder mode") << false << 1 << QStringList();
    QTest::newRow("archive, none") << true << 0 << QStringList {"添加文件"};
    QTest::newRow("archive, one") << true << 1 << QStringList {"添加文件", "重命名", "解压到"};
    QTest::newRow("archive, two") << true << 2 << QStringList {"解压到"};
    QTest::newRow("archive, many") << true << 40 << QStringList {"解压到"};
}

void TestTreeWidgetUI::menuEntries()
{
    QFETCH(bool, archiveMode);
    QFETCH(int, selected);
    QFETCH(QStringList, entries);
    // A static function of mode and count, so the rule is checked without a tree or a menu.
    // menuChoiceEmitsItsSignal covers the way from there to the menu on screen.
    QCOMPARE(TreeWidgetUI::ContextMenuEntries(archiveMode, selected), entries);
}

// Each row names the rows selected, the entry chosen, the entries that must be on offer and how
// often each signal fires. All three counts are listed so that a choice wired to a second signal
// as well would fail.
void TestTreeWidgetUI::menuChoiceEmitsItsSignal_data()
{
    QTest::addColumn<int>("selected");
    QTest::addColumn<QString>("choice");
    QTest::addColumn<QStringList>("offered");
    QTest::addColumn<QList<int>>("counts"); // add, rename, extract
    const QStringList three {"添加文件", "重命名", "解压到"};
    QTest::newRow("add, nothing selected") << 0 << "添加文件" << QStringList {"添加文件"} << QList<int> {1, 0, 0};
    QTest::newRow("add") << 1 << "添加文件" << three << QList<int> {1, 0, 0};
    QTest::newRow("rename") << 1 << "重命名" << three << QList<int> {0, 1, 0};
    QTest::newRow("extract one") << 1 << "解压到" << three << QList<int> {0, 0, 1};
    QTest::newRow("extract two") << 2 << "解压到" << QStringList {"解压到"} << QList<int> {0, 0, 1};
    QTest::newRow("closed without a choice") << 1 << "" << three << QList<int> {0, 0, 0};
}

void TestTreeWidgetUI::menuChoiceEmitsItsSignal()
{
    QFETCH(int, selected);
    QFETCH(QString, choice);
    QFETCH(QStringList, offered);
    QFETCH(QList<int>, counts);
    TreeWidgetUI tree;
    tree.m_archiveMode = true;
    AddRows(tree, {"a", "b", "c"});
    for (int i = 0; i < selected; ++i)
        tree.topLevelItem(i)->setSelected(true);
    tree.show();
    QVERIFY(QTest::qWaitForWindowExposed(&tree));
    QSignalSpy add(&tree, &TreeWidgetUI::SendAddFile);
    QSignalSpy rename(&tree, &TreeWidgetUI::SendResetFile);
    QSignalSpy extract(&tree, &TreeWidgetUI::SendDeCompressFile);
    varnix::test::MenuChooser chooser;
    // Has to be arranged before the event is sent. The checks follow sendEvent directly, with no
    // event loop between, so the menu must open, be answered and close while that call is still
    // running.
    chooser.chooseLater(choice);
    QContextMenuEvent event(QContextMenuEvent::Mouse, QPoint(5, 5), tree.mapToGlobal(QPoint(5, 5)));
    QApplication::sendEvent(tree.viewport(), &event);
    QVERIFY(chooser.shown);
    QCOMPARE(chooser.offered, offered);
    QCOMPARE((QList<int> {add.count(), rename.count(), extract.count()}), counts);
}

void TestTreeWidgetUI::folderModeShowsNoMenu()
{
    TreeWidgetUI tree;
    AddRows(tree, {"a"});
    tree.topLevelItem(0)->setSelected(true);
    tree.show();
    QVERIFY(QTest::qWaitForWindowExposed(&tree));
    varnix::test::MenuChooser chooser;
    chooser.chooseLater(QString()); // closes a menu, should one appear
    QContextMenuEvent event(QContextMenuEvent::Mouse, QPoint(5, 5), tree.mapToGlobal(QPoint(5, 5)));
    QApplication::sendEvent(tree.viewport(), &event);
    // Events are created accepted, so this holds only if the tree passed the menu request on
    // instead of consuming it.
    QVERIFY(!event.isAccepted());
    // Lets the event loop run for a moment, so that a menu opened with a delay would be caught as
    // well.
    QTest::qWait(50);
    QVERIFY(!chooser.shown);
}

void TestTreeWidgetUI::pressOnEmptyAreaKeepsSelection()
{
    TreeWidgetUI tree;
    AddRows(tree, {"a", "b"});
    tree.resize(600, 400);
    tree.show();
    QVERIFY(QTest::qWaitForWindowExposed(&tree));
    // With extended selection this also selects the row, which gives the click below a selection
    // it could lose.
    tree.setCurrentItem(tree.topLevelItem(0));
    QSignalSpy empty(&tree, &TreeWidgetUI::clickNull);
    // Two rows are far too short to fill a 400 pixel high tree, so a point just above the lower
    // edge hits no item. The next line confirms this, as the rest of the test depends on it.
    const QPoint below(50, tree.viewport()->height() - 10);
    QVERIFY(tree.itemAt(below) == nullptr);
    QTest::mouseClick(tree.viewport(), Qt::LeftButton, Qt::NoModifier, below);
    QCOMPARE(empty.count(), 1);
    // A plain item view in extended selection mode clears the selection on such a click; here the
    // row has to stay selected.
    QCOMPARE(tree.selectedItems(), QList<QTreeWidgetItem*> {tree.topLevelItem(0)});

    // A right press on a row selects it, like any press on a row, and is no press on the empty area.
    const QPoint onSecond = tree.visualItemRect(tree.topLevelItem(1)).center();
    QTest::mousePress(tree.viewport(), Qt::RightButton, Qt::NoModifier, onSecond);
    QTest::mouseRelease(tree.viewport(), Qt::RightButton, Qt::NoModifier, onSecond);
    QCOMPARE(empty.count(), 1);
    QCOMPARE(tree.selectedItems(), QList<QTreeWidgetItem*> {tree.topLevelItem(1)});
}

void TestTreeWidgetUI::doubleClick()
{
    TreeWidgetUI tree;
    AddRows(tree, {"a", "b"});
    tree.resize(600, 400);
    tree.show();
    QVERIFY(QTest::qWaitForWindowExposed(&tree));
    QSignalSpy opened(&tree, &TreeWidgetUI::doubleclick);
    // Simulates the whole gesture, with an ordinary press and release ahead of the double click
    // itself. One signal in total means the first press is not reported as opening the row.
    QTest::mouseDClick(tree.viewport(), Qt::LeftButton, Qt::NoModifier,
                       tree.visualItemRect(tree.topLevelItem(1)).center());
    QCOMPARE(opened.count(), 1);
    QCOMPARE(opened.at(0).at(0).value<QTreeWidgetItem*>(), tree.topLevelItem(1));
    // A double click below the rows has no item to hand over, so the count stays at 1 and
    // receivers are not sent a null item.
    QTest::mouseDClick(tree.viewport(), Qt::LeftButton, Qt::NoModifier, QPoint(50, tree.viewport()->height() - 10));
    QCOMPARE(opened.count(), 1);
}

void TestTreeWidgetUI::dropReportsPathsInOrder()
{
    TreeWidgetUI tree;
    QSignalSpy files(&tree, &TreeWidgetUI::SendFiles);
    tree.show();
    QVERIFY(QTest::qWaitForWindowExposed(&tree));
    QMimeData data;
    // The names are out of alphabetical order so that sorting would show. None of these paths is
    // created by the test: the tree passes them on without needing them to exist, and the folder
    // arrives as one path.
    data.setUrls({QUrl::fromLocalFile("/tmp/c.txt"), QUrl::fromLocalFile("/tmp/a.txt"),
                  QUrl::fromLocalFile("/tmp/folder"), QUrl("https://example.com/x")});
    // Not accepted: the source of the drag sees no action performed.
    QVERIFY(!DragAndDrop(tree, &data));
    // DragAndDrop also returns false when the drag is refused on entry, so it is this count that
    // proves the drop reached the tree.
    QCOMPARE(files.count(), 1);
    // A URL that is no local file arrives as an empty path; the receiver judges it.
    QCOMPARE(files.at(0).at(0).value<QVector<QString>>(),
             (QVector<QString> {"/tmp/c.txt", "/tmp/a.txt", "/tmp/folder", ""}));
}

void TestTreeWidgetUI::dropOfOwnPlaceholderEmitsNothing()
{
    TreeWidgetUI tree;
    tree.show();
    QVERIFY(QTest::qWaitForWindowExposed(&tree));
    QSignalSpy files(&tree, &TreeWidgetUI::SendFiles);
    QMimeData placeholder;
    // The same single URL that dragOut finds in a drag leaving the tree. Letting go over the tree
    // itself must therefore not look like the user adding a file.
    placeholder.setUrls({QUrl::fromLocalFile(DragPlaceholderPath())});
    DragAndDrop(tree, &placeholder);
    QCOMPARE(files.count(), 0);
    // Beside files of the user's it is left out.
    QMimeData mixed;
    mixed.setUrls({QUrl::fromLocalFile(DragPlaceholderPath()), QUrl::fromLocalFile("/tmp/mine.txt")});
    DragAndDrop(tree, &mixed);
    // The spy has been counting since before the first drop, so 1 here means that only the mixed
    // drop was reported.
    QCOMPARE(files.count(), 1);
    QCOMPARE(files.at(0).at(0).value<QVector<QString>>(), QVector<QString> {"/tmp/mine.txt"});
}

// Only the entry step is tested, with text first and then a file on the same tree. The second half
// shows that the refusal comes from the missing URLs and not from a tree that refuses every drag.
void TestTreeWidgetUI::dragWithoutUrlsIsRefused()
{
    TreeWidgetUI tree;
    QMimeData text;
    text.setText("just words");
    QDragEnterEvent refused(QPoint(5, 5), Qt::CopyAction, &text, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(tree.viewport(), &refused);
    QVERIFY(!refused.isAccepted());
    QMimeData files;
    files.setUrls({QUrl::fromLocalFile("/tmp/a.txt")});
    QDragEnterEvent accepted(QPoint(5, 5), Qt::CopyAction, &files, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(tree.viewport(), &accepted);
    QVERIFY(accepted.isAccepted());
}

// Copy and move count as a landed drag and are reported once. A cancelled or linked drag must
// report nothing, or the receiver would act on a drop that never took the entry.
void TestTreeWidgetUI::dragOut_data()
{
    QTest::addColumn<int>("result");
    QTest::addColumn<int>("reported");
    QTest::newRow("copied") << int(Qt::CopyAction) << 1;
    QTest::newRow("moved") << int(Qt::MoveAction) << 1;
    QTest::newRow("cancelled with Escape") << int(Qt::IgnoreAction) << 0;
    QTest::newRow("linked") << int(Qt::LinkAction) << 0;
}

void TestTreeWidgetUI::dragOut()
{
    QFETCH(int, result);
    QFETCH(int, reported);
    // The placeholder and even its folder are missing: the drag makes them first.
    QDir(m_folders.dataDir()).removeRecursively();
    RecordingDragRunner runner;
    runner.result = Qt::DropAction(result);
    // The runner answers with the preset result at once, in place of a real drag that would wait
    // for the mouse. It is a local object, so it must be taken out again before the function ends.
    DragRunner::setInstance(&runner);
    DragTree tree;
    tree.m_archiveMode = true;
    AddRows(tree, {"entry"});
    // A drag needs a current row; folderModeStartsNoDrag shows that nothing starts without one.
    tree.setCurrentItem(tree.topLevelItem(0));
    QSignalSpy landed(&tree, &TreeWidgetUI::getMousePath);
    tree.startDrag(Qt::CopyAction | Qt::MoveAction);
    // Reset ahead of the checks: a failing QVERIFY or QCOMPARE returns at once and would skip a
    // reset placed after them, leaving a pointer to a destroyed runner for later tests.
    DragRunner::setInstance(nullptr);
    QVERIFY(QFile::exists(DragPlaceholderPath()));
    QCOMPARE(runner.started.size(), 1);
    QCOMPARE(runner.started.at(0).urls, QList<QUrl> {QUrl::fromLocalFile(DragPlaceholderPath())});
    // The view asked for copy or move, yet only copy may be offered to the target, because a move
    // would let it take the placeholder away.
    QCOMPARE(runner.started.at(0).supported, Qt::DropActions(Qt::CopyAction));
    QCOMPARE(landed.count(), reported);
}

void TestTreeWidgetUI::folderModeStartsNoDrag()
{
    RecordingDragRunner runner;
    // Set to a result that would be reported, so a drag started by mistake would show up in both
    // counts at the end.
    runner.result = Qt::CopyAction;
    DragRunner::setInstance(&runner);
    DragTree tree;
    AddRows(tree, {"file"});
    tree.setCurrentItem(tree.topLevelItem(0));
    QSignalSpy landed(&tree, &TreeWidgetUI::getMousePath);
    tree.startDrag(Qt::CopyAction);
    // In archive mode without a current row the placeholder is made, but nothing is dragged.
    tree.m_archiveMode = true;
    tree.setCurrentItem(nullptr);
    tree.startDrag(Qt::CopyAction);
    DragRunner::setInstance(nullptr);
    QCOMPARE(runner.started.size(), 0);
    QCOMPARE(landed.count(), 0);
}

// Creates the QApplication that widgets need and runs every slot declared in the class, including
// the pair defined below it.
QTEST_MAIN(TestTreeWidgetUI)
#include "tst_treewidgetui.moc"

void TestTreeWidgetUI::selectedRowsStandOut_data()
{
    QTest::addColumn<QString>("style"); // the tree's own, or the one the language switch sets
    QTest::addColumn<QString>("skin");
    // Every style is paired with every tile picture, as a fill that stands out on one background
    // may vanish on another.
    for (const QString& style : {QStringLiteral("own"), QStringLiteral("Chinese"), QStringLiteral("English")}) {
        for (const QString& skin : ChangeBackGroundUI::TilePictures())
            QTest::newRow(qPrintable(style + " " + QFileInfo(skin).baseName())) << style << skin;
    }
}

void TestTreeWidgetUI::selectedRowsStandOut()
{
    QFETCH(QString, style);
    QFETCH(QString, skin);
    // The tree over a background picture, as in the main window.
    QWidget window;
    window.resize(1000, 620);
    auto* picture = new QLabel(&window);
    picture->setGeometry(window.rect());
    picture->setPixmap(
        QPixmap::fromImage(QImage(skin).scaled(window.size(), Qt::IgnoreAspectRatio, Qt::SmoothTransformation)));
    // Created after the label and so stacked above it, which lets the picture show through
    // wherever the tree paints no background. The window owns both and deletes them with itself.
    auto* tree = new TreeWidgetUI(&window);
    tree->setGeometry(0, 160, 1000, 400);
    if (style != QLatin1String("own"))
        tree->setStyleSheet(FileTreeStyle(15, 30, style == QLatin1String("English") ? 15 : 12));
    AddRows(*tree, {"a.txt", "b.docx", "folder", "c.vnx", "d.pdf"});
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    // Taken before anything is selected, so it holds what each row looks like without the fill.
    // Selecting first would make the later comparison measure the fill against itself.
    const QImage unselected = window.grab().toImage();

    // Makes row 1 both current and selected, while row 3 is then only selected; both ways of
    // painting a row are covered, with unselected rows between them.
    tree->setCurrentItem(tree->topLevelItem(1));
    tree->topLevelItem(3)->setSelected(true);
    QCOMPARE(tree->selectedItems().size(), 2);
    const QImage shot = window.grab().toImage();

    // Along the top line of each row (clear of its text), from the space left of the first column to the last.
    const QColor fill(WindowStyle::SelectedRowBackground);
    const QWidget* viewport = tree->viewport();
    for (int row = 0; row < tree->topLevelItemCount(); ++row) {
        QTreeWidgetItem* item = tree->topLevelItem(row);
        const int y = viewport->mapTo(&window, tree->visualItemRect(item).topLeft()).y() + 1;
        // Samples at x = 1, 38, 75 and so on, which crosses all the columns without checking every
        // pixel. Rows and points are mapped to window coordinates because the grabs cover the
        // whole window.
        for (int x = 1; x < viewport->width() - 1; x += 37) {
            const int wx = viewport->mapTo(&window, QPoint(x, 0)).x();
            const QColor seen = shot.pixelColor(wx, y);
            if (!item->isSelected()) {
                // An unselected row must not come close to the fill either, or a picture of a
                // similar colour would make it look selected.
                QVERIFY2(Distance(seen, fill) > 16, qPrintable(QStringLiteral("row %1 x %2").arg(row).arg(x)));
                continue;
            }
            // The current row's first cell carries the style's faint mark of the current item over the fill.
            QVERIFY2(Distance(seen, fill) <= 16,
                     qPrintable(QStringLiteral("row %1 x %2: %3").arg(row).arg(x).arg(seen.name())));
            // Told apart at a glance from the picture the row hides.
            const QColor beneath = unselected.pixelColor(wx, y);
            QVERIFY2(
                Distance(seen, beneath) >= 64,
                qPrintable(QStringLiteral("row %1 x %2: %3 on %4").arg(row).arg(x).arg(seen.name(), beneath.name())));
        }
    }
    // The white text stays readable on the fill.
    QVERIFY(ContrastRatio(fill, Qt::white) >= 4.5);
}
