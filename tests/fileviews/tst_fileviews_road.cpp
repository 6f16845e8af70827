// The file views' road on its own: the path bar, the main tree, the status line and the settings menu built bare,
// the road driving them as it does in the main window.
#include "FixtureFiles.h"
#include "ListRows.h"
#include "MessageRecorder.h"

#include "fileviews/DropDownList.h"
#include "fileviews/FileSelectBar.h"
#include "fileviews/FileViewsRoad.h"
#include "fileviews/FolderListing.h"
#include "fileviews/OpenArchiveState.h"
#include "fileviews/QuickLocations.h"
#include "fileviews/TreeWidgetUI.h"
#include "fileviews/TypeTexts.h"
#include "widgets/BottomDate.h"
#include "widgets/SettingSelect.h"
#include "widgets/WindowStyle.h"

#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>

using namespace varnix::test;

namespace {

// The parts the road drives, built without the main window, and the road wired to them.
struct Views
{
    // Runs after the member initialisers below, so the road already holds its widgets and the spy
    // is already listening when the wiring is done.
    Views()
    {
        window.resize(800, 600);
        road.CreateQuickLocations();
        road.Wire(statusLine, settingsMenu);
        // Qt shows a parent's children along with it unless they were hidden explicitly, so this
        // keeps the menu closed when a test shows the window.
        settingsMenu->hide();
    }

    QLineEdit* pathLine() const { return pathBar->getLineEdit(FileSelectBar::EditFileSelect); }
    QLineEdit* searchLine() const { return pathBar->getLineEdit(FileSelectBar::SearchEdit); }
    DropDownList* list() const { return road.quickLocations(); }
    // The ticket of the newest request. Comparing it before and after an action tells whether the
    // action asked for a listing, without waiting for one that may not come.
    quint64 latestTicket() const { return road.folderListing()->order().latest(); }

    // Waits until the listing asked for last has ended with its rows shown.
    bool waitForListing()
    {
        // The ticket is read once, so the wait stays tied to the request that was newest on entry.
        const quint64 ticket = latestTicket();
        // Looks through the recorded signals before each wait, because the listing may have ended
        // already. 600 rounds of at most 100 ms give it about a minute, and a signal cuts its
        // round short.
        for (int round = 0; round < 600; ++round) {
            for (const QList<QVariant>& args : ended) {
                // The signal carries the ticket and then whether the rows were shown. A listing
                // that was dropped ends with false and does not match, so waiting for one runs to
                // the time limit.
                if (args.at(0).toULongLong() == ticket && args.at(1).toBool())
                    return true;
            }
            ended.wait(100);
        }
        return false;
    }

    // A row of the tree as a listing makes it: name, size, type, path.
    QTreeWidgetItem* addRow(const QString& name, const QString& size, const QString& type, const QString& path)
    {
        auto* row = new QTreeWidgetItem(tree);
        row->setText(0, name);
        row->setText(1, size);
        row->setText(3, type);
        row->setData(0, Qt::UserRole, path);
        return row;
    }

    // The order of these members matters. The widgets need the window as parent, the road needs
    // the widgets, and the spy needs the road's listing. Destruction runs backwards, so the spy
    // and the road are gone before the window deletes its child widgets.
    QWidget window;
    FileSelectBar* pathBar = new FileSelectBar(&window);
    TreeWidgetUI* tree = new TreeWidgetUI(&window);
    BottomDate* statusLine = new BottomDate(&window);
    SettingSelect* settingsMenu = new SettingSelect(&window);
    FileViewsRoad road {pathBar, tree, &window};
    QSignalSpy ended {road.folderListing(), &FolderListing::listingEnded};
};

} // namespace

// Each test builds its own Views, so widgets, tickets and recorded signals do not carry over from
// one to the next. Only the fixture folder is shared, and the tests just read it. Qt Test calls a
// slot ending in _data first and then runs the matching test once for each row.
class TestFileViewsRoad : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void startsWithSearchOffAndTheListHidden();
    void listFolder_data();
    void listFolder();
    void pathEntered_data();
    void pathEntered();
    void diskAndArchiveFolders_data();
    void diskAndArchiveFolders();
    void archiveModeChangesAreAnnounced();
    void quickLocationsToggle();
    void quickLocationChosenAndEntered();
    void search_data();
    void search();
    void selectionFigures_data();
    void selectionFigures();
    void ctrlSelectionFigures_data();
    void ctrlSelectionFigures();
    void popupsHiddenByTheTreeAndThePathBar();
    void resizeFollowsThePathLine();

private:
    // Removes the folder and its contents when the test object is destroyed.
    QTemporaryDir m_dir;
    QString m_folder; // a.txt, b.vnx, sub/inside.txt
};

// Qt Test runs this once, ahead of the tests, so m_folder is set for all of them.
void TestFileViewsRoad::initTestCase()
{
    QVERIFY(m_dir.isValid());
    m_folder = m_dir.filePath(QStringLiteral("folder"));
    WriteFile(m_folder + "/a.txt", "text");
    // The content is plain text, so the tests that expect this file among archives rest on its
    // name alone.
    WriteFile(m_folder + "/b.vnx", "archive");
    WriteFile(m_folder + "/sub/inside.txt", "inside");
}

void TestFileViewsRoad::startsWithSearchOffAndTheListHidden()
{
    Views v;
    QVERIFY(!v.searchLine()->isEnabled());
    QVERIFY(!v.pathBar->getToolButton(FileSelectBar::SearchButton)->isEnabled());
    QVERIFY(v.list());
    QCOMPARE(v.list()->parentWidget(), &v.window);
    QVERIFY(v.list()->isHidden());
    // The desktop path stays empty until the quick locations are first opened;
    // quickLocationsToggle checks the filled value.
    QCOMPARE(v.road.desktopPath(), QString());
    v.road.SetSearchEnabled(true);
    QVERIFY(v.searchLine()->isEnabled());
    QVERIFY(v.pathBar->getToolButton(FileSelectBar::SearchButton)->isEnabled());
}

void TestFileViewsRoad::listFolder_data()
{
    QTest::addColumn<int>("mode");
    QTest::addColumn<QStringList>("names");
    // Mode 0 keeps a.txt and mode 1 drops it. The test sorts both sides, so the order of the names
    // here does not matter.
    QTest::newRow("every entry") << 0 << QStringList {"sub", "a.txt", "b.vnx"};
    QTest::newRow("folders and archives") << 1 << QStringList {"b.vnx", "sub"};
}

void TestFileViewsRoad::listFolder()
{
    QFETCH(int, mode);
    QFETCH(QStringList, names);
    Views v;
    v.window.show();
    // Opened first so that the hiding done by ListFolder can be seen.
    v.list()->show();
    v.road.ListFolder(QDir(m_folder), mode);
    // Listing closes the quick-location list.
    QVERIFY(v.list()->isHidden());
    // The rows arrive later than the call returns, so the tree may be read only after this wait.
    QVERIFY(v.waitForListing());
    QStringList shown = TopLevelNames(v.tree);
    QStringList expected = names;
    shown.sort();
    expected.sort();
    QCOMPARE(shown, expected);
}

void TestFileViewsRoad::pathEntered_data()
{
    // The path is relative to the temporary folder, except that an empty one stands for an empty
    // path line.
    QTest::addColumn<QString>("relative");
    QTest::addColumn<bool>("lists");
    QTest::newRow("a folder") << "folder/sub" << true;
    QTest::newRow("a file") << "folder/a.txt" << false;
    QTest::newRow("nothing there") << "folder/missing" << false;
    QTest::newRow("empty line") << "" << false;
}

void TestFileViewsRoad::pathEntered()
{
    QFETCH(QString, relative);
    QFETCH(bool, lists);
    Views v;
    // The archive flag and an extra row mark the tree's state, so an untouched tree can be told
    // from one that was listed again.
    v.tree->m_archiveMode = true;
    v.addRow(QStringLiteral("kept"), QString(), QString(), QString());
    // Taken as a snapshot because the tree may hold rows besides the one added here.
    const QStringList rows = TopLevelNames(v.tree);
    QVERIFY(rows.contains(QStringLiteral("kept")));
    const quint64 before = v.latestTicket();
    // QTemporaryDir::filePath("") gives the temporary folder itself, which exists and would be
    // listed, so the empty case has to bypass it.
    v.pathLine()->setText(relative.isEmpty() ? QString() : m_dir.filePath(relative));
    emit v.pathLine()->returnPressed();
    if (lists) {
        QVERIFY(v.waitForListing());
        QCOMPARE(TopLevelNames(v.tree), QStringList {"inside.txt"});
        QVERIFY(!v.tree->m_archiveMode);
    } else {
        // No listing was asked for: the tree keeps its rows and its mode.
        QCOMPARE(v.latestTicket(), before);
        QCOMPARE(TopLevelNames(v.tree), rows);
        QVERIFY(v.tree->m_archiveMode);
    }
}

void TestFileViewsRoad::diskAndArchiveFolders_data()
{
    // Both rows expect the same path line: for the archive folder/b.vnx it is the folder holding
    // it, for a disk folder the folder itself.
    QTest::addColumn<bool>("archive");
    QTest::addColumn<QString>("line");
    QTest::addColumn<QStringList>("names");
    // An archive's folder comes back with every entry; a disk folder shows folders and archives only.
    QTest::newRow("archive's folder") << true << "folder" << QStringList {"a.txt", "b.vnx", "sub"};
    QTest::newRow("disk folder") << false << "folder" << QStringList {"b.vnx", "sub"};
}

void TestFileViewsRoad::diskAndArchiveFolders()
{
    QFETCH(bool, archive);
    QFETCH(QString, line);
    QFETCH(QStringList, names);
    Views v;
    v.tree->m_archiveMode = true;
    // Gives the tree a row to lose, so the count of 0 checked below means something.
    v.addRow(QStringLiteral("entry of the archive"), QString(), QString(), QString());
    if (archive)
        v.road.ShowArchiveFolder(m_folder + "/b.vnx");
    else
        v.road.ShowDiskFolder(m_folder);
    // The archive's rows go at once, before the listing's first rows arrive.
    QCOMPARE(v.tree->topLevelItemCount(), 0);
    QCOMPARE(v.pathLine()->text(), m_dir.filePath(line));
    // Checked before the wait, so the flag has to drop during the call and not when the rows come.
    QVERIFY(!v.tree->m_archiveMode);
    QVERIFY(v.waitForListing());
    QStringList shown = TopLevelNames(v.tree);
    // Only this side is sorted; the expected names are written in sorted order already.
    shown.sort();
    QCOMPARE(shown, names);
}

// Every change of the archive mode goes through the open archive's state handed to the listing, which keeps the
// tree's flag and announces the change once; writing the mode it already has says nothing.
void TestFileViewsRoad::archiveModeChangesAreAnnounced()
{
    Views v;
    OpenArchiveState state(v.tree);
    v.road.folderListing()->setOpenArchive(&state);
    QCOMPARE(v.road.folderListing()->openArchive(), &state);
    QSignalSpy changes(&state, &OpenArchiveState::archiveModeChanged);
    state.setArchiveMode(true);
    state.setArchiveMode(true);
    QVERIFY(v.tree->m_archiveMode && state.archiveMode());
    QCOMPARE(changes.count(), 1);
    QCOMPARE(changes.last().first().toBool(), true);
    // The file views leave the archive at once; the listing's rows, when they come, leave it again unannounced.
    v.road.ShowDiskFolder(m_folder);
    QVERIFY(!v.tree->m_archiveMode && !state.archiveMode());
    QCOMPARE(changes.count(), 2);
    QCOMPARE(changes.last().first().toBool(), false);
    QVERIFY(v.waitForListing());
    QCOMPARE(changes.count(), 2);
}

// The same signal opens the list and, sent again, closes it. The settings menu is opened before
// each one to show that it closes both times.
void TestFileViewsRoad::quickLocationsToggle()
{
    Views v;
    v.window.show();
    v.settingsMenu->show();
    emit v.pathBar->sendisclicked();
    QVERIFY(v.list()->isVisible());
    QVERIFY(v.settingsMenu->isHidden());
    // List widget 0 holds the locations, one path to a row.
    QCOMPARE(Rows(v.list()->getListWidget(0)), QuickLocationPaths());
    // Opening the list has filled the desktop path, which is empty on a new road.
    QCOMPARE(v.road.desktopPath(), DesktopFolder());
    v.settingsMenu->show();
    emit v.pathBar->sendisclicked();
    QVERIFY(v.list()->isHidden());
    QVERIFY(v.settingsMenu->isHidden());
}

void TestFileViewsRoad::quickLocationChosenAndEntered()
{
    Views v;
    v.window.show();
    v.list()->show();
    v.settingsMenu->show();
    // This signal only carries a text to the path line, so the path need not exist.
    emit v.list()->sendDoubleClickedText(QStringLiteral("/chosen"), nullptr);
    QCOMPARE(v.pathLine()->text(), QStringLiteral("/chosen"));
    QVERIFY(v.list()->isHidden());
    QVERIFY(v.settingsMenu->isHidden());

    // Entering a row lists its folder and leaves an archive's level.
    QListWidget* rows = v.list()->getListWidget(0);
    // Built with the list widget as parent, the row is appended to it and owned by it.
    auto* row = new QListWidgetItem(m_folder + "/sub", rows);
    v.list()->show();
    // Both are set to the opposite of what entering a folder leaves, so the checks below see them
    // change.
    v.tree->m_archiveMode = true;
    v.road.SetSearchEnabled(true);
    emit rows->itemDoubleClicked(row);
    QCOMPARE(v.pathLine()->text(), m_folder + "/sub");
    QVERIFY(!v.tree->m_archiveMode);
    QVERIFY(!v.searchLine()->isEnabled());
    QVERIFY(v.list()->isHidden());
    QVERIFY(v.waitForListing());
    QCOMPARE(TopLevelNames(v.tree), QStringList {"inside.txt"});

    // A row naming no folder only fills the path line.
    const quint64 before = v.latestTicket();
    auto* gone = new QListWidgetItem(m_folder + "/gone", rows);
    emit rows->itemDoubleClicked(gone);
    QCOMPARE(v.pathLine()->text(), m_folder + "/gone");
    QCOMPARE(v.latestTicket(), before);
    QCOMPARE(TopLevelNames(v.tree), QStringList {"inside.txt"});
}

void TestFileViewsRoad::search_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("current"); // "" for no current row
    QTest::addColumn<bool>("warned");
    // Both report-1.txt and report-2.txt contain the text, and the later row ends up as the
    // current one.
    QTest::newRow("last of several matches") << "report"
                                             << "report-2.txt" << false;
    // The rows are in lower case, so the upper-case text finds none and no warning comes up
    // either.
    QTest::newRow("case counts") << "REPORT"
                                 << "" << false;
    QTest::newRow("no match") << "zzz"
                              << "" << false;
    // Empty text is turned away with a message instead of matching every row.
    QTest::newRow("empty text") << ""
                                << "" << true;
}

void TestFileViewsRoad::search()
{
    QFETCH(QString, text);
    QFETCH(QString, current);
    QFETCH(bool, warned);
    // Has to exist before the click, since the message comes up while the click is being handled.
    MessageRecorder boxes;
    Views v;
    v.window.show();
    for (const char* name : {"report-1.txt", "notes.txt", "report-2.txt", "other.txt"})
        v.addRow(QString::fromLatin1(name), QStringLiteral("10"), QString(), QString());
    v.settingsMenu->show();
    v.road.SetSearchEnabled(true);
    v.searchLine()->setText(text);
    v.pathBar->getToolButton(FileSelectBar::SearchButton)->click();
    // With no current row this compares a null string with "", which Qt treats as equal.
    QCOMPARE(v.tree->currentItem() ? v.tree->currentItem()->text(0) : QString(), current);
    QCOMPARE(boxes.texts(), warned ? QStringList {QStringLiteral("请输入文件名!")} : QStringList());
    QVERIFY(v.settingsMenu->isHidden());
}

void TestFileViewsRoad::selectionFigures_data()
{
    QTest::addColumn<QString>("size");
    QTest::addColumn<bool>("folder");
    QTest::addColumn<QStringList>("figures"); // kilobytes, files, folders
    // Kilobytes are bytes divided by 1000 with the rest cut off: 5999 gives 5. The unselected
    // first row has 1000 bytes, so counting it too would give 6999 and show 6.
    QTest::newRow("file") << "5999" << false << QStringList {"5", "1", "0"};
    // A folder's empty size counts as 0, and the type text moves it from the file count to the
    // folder count.
    QTest::newRow("folder") << "" << true << QStringList {"0", "0", "1"};
}

void TestFileViewsRoad::selectionFigures()
{
    QFETCH(QString, size);
    QFETCH(bool, folder);
    QFETCH(QStringList, figures);
    Views v;
    v.addRow(QStringLiteral("first"), QStringLiteral("1000"), QString(), QStringLiteral("/x/first"));
    QTreeWidgetItem* row
        = v.addRow(QStringLiteral("chosen"), size, folder ? TypeTexts::Folder : QString(), QStringLiteral("/x/chosen"));
    // The spies start after the rows are added, so they record what selecting the row sends.
    QSignalSpy paths(&v.road, &FileViewsRoad::SendSelectPaths);
    QSignalSpy unpackPath(&v.road, &FileViewsRoad::SendDeCompressionPath);
    v.list()->show();
    v.tree->setCurrentItem(row);
    QVERIFY(!paths.isEmpty());
    QCOMPARE(paths.last().first().value<QVector<QString>>(), QVector<QString> {"/x/chosen"});
    QVERIFY(!unpackPath.isEmpty());
    QCOMPARE(unpackPath.last().first().toString(), QStringLiteral("/x/chosen"));
    // Label 1 shows the kilobytes, label 4 the files and label 6 the folders.
    const QStringList shown {v.statusLine->getLabel(1)->text(), v.statusLine->getLabel(4)->text(),
                             v.statusLine->getLabel(6)->text()};
    QCOMPARE(shown, figures);
    QCOMPARE(v.tree->selectedItems(), QList<QTreeWidgetItem*> {row});
    QVERIFY(v.list()->isHidden());
}

void TestFileViewsRoad::ctrlSelectionFigures_data()
{
    // Rows: 0 a.txt 600 bytes, 1 b.txt 1400 bytes, 2 a folder, 3 d.txt 5999 bytes. A plain click on `first`, then
    // Ctrl-clicks on `ctrlRows` in turn.
    QTest::addColumn<int>("first");
    QTest::addColumn<QList<int>>("ctrlRows");
    QTest::addColumn<QStringList>("figures"); // kilobytes, files, folders
    QTest::addColumn<QStringList>("paths"); // sorted
    // 600 + 1400 = 2000 bytes gives 2. Dividing each file first would give 0 + 1 = 1.
    QTest::newRow("two files: the bytes add up before the division")
        << 0 << QList<int> {1} << QStringList {"2", "2", "0"} << QStringList {"/x/a", "/x/b"};
    // The folder adds nothing to the 5999 bytes but counts as one folder.
    QTest::newRow("a file and a folder") << 3 << QList<int> {2} << QStringList {"5", "1", "1"}
                                         << QStringList {"/x/c", "/x/d"};
    // 600 + 1400 + 5999 = 7999 bytes, cut to 7.
    QTest::newRow("three files") << 0 << QList<int> {1, 3} << QStringList {"7", "3", "0"}
                                 << QStringList {"/x/a", "/x/b", "/x/d"};
    // Row 3 is selected, row 1 joins it, then row 3 leaves, so 1400 bytes remain and show as 1.
    QTest::newRow("a second Ctrl-click takes the row out")
        << 3 << QList<int> {1, 3} << QStringList {"1", "1", "0"} << QStringList {"/x/b"};
    // The selection ends empty and an empty list of paths is sent, while the labels keep the 5, 1
    // and 0 of the row just taken out.
    QTest::newRow("nothing left selected: the figures stay")
        << 3 << QList<int> {3} << QStringList {"5", "1", "0"} << QStringList {};
}

void TestFileViewsRoad::ctrlSelectionFigures()
{
    QFETCH(int, first);
    QFETCH(QList<int>, ctrlRows);
    QFETCH(QStringList, figures);
    QFETCH(QStringList, paths);
    Views v;
    const QList<QTreeWidgetItem*> rows {
        v.addRow(QStringLiteral("a.txt"), QStringLiteral("600"), QString(), QStringLiteral("/x/a")),
        v.addRow(QStringLiteral("b.txt"), QStringLiteral("1400"), QString(), QStringLiteral("/x/b")),
        v.addRow(QStringLiteral("c"), QString(), TypeTexts::Folder, QStringLiteral("/x/c")),
        v.addRow(QStringLiteral("d.txt"), QStringLiteral("5999"), QString(), QStringLiteral("/x/d"))};
    // The window has no layout, so the tree gets a size large enough for all four rows to be
    // visible and clickable.
    v.tree->setGeometry(0, 0, 600, 400);
    v.window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&v.window));
    const auto click = [&v, &rows](int row, Qt::KeyboardModifiers modifiers) {
        // Item rectangles are in the viewport's coordinates, so the click goes to the viewport and
        // not to the tree.
        QTest::mouseClick(v.tree->viewport(), Qt::LeftButton, modifiers, v.tree->visualItemRect(rows.at(row)).center());
    };
    const auto shown = [&v]() {
        return QStringList {v.statusLine->getLabel(1)->text(), v.statusLine->getLabel(4)->text(),
                            v.statusLine->getLabel(6)->text()};
    };
    click(first, Qt::NoModifier);
    QCOMPARE(v.tree->selectedItems(), QList<QTreeWidgetItem*> {rows.at(first)});

    // Made after the plain click, so the count of 0 for the unpack path below covers the
    // Ctrl-clicks alone.
    QSignalSpy selected(&v.road, &FileViewsRoad::SendSelectPaths);
    QSignalSpy unpackPath(&v.road, &FileViewsRoad::SendDeCompressionPath);
    v.list()->show();
    for (int row : ctrlRows)
        click(row, Qt::ControlModifier);
    QCOMPARE(v.tree->selectedItems().size(), paths.size());
    QCOMPARE(shown(), figures);
    // A Ctrl-click reports the whole selection and names no path to unpack to.
    QVERIFY(!selected.isEmpty());
    // Sorted because the test does not fix the order in which selected paths are reported.
    QStringList reported = selected.last().first().value<QVector<QString>>().toList();
    reported.sort();
    QCOMPARE(reported, paths);
    QCOMPARE(unpackPath.size(), 0);
    QVERIFY(v.list()->isHidden());

    // A click without Ctrl makes its row the only one again.
    click(2, Qt::NoModifier);
    QCOMPARE(v.tree->selectedItems(), QList<QTreeWidgetItem*> {rows.at(2)});
    QCOMPARE(shown(), (QStringList {"0", "0", "1"}));
    QCOMPARE(selected.last().first().value<QVector<QString>>(), QVector<QString> {"/x/c"});
    QVERIFY(!unpackPath.isEmpty());
    QCOMPARE(unpackPath.last().first().toString(), QStringLiteral("/x/c"));
}

void TestFileViewsRoad::popupsHiddenByTheTreeAndThePathBar()
{
    Views v;
    v.window.show();
    // Reopens both popups before each step, as the step before has closed them.
    const auto show = [&v]() {
        v.settingsMenu->show();
        v.list()->show();
    };
    show();
    // The item is null, so the hiding must not depend on which row was clicked.
    emit v.tree->itemClicked(nullptr, 0);
    QVERIFY(v.settingsMenu->isHidden() && v.list()->isHidden());
    show();
    emit v.tree->clickNull();
    QVERIFY(v.settingsMenu->isHidden() && v.list()->isHidden());
    show();
    v.road.HidePopups();
    QVERIFY(v.settingsMenu->isHidden() && v.list()->isHidden());
    // A press on the path bar closes the settings menu only.
    show();
    emit v.pathBar->clicked();
    QVERIFY(v.settingsMenu->isHidden());
    QVERIFY(v.list()->isVisible());
}

void TestFileViewsRoad::resizeFollowsThePathLine()
{
    Views v;
    v.window.show();
    // 321 is an unusual width, so the 322 expected below can only follow from the path line: the
    // list is one pixel wider.
    v.pathLine()->setFixedWidth(321);
    v.road.ResizeQuickLocations();
    QCOMPARE(v.list()->width(), 322);
    QCOMPARE(v.list()->height(), WindowStyle::scaled(80));
}

// Supplies main with a QApplication, which widgets need. The moc file is included below because
// the Q_OBJECT class is declared in a source file and not in a header.
QTEST_MAIN(TestFileViewsRoad)
#include "tst_fileviews_road.moc"
