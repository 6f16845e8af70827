// The main window's file views: the path bar, the main tree and its listings (the latest request wins over an
// archive's level in either order), the quick locations, the search, the status line's selection figures, the popups,
// and the four choosers it builds.
#include "FixtureFiles.h"
#include "ListRows.h"
#include "WidgetFixture.h"

#include "dialogs/SelectUsers.h"
#include "dialogs/passWordUI.h"
#include "fileviews/CatalogReader.h"
#include "fileviews/DropDownList.h"
#include "fileviews/FileSelectBar.h"
#include "fileviews/FileViewsRoad.h"
#include "fileviews/FolderListing.h"
#include "fileviews/QuickLocations.h"
#include "fileviews/SelectDialog.h"
#include "fileviews/TreeWidgetUI.h"
#include "flows/CatalogView.h"
#include "flows/EntryEdits.h"
#include "flows/PackRoad.h"
#include "flows/UnpackRoad.h"
#include "mainwindow/Widget.h"
#include "widgets/BottomDate.h"
#include "widgets/BtnActionBar.h"
#include "widgets/SettingSelect.h"
#include "widgets/TitleBar.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QToolButton>

#include <algorithm>

using namespace varnix::test;

namespace {

// A fake catalog level of one folder and one file.
QJsonObject FakeLevel(const QString& folderName, const QString& fileName)
{
    // Here type 0 marks the folder and type 1 the file. The ids 2 and 3 stay clear of 0, the key
    // under which catalogLevelAskedBeforeAListingIsDropped scripts the archive's root level.
    return QJsonObject {{"entries",
                         QJsonArray {QJsonObject {{"id", 2}, {"type", 0}, {"name", folderName}},
                                     QJsonObject {{"id", 3}, {"type", 1}, {"name", fileName}}}}};
}

// Whether the spy of listingEnded holds the end of the request `ticket`; `shown` tells how it ended.
bool Ended(const QSignalSpy& ended, quint64 ticket, bool* shown)
{
    // Argument 0 of the signal is the request's ticket and argument 1 whether its rows were shown.
    // The scan is by ticket and not by position, because two requests may end in either order.
    for (const QList<QVariant>& args : ended) {
        if (args.at(0).toULongLong() == ticket) {
            *shown = args.at(1).toBool();
            return true;
        }
    }
    // `*shown` is left as it was here, so a caller may read it only after a true result.
    return false;
}

} // namespace

// Qt Test finds the tests through the private slots and runs init() and cleanup() around each, so
// no window, listing or message record carries over from one test to the next. The helpers below
// use QVERIFY, which on failure returns from the helper and not from the calling test: the test is
// marked as failed but goes on, so later checks may fail as a consequence.
class TestWidgetFileViews : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void builtAtStart();
    void enterListsTheFolder();
    void laterEnterWins();
    void listingAskedBeforeAnArchiveIsDropped();
    void catalogLevelAskedBeforeAListingIsDropped();
    void quickLocations();
    void search();
    void selectionFiguresInTheStatusLine();
    void popupsCloseOnPresses();
    void maximisingResizesTheQuickList();
    void archiveFolderShownAgain();

private:
    QLineEdit* pathLine() const { return m_window->pathBar()->getLineEdit(FileSelectBar::EditFileSelect); }
    // Types a path into the path line and presses Enter; waits until that listing is in the tree.
    void enter(const QString& path);
    // Double-clicks the archive's row of a disk listing and confirms the password prompt; does not wait.
    void openArchive(const QString& name);
    std::unique_ptr<WidgetFixture> m_fx;
    // A plain pointer to the window that m_fx built, valid from init() to cleanup().
    Widget* m_window = nullptr;
};

void TestWidgetFileViews::init()
{
    m_fx = std::make_unique<WidgetFixture>();
    m_window = m_fx->build();
    m_window->show();
    // The tests click at points taken from row rectangles and widget sizes, so the window has to
    // be on screen before they start.
    QVERIFY(QTest::qWaitForWindowExposed(m_window));
}

void TestWidgetFileViews::cleanup()
{
    // The pointer is cleared before the fixture goes, so it does not dangle once the fixture has
    // been reset.
    m_window = nullptr;
    m_fx.reset();
}

void TestWidgetFileViews::enter(const QString& path)
{
    // The spy has to exist before the key press. QSignalSpy::wait() counts only signals that come
    // after the wait begins, so this helper also relies on the listing ending from the event loop
    // and not within the key click itself.
    QSignalSpy ended(m_window->folderListing(), &FolderListing::listingEnded);
    pathLine()->setText(path);
    QTest::keyClick(pathLine(), Qt::Key_Return);
    QVERIFY(ended.wait(30000));
    // The end signal alone is not taken as enough: the listing must also be idle, so that nothing
    // left of this or an earlier request changes the tree during the caller's next steps.
    QTRY_VERIFY_WITH_TIMEOUT(!m_window->folderListing()->isBusy(), 30000);
}

void TestWidgetFileViews::openArchive(const QString& name)
{
    TreeWidgetUI* tree = m_window->treeWidget();
    QTreeWidgetItem* row = nullptr;
    // The loop stops at the first row whose name in column 0 matches exactly. Without a match
    // `row` stays null and the check below ends the helper before any prompt opens.
    for (int i = 0; i < tree->topLevelItemCount() && !row; ++i)
        row = tree->topLevelItem(i)->text(0) == name ? tree->topLevelItem(i) : nullptr;
    QVERIFY(row);
    {
        // Making the row current would emit the tree's selection signals. They are blocked for
        // this one call, and the braces end the block before the double click, which must act with
        // signals working again.
        const QSignalBlocker blocker(tree);
        tree->setCurrentItem(row);
    }
    // The slot is called directly with the row, so opening does not depend on where the row is
    // drawn or whether it is scrolled into view.
    m_window->catalog()->OnTreeItemDoubleClicked(row);
    QVERIFY(m_window->catalog()->passwordPrompt()->isVisible());
    m_window->catalog()->passwordPrompt()->getLineEdit(0)->setText(QStringLiteral("pw1234"));
    QTest::mouseClick(m_window->catalog()->passwordPrompt()->getPushButton(0), Qt::LeftButton);
}

void TestWidgetFileViews::builtAtStart()
{
    FileSelectBar* bar = m_window->pathBar();
    QCOMPARE(bar->parentWidget(), m_window);
    // Key 1 is the search field and tool button 2 starts the search. Both are off at the start
    // because no archive is shown yet.
    QVERIFY(!bar->getLineEdit(1)->isEnabled());
    QVERIFY(!bar->getToolButton(2)->isEnabled());
    QVERIFY(bar->getToolButton(0)->isEnabled());
    TreeWidgetUI* tree = m_window->treeWidget();
    QCOMPARE(tree->parentWidget(), m_window);
    QVERIFY(!tree->m_archiveMode);
    // Before a folder is listed the tree holds this single row. A listing replaces it, which is
    // why the later comparisons hold only the folder's own entries.
    QCOMPARE(TopLevelNames(tree), QStringList {".."});

    DropDownList* quick = m_window->fileViews()->quickLocations();
    QCOMPARE(quick->parentWidget(), m_window);
    QVERIFY(quick->isHidden());
    QCOMPARE(quick->styleSheet(), QStringLiteral("border: none;"));

    DropDownList* suggestions = m_window->packRoad()->userSuggestions();
    QCOMPARE(suggestions->parentWidget(), m_window->packRoad()->userPicker());
    QCOMPARE(suggestions->size(), QSize(340, 80));
    QVERIFY(suggestions->isHidden());

    // Four choosers, each a window of its own, hidden, with the index that decides its signal.
    const QList<SelectDialog*> choosers {m_window->packRoad()->packChooser(), m_window->packRoad()->browseChooser(),
                                         m_window->unpackRoad()->unpackChooser(),
                                         m_window->entryEdits()->addFilesChooser()};
    QList<int> indices;
    for (SelectDialog* chooser : choosers) {
        QVERIFY(chooser);
        QVERIFY(!chooser->parentWidget());
        QVERIFY(chooser->isHidden());
        indices.append(chooser->m_index);
    }
    // The values follow the order of the list above: pack 0, browse 2, unpack 1, add files 0.
    QCOMPARE(indices, (QList<int> {0, 2, 1, 0}));
    // These two share index 0, so the comparison above cannot tell whether they are one object or
    // two. They have to be two, since each sends its paths to a different flow.
    QVERIFY(m_window->packRoad()->packChooser() != m_window->entryEdits()->addFilesChooser());
}

void TestWidgetFileViews::enterListsTheFolder()
{
    const QString folder = m_fx->folders.path("work");
    // The files are written in the opposite order to the one expected, so rows shown in order of
    // creation would fail the comparison below.
    WriteFile(folder + "/b.txt", "b");
    WriteFile(folder + "/A.doc", "a");
    // Set by hand, because the mode is already false at the start: without this the check after
    // the listing would hold even if entering a folder did not reset it.
    m_window->treeWidget()->m_archiveMode = true;
    enter(folder);
    QCOMPARE(TopLevelNames(m_window->treeWidget()), (QStringList {"A.doc", "b.txt"}));
    QVERIFY(!m_window->treeWidget()->m_archiveMode);

    // A text that names no folder changes nothing, and the line keeps it.
    QSignalSpy ended(m_window->folderListing(), &FolderListing::listingEnded);
    // Two kinds of text are tried: the path of an existing file, then a path at which nothing
    // exists.
    pathLine()->setText(folder + "/b.txt");
    QTest::keyClick(pathLine(), Qt::Key_Return);
    pathLine()->setText(folder + "/missing");
    QTest::keyClick(pathLine(), Qt::Key_Return);
    // When no listing should start there is no signal to wait for. The event loop runs for 100 ms
    // instead, so that a listing started by mistake can announce its end.
    QTest::qWait(100);
    QCOMPARE(ended.count(), 0);
    QCOMPARE(pathLine()->text(), folder + "/missing");
    QCOMPARE(TopLevelNames(m_window->treeWidget()), (QStringList {"A.doc", "b.txt"}));
}

void TestWidgetFileViews::laterEnterWins()
{
    const QString large = m_fx->folders.path("large");
    // The folder is large so that its listing is still under way when the second Enter follows,
    // which makes the two requests overlap.
    for (int i = 0; i < 3000; ++i)
        WriteFile(QStringLiteral("%1/f%2").arg(large).arg(i), "x");
    const QString small = m_fx->folders.path("small");
    WriteFile(small + "/only.txt", "y");
    QSignalSpy ended(m_window->folderListing(), &FolderListing::listingEnded);
    pathLine()->setText(large);
    QTest::keyClick(pathLine(), Qt::Key_Return);
    pathLine()->setText(small);
    QTest::keyClick(pathLine(), Qt::Key_Return);
    // Both requests announce an end, the overtaken one too, so the count to wait for is 2.
    // Comparing the rows after the first end could miss rows that the other request still adds.
    QTRY_COMPARE_WITH_TIMEOUT(ended.count(), 2, 30000);
    QTRY_VERIFY_WITH_TIMEOUT(!m_window->folderListing()->isBusy(), 30000);
    // The path line and the tree agree: the folder asked for last.
    QCOMPARE(TopLevelNames(m_window->treeWidget()), QStringList {"only.txt"});
    QCOMPARE(pathLine()->text(), small);
}

void TestWidgetFileViews::listingAskedBeforeAnArchiveIsDropped()
{
    const QString disk = m_fx->folders.path("disk");
    const QString archive = disk + "/x.vnx";
    // The content does not matter: the scripted engine supplies the catalog, and the file is there
    // so that the folder's listing has a row to open.
    WriteFile(archive, "fake");
    WriteFile(disk + "/notes.txt", "n");
    const QString large = m_fx->folders.path("large");
    for (int i = 0; i < 3000; ++i)
        WriteFile(QStringLiteral("%1/f%2").arg(large).arg(i), "x");
    m_fx->engine.setScript({{"catalog", FakeLevel("inside", "packed.txt")}});
    // The archive's row has to be in the tree before openArchive() can find it by name.
    enter(disk);

    // Enter on the large folder, and before any of its rows arrive, the archive still shown is opened.
    QSignalSpy ended(m_window->folderListing(), &FolderListing::listingEnded);
    pathLine()->setText(large);
    QTest::keyClick(pathLine(), Qt::Key_Return);
    // Read straight after the key press, before another request can be made, so this is the ticket
    // of the large folder's listing.
    const quint64 listing = m_window->folderListing()->order().latest();
    openArchive("x.vnx");
    const quint64 catalog = m_window->folderListing()->order().latest();
    // Listings and catalog reads take their tickets from the same order object, and a later
    // request has the higher number. That is what lets one kind of request overtake the other.
    QVERIFY(catalog > listing);

    bool shown = true;
    // Both ends are awaited in whichever order they come. `shown` is overwritten by the second
    // lookup, so its value here means nothing, and the checks below look up each ticket again.
    QTRY_VERIFY_WITH_TIMEOUT(Ended(ended, catalog, &shown) && Ended(ended, listing, &shown), 30000);
    QTRY_VERIFY_WITH_TIMEOUT(!m_window->folderListing()->isBusy(), 30000);
    QVERIFY(Ended(ended, listing, &shown) && !shown);
    QVERIFY(Ended(ended, catalog, &shown) && shown);
    // The tree, its mode and the path line all show the archive.
    QCOMPARE(TopLevelNames(m_window->treeWidget()), (QStringList {"inside", "packed.txt"}));
    QVERIFY(m_window->treeWidget()->m_archiveMode);
    QCOMPARE(m_window->openArchive()->archivePath(), archive);
    // Enter had put the large folder's path in this line, so opening the archive must have
    // replaced it.
    QCOMPARE(pathLine()->text(), archive);
}

void TestWidgetFileViews::catalogLevelAskedBeforeAListingIsDropped()
{
    const QString disk = m_fx->folders.path("disk");
    WriteFile(disk + "/x.vnx", "fake");
    const QString other = m_fx->folders.path("other");
    WriteFile(other + "/only.txt", "o");
    const QString gate = m_fx->folders.path("gate") + "/open";
    // This makes the folder of the gate but not the gate file itself. For a gate at
    // ".../gate/open" the folder ".../gate" now exists, and the read stays held until the test
    // creates "open" further down.
    QVERIFY(QDir().mkpath(QFileInfo(gate).absolutePath()));
    // The archive's root level waits for the gate.
    QJsonObject root = FakeLevel("late", "l.txt");
    root.insert("waitForFile", gate);
    // Levels are keyed by entry id, and "0" is the root, the level read first when an archive is
    // opened.
    m_fx->engine.setScript({{"catalog", QJsonObject {{"levels", QJsonObject {{"0", root}}}}}});
    enter(disk);
    // The spy watches the reader and not the listing, because the test has to know when the held
    // read itself is over.
    QSignalSpy readEnded(m_window->catalog()->reader(), &CatalogReader::readEnded);
    openArchive("x.vnx");
    const quint64 catalog = m_window->folderListing()->order().latest();
    // Confirming the prompt switches the mode at once, while the level is still held at the gate.
    // Entering the other folder therefore has a real mode to reset.
    QVERIFY(m_window->treeWidget()->m_archiveMode);

    // The user goes to another folder while the level is still being read.
    enter(other);
    QCOMPARE(TopLevelNames(m_window->treeWidget()), QStringList {"only.txt"});
    QVERIFY(!m_window->treeWidget()->m_archiveMode);

    // The level arrives now and is dropped.
    QVERIFY(QFile(gate).open(QIODevice::WriteOnly));
    // Without this wait the checks below would pass simply because the level had not arrived yet.
    // The ticket is compared so that the end of another read is not mistaken for this one.
    QTRY_VERIFY_WITH_TIMEOUT(
        std::any_of(readEnded.cbegin(), readEnded.cend(),
                    [&](const QList<QVariant>& args) { return args.at(0).toULongLong() == catalog; }),
        30000);
    // The end of the read may come before the listing has dealt with the result, so the listing
    // must be idle too before the tree is compared.
    QTRY_VERIFY_WITH_TIMEOUT(!m_window->folderListing()->isBusy(), 30000);
    QCOMPARE(TopLevelNames(m_window->treeWidget()), QStringList {"only.txt"});
    QVERIFY(!m_window->treeWidget()->m_archiveMode);
    QCOMPARE(pathLine()->text(), other);
}

void TestWidgetFileViews::quickLocations()
{
    QDir().mkpath(DesktopFolder());
    WriteFile(DesktopFolder() + "/on-the-desktop.txt", "d");
    DropDownList* quick = m_window->fileViews()->quickLocations();
    QToolButton* dropDown = m_window->pathBar()->getToolButton(FileSelectBar::DropDownButton);
    // The menu is opened first so that the click on the drop-down button has something to close.
    m_window->titleBar()->getPushButton(1)->click(); // the settings menu open
    QVERIFY(m_window->settingSelect()->isVisible());

    QTest::mouseClick(dropDown, Qt::LeftButton);
    QVERIFY(quick->isVisible());
    QVERIFY(m_window->settingSelect()->isHidden());
    QListWidget* rows = quick->getListWidget(0);
    QStringList shown;
    for (int i = 0; i < rows->count(); ++i)
        shown.append(rows->item(i)->text());
    QCOMPARE(shown, QuickLocationPaths());
    QCOMPARE(m_window->fileViews()->desktopPath(), DesktopFolder());
    QCOMPARE(quick->width(), pathLine()->width() + 6 + 18);
    QTRY_COMPARE_WITH_TIMEOUT(quick->pos(), QPoint(m_window->pathBar()->getToolButton(0)->width() + 6, 145), 30000);
    // The same button closes the list when it is open, so a test that wants the list open has to
    // start with it hidden.
    QTest::mouseClick(dropDown, Qt::LeftButton);
    QVERIFY(quick->isHidden());

    // Entering the desktop: the line shows it, the list closes, the tree lists it in folder mode.
    m_window->treeWidget()->m_archiveMode = true;
    // Together with the mode set above, this imitates a window showing an archive, so that
    // entering the desktop has both to undo.
    m_window->pathBar()->getLineEdit(1)->setEnabled(true);
    QTest::mouseClick(dropDown, Qt::LeftButton);
    QSignalSpy ended(m_window->folderListing(), &FolderListing::listingEnded);
    // The desktop is the last of the quick locations.
    QListWidgetItem* desktop = rows->item(rows->count() - 1);
    // visualItemRect() gives viewport coordinates, so the clicks go to the viewport and not to the
    // list widget.
    const QPoint at = rows->visualItemRect(desktop).center();
    // An item view takes a double click as one only on the row that was pressed last, so a plain
    // click on the same row comes first.
    QTest::mouseClick(rows->viewport(), Qt::LeftButton, Qt::NoModifier, at);
    QTest::mouseDClick(rows->viewport(), Qt::LeftButton, Qt::NoModifier, at);
    QCOMPARE(pathLine()->text(), DesktopFolder());
    QVERIFY(quick->isHidden());
    QVERIFY(!m_window->treeWidget()->m_archiveMode);
    QVERIFY(!m_window->pathBar()->getLineEdit(1)->isEnabled());
    QVERIFY(ended.wait(30000));
    QVERIFY(TopLevelNames(m_window->treeWidget()).contains("on-the-desktop.txt"));
}

void TestWidgetFileViews::search()
{
    TreeWidgetUI* tree = m_window->treeWidget();
    tree->clear();
    // The three names separate the ways of matching "abc": a search anywhere in the name would
    // stop at "xabc", and a whole-name match that ignores case would pick "ABC". The expected
    // "abcd" is the first row that begins with the text.
    for (const char* name : {"xabc", "abcd", "ABC"})
        tree->addTopLevelItem(new QTreeWidgetItem(QStringList {name, "1", "", "文件"}));
    // The catalog view enables the search; here it is enabled by hand.
    QLineEdit* line = m_window->pathBar()->getLineEdit(1);
    QToolButton* button = m_window->pathBar()->getToolButton(2);
    line->setEnabled(true);
    button->setEnabled(true);

    // The field is still empty, so the click has to bring the warning and not a search.
    QTest::mouseClick(button, Qt::LeftButton);
    QCOMPARE(m_fx->boxes.count(), 1);
    QCOMPARE(m_fx->boxes.boxes().at(0).title, QStringLiteral("Warning"));
    QCOMPARE(m_fx->boxes.boxes().at(0).text, QStringLiteral("请输入文件名!"));

    line->setText("abc");
    QTest::mouseClick(button, Qt::LeftButton);
    QCOMPARE(tree->currentItem()->text(0), QStringLiteral("abcd"));
    QCOMPARE(tree->selectedItems(), QList<QTreeWidgetItem*> {tree->currentItem()});
    // The count is still the one from the empty search: a hit shows no box.
    QCOMPARE(m_fx->boxes.count(), 1);
}

void TestWidgetFileViews::selectionFiguresInTheStatusLine()
{
    const QString folder = m_fx->folders.path("sizes");
    QDir().mkpath(folder + "/folder");
    QFile large(folder + "/large.bin");
    QVERIFY(large.open(QIODevice::WriteOnly));
    // 3,000,000,000 bytes is more than a signed 32-bit integer holds (2,147,483,647), so a total
    // kept in an int would show a wrong figure.
    QVERIFY(large.resize(3000000000LL)); // sparse
    large.close();
    enter(folder);
    TreeWidgetUI* tree = m_window->treeWidget();
    QCOMPARE(TopLevelNames(tree), (QStringList {"folder", "large.bin"}));
    QSignalSpy paths(m_window->fileViews(), &FileViewsRoad::SendSelectPaths);
    // Label 1 is the selection's total size in units of 1000 bytes, label 4 the number of files
    // and label 6 the number of folders.
    auto label = [this](int key) { return m_window->bottomDate()->getLabel(key)->text(); };

    QTest::mouseClick(tree->viewport(), Qt::LeftButton, Qt::NoModifier,
                      tree->visualItemRect(tree->topLevelItem(0)).center());
    QTest::mouseClick(tree->viewport(), Qt::LeftButton, Qt::ControlModifier,
                      tree->visualItemRect(tree->topLevelItem(1)).center());
    QCOMPARE(tree->selectedItems().size(), 2);
    // A folder's size is what the file system reports for it.
    const qint64 folderSize = QFileInfo(folder + "/folder").size();
    // The sum is divided as an integer, which drops the rest. With a folder size of 4096 it is
    // 3000004096 / 1000, shown as 3000004.
    QCOMPARE(label(1), QString::number((3000000000LL + folderSize) / 1000));
    QCOMPARE(label(4), QStringLiteral("1"));
    QCOMPARE(label(6), QStringLiteral("1"));
    // Selecting two rows takes two clicks and may send the paths more than once, so the last
    // emission is the one compared.
    QCOMPARE(paths.last().at(0).value<QVector<QString>>().size(), 2);

    // Without Ctrl the selection is the one row clicked.
    QTest::mouseClick(tree->viewport(), Qt::LeftButton, Qt::NoModifier,
                      tree->visualItemRect(tree->topLevelItem(1)).center());
    QCOMPARE(tree->selectedItems().size(), 1);
    QCOMPARE(label(1), QStringLiteral("3000000"));
    QCOMPARE(label(4), QStringLiteral("1"));
    QCOMPARE(label(6), QStringLiteral("0"));
    QCOMPARE(paths.last().at(0).value<QVector<QString>>(), QVector<QString> {folder + "/large.bin"});
}

void TestWidgetFileViews::popupsCloseOnPresses()
{
    DropDownList* quick = m_window->fileViews()->quickLocations();
    QToolButton* dropDown = m_window->pathBar()->getToolButton(FileSelectBar::DropDownButton);
    // The button toggles the list, so open() may be called only while the list is hidden. The
    // check at the end of each step below ensures that for the next one.
    auto open = [&]() {
        QTest::mouseClick(dropDown, Qt::LeftButton);
        QVERIFY(quick->isVisible());
    };
    for (QWidget* bar : QList<QWidget*>({m_window->titleBar(), m_window->actionBar(), m_window->bottomDate()})) {
        open();
        QTest::mouseClick(bar, Qt::LeftButton, Qt::NoModifier, QPoint(bar->width() / 2 + 3, 2));
        // The loop shares one check among three bars, so the message names the class of the bar
        // that failed.
        QVERIFY2(quick->isHidden(), bar->metaObject()->className());
    }
    // A press on the tree where no row is.
    open();
    TreeWidgetUI* tree = m_window->treeWidget();
    // No folder was entered in this test, so the tree holds just its \"..\" row at the top, and a
    // point 5 pixels above the bottom edge lies below it.
    QTest::mouseClick(tree->viewport(), Qt::LeftButton, Qt::NoModifier, QPoint(20, tree->viewport()->height() - 5));
    QVERIFY(quick->isHidden());
    // The settings button closes it too.
    open();
    m_window->titleBar()->getPushButton(1)->click();
    QVERIFY(quick->isHidden());
    // A press on the window itself only closes the list: it goes no further.
    m_window->settingSelect()->hide();
    open();
    // The event is built by hand because QTest::mouseClick would not let the test look at it
    // afterwards. A mouse event starts out accepted and QWidget's default handler ignores it, so
    // finding it still accepted shows that the window kept the press to itself.
    QMouseEvent press(QEvent::MouseButtonPress, QPointF(2, m_window->height() - 2), Qt::LeftButton, Qt::LeftButton,
                      Qt::NoModifier);
    QApplication::sendEvent(m_window, &press);
    QVERIFY(quick->isHidden());
    QVERIFY(press.isAccepted());
    // A press on the path bar closes the settings menu only.
    m_window->titleBar()->getPushButton(1)->click();
    QVERIFY(m_window->settingSelect()->isVisible());
    FileSelectBar* bar = m_window->pathBar();
    QTest::mouseClick(bar, Qt::LeftButton, Qt::NoModifier, QPoint(bar->width() - 2, 2));
    QVERIFY(m_window->settingSelect()->isHidden());
}

void TestWidgetFileViews::maximisingResizesTheQuickList()
{
    DropDownList* quick = m_window->fileViews()->quickLocations();
    QTest::mouseClick(m_window->pathBar()->getToolButton(FileSelectBar::DropDownButton), Qt::LeftButton);
    QVERIFY(quick->isVisible());
    m_window->showMaximized();
    // The new size reaches the window through the event loop, so the result is polled and not read
    // right after showMaximized().
    QTRY_VERIFY_WITH_TIMEOUT(quick->isHidden(), 30000);
    // The size is adjusted although the list is hidden by now. QTRY_COMPARE evaluates both sides
    // again on each try, so the expected width follows the path line while the layout settles.
    QTRY_COMPARE_WITH_TIMEOUT(quick->size(), QSize(pathLine()->width() + 1, 80), 30000);
}

void TestWidgetFileViews::archiveFolderShownAgain()
{
    const QString folder = m_fx->folders.path("archives");
    WriteFile(folder + "/a.vnx", "archive");
    WriteFile(folder + "/notes.txt", "n");
    // The state is set by hand, without opening the archive, because leaving it needs no more than
    // its path and the tree's mode.
    m_window->openArchive()->setArchivePath(folder + "/a.vnx");
    m_window->treeWidget()->m_archiveMode = true;
    QSignalSpy ended(m_window->folderListing(), &FolderListing::listingEnded);
    // The call takes the archive's path and shows the folder that holds it: ".../archives/a.vnx"
    // leads to ".../archives". The path line and the mode change within the call, the rows arrive
    // later.
    m_window->fileViews()->ShowArchiveFolder(m_window->openArchive()->archivePath());
    QCOMPARE(pathLine()->text(), folder);
    QVERIFY(!m_window->treeWidget()->m_archiveMode);
    QVERIFY(ended.wait(30000));
    QCOMPARE(TopLevelNames(m_window->treeWidget()), (QStringList {"a.vnx", "notes.txt"}));
}

// Supplies main() with an application object and runs the tests. The moc output is included below
// because the Q_OBJECT class is defined in this source file and not in a header.
QTEST_MAIN(TestWidgetFileViews)
#include "tst_widget_fileviews.moc"
