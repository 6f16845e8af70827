// The pieces of the catalog view and its edits that need no engine: entry names from an archive kept to one path
// component, the rows of a level in their order, their hand-over through the tree's one order of requests, the
// copies of a folder-mode drop.
#include "MessageRecorder.h"
#include "PostedEvents.h"
#include "TempFolders.h"

#include "core/engine/EntryNames.h"
#include "core/platform/AppPaths.h"
#include "fileviews/CatalogReader.h"
#include "fileviews/TreeWidgetUI.h"
#include "flows/DragOut.h"
#include "flows/FolderCopy.h"
#include "widgets/WindowStyle.h"

#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QTest>

using namespace varnix;
using namespace varnix::test;

namespace {

// Builds a level keyed by entry id, with the four text fields that BuildRow reads: "0" for a
// folder or "1" for a file, the name, the size and the time field. Level({{7, true}}) gives id 7
// with "0", "n7", "70" and "0000000000000007". The last field keeps 16 characters whatever the id,
// because id % 100 is padded to two digits; ids 7 and 107 therefore share it.
CatalogMap Level(const QList<QPair<int, bool>>& entries)
{
    CatalogMap map;
    for (const auto& entry : entries)
        map.insert(entry.first,
                   {entry.second ? QStringLiteral("0") : QStringLiteral("1"), QStringLiteral("n%1").arg(entry.first),
                    QString::number(entry.first * 10),
                    QStringLiteral("00000000000000%1").arg(entry.first % 100, 2, 10, QLatin1Char('0'))});
    return map;
}

// Reads back the ids that the rows carry in the user role of their first column, from top to
// bottom, so that a filled tree can be compared with DisplayOrder. Child rows are not visited.
QVector<int> IdsShown(const QTreeWidget& tree)
{
    QVector<int> ids;
    for (int i = 0; i < tree.topLevelItemCount(); ++i)
        ids.append(tree.topLevelItem(i)->data(0, Qt::UserRole).toInt());
    return ids;
}

// Creates the parent folders first, so a test can name a deep path in one call. It returns void
// because QVERIFY leaves the function with a plain return: a failed open marks the test as failed,
// but the calling test goes on. The file is closed, and its content written out, when the QFile
// goes out of scope.
void WriteFile(const QString& path, const QByteArray& content = QByteArray("x"))
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(content);
}

} // namespace

// Qt Test runs the private slots in the order of their declaration and calls a slot ending in
// "_data" first, to supply the rows of the test with the same name. Each test sets up its own
// trees and folders, so none relies on what an earlier one left behind.
class TestCatalogParts : public QObject
{
    Q_OBJECT
private slots:
    void entryNames_data();
    void entryNames();
    void displayOrder_data();
    void displayOrder();
    void rowsOfALevel();
    void fillThroughTheTreesOrder();
    void lateLevelIsDropped();
    void folderCopy();
    void folderCopyNeverIntoItself();
    void folderCopyRefusesAnExistingTarget();
    void droppedPaths();
    void droppedRows();
    void dragMarker_data();
    void dragMarker();
    void dragLibraryAnswers();
};

void TestCatalogParts::entryNames_data()
{
    // The column names and types must match the QFETCH lines of entryNames, or Qt Test stops the
    // run.
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("safe");
    QTest::newRow("plain") << QStringLiteral("report.docx") << true;
    QTest::newRow("blanks and CJK") << QStringLiteral(" 报告 1.pdf ") << true;
    QTest::newRow("a data-folder name is still one component") << QStringLiteral("mycfg.cof") << true;
    // Two leading dots alone do not make a name climb; it is refused when it is exactly "." or
    // "..", or when it holds a separator.
    QTest::newRow("leading dots") << QStringLiteral("..hidden") << true;
    QTest::newRow("empty") << QString() << false;
    QTest::newRow("dot") << QStringLiteral(".") << false;
    QTest::newRow("dot dot") << QStringLiteral("..") << false;
    QTest::newRow("separator") << QStringLiteral("a/b") << false;
    QTest::newRow("climbing") << QStringLiteral("../../etc") << false;
    QTest::newRow("absolute") << QStringLiteral("/etc/passwd") << false;
    // The zero is joined in as a QChar, so the string really holds three characters. Read as a C
    // string it would end after "a" and name another file.
    QTest::newRow("zero inside") << QStringLiteral("a") + QChar(0) + QStringLiteral("b") << false;
}

void TestCatalogParts::entryNames()
{
    QFETCH(QString, name);
    QFETCH(bool, safe);
    QCOMPARE(IsSafeEntryName(name), safe);
    // EntryPathInside has to agree with IsSafeEntryName: it joins folder and name for a safe one
    // and answers an empty path for any row marked unsafe, so callers must check for empty before
    // they write.
    const QString path = EntryPathInside(QStringLiteral("/tmp/drop"), name);
    if (safe) {
        QCOMPARE(path, QStringLiteral("/tmp/drop/") + name);
        // The parent being the drop folder itself shows that the name added exactly one component,
        // as with "..hidden", whose path is "/tmp/drop/..hidden".
        QCOMPARE(QFileInfo(path).absolutePath(), QStringLiteral("/tmp/drop"));
    } else {
        QVERIFY(path.isEmpty());
    }
    // A folder that already ends in a slash gets no second one.
    QCOMPARE(EntryPathInside(QStringLiteral("/tmp/drop/"), QStringLiteral("x")), QStringLiteral("/tmp/drop/x"));
    // Without a folder there is no path at all; a plain join would give "/x", a file in the root.
    QVERIFY(EntryPathInside(QString(), QStringLiteral("x")).isEmpty());
}

void TestCatalogParts::displayOrder_data()
{
    QTest::addColumn<CatalogMap>("level");
    QTest::addColumn<QVector<int>>("order");
    // Ids 3 and 7 are the folders and come first with the higher id on top, then the files 2 and 5
    // with the lower id on top: 7, 3, 2, 5.
    QTest::newRow("folders first, descending; files ascending")
        << Level({{2, false}, {3, true}, {5, false}, {7, true}}) << QVector<int> {7, 3, 2, 5};
    QTest::newRow("files only") << Level({{9, false}, {1, false}, {4, false}}) << QVector<int> {1, 4, 9};
    QTest::newRow("folders only") << Level({{1, true}, {2, true}, {30, true}}) << QVector<int> {30, 2, 1};
    QTest::newRow("empty level") << CatalogMap() << QVector<int>();
}

void TestCatalogParts::displayOrder()
{
    QFETCH(CatalogMap, level);
    QFETCH(QVector<int>, order);
    QCOMPARE(CatalogFill::DisplayOrder(level), order);
}

void TestCatalogParts::rowsOfALevel()
{
    // The look holds what all rows of a level share: the text of the modified column, whether the
    // time field is shown, and the font.
    const CatalogFill::Look look {QStringLiteral("2024-05-01 10:00:00"), true, WindowStyle::Font(11)};
    const QVector<QString> file {QStringLiteral("1"), QStringLiteral("a.txt"), QStringLiteral("42"),
                                 QStringLiteral("00112233445566ff")};
    // The row is built without a tree, so nothing else would delete it; the unique_ptr owns it.
    std::unique_ptr<QTreeWidgetItem> row(CatalogFill::BuildRow(5, file, look));
    QCOMPARE(row->data(0, Qt::UserRole), QVariant(5));
    QCOMPARE(row->text(0), QStringLiteral("a.txt"));
    QCOMPARE(row->text(1), QStringLiteral("42"));
    // Column 2 stays empty for archive entries; the kind, the modified text and the time field
    // follow in columns 3 to 5.
    QVERIFY(row->text(2).isEmpty());
    QCOMPARE(row->text(3), QStringLiteral("文件"));
    QCOMPARE(row->text(4), look.modified);
    QCOMPARE(row->text(5), QStringLiteral("00112233445566ff"));
    // The font is set for each column separately, so all six are checked.
    for (int column = 0; column < 6; ++column)
        QCOMPARE(row->font(column).pointSize(), 11);
    // The first level after opening shows no time field; folders never do.
    const CatalogFill::Look first {look.modified, false, look.font};
    std::unique_ptr<QTreeWidgetItem> firstRow(CatalogFill::BuildRow(5, file, first));
    QVERIFY(firstRow->text(5).isEmpty());
    const QVector<QString> folder {QStringLiteral("0"), QStringLiteral("docs"), QStringLiteral("0"),
                                   QStringLiteral("0011223344556677")};
    // The look used here does ask for the time field, so the empty last column comes from the
    // entry being a folder and not from the flag.
    std::unique_ptr<QTreeWidgetItem> folderRow(CatalogFill::BuildRow(3, folder, look));
    QCOMPARE(folderRow->text(3), QStringLiteral("文件夹"));
    QVERIFY(folderRow->text(5).isEmpty());
}

void TestCatalogParts::fillThroughTheTreesOrder()
{
    TreeWidgetUI tree;
    FolderListing listing(&tree);
    QSignalSpy ended(&listing, &FolderListing::listingEnded);
    // More entries than one batch, so the level arrives in several hand-overs.
    QList<QPair<int, bool>> entries;
    // Every seventh id is a folder, so folders are spread over the whole id range. The fill has to
    // move them to the top across batch borders: the first row must be the largest multiple of 7,
    // not id 7.
    for (int id = 1; id <= 3 * CatalogFill::BatchRows; ++id)
        entries.append({id, id % 7 == 0});
    const CatalogMap level = Level(entries);
    TreeFillOrder order = listing.order();
    // The ticket names this request. It goes along with the fill and comes back as the first
    // argument of listingEnded, which tells the ends of different requests apart.
    const quint64 ticket = order.begin();
    CatalogFill::Fill(level, {QStringLiteral("d"), true, WindowStyle::Font(11)}, &listing, order, ticket);
    // The rows arrive through posted events, so the tree is not yet filled when Fill returns. The
    // macro runs the event loop until the end is signalled, and the tree may be compared after
    // that.
    QTRY_COMPARE_WITH_TIMEOUT(ended.count(), 1, 30000);
    QCOMPARE(ended.at(0).at(0).toULongLong(), ticket);
    QVERIFY(ended.at(0).at(1).toBool());
    // The level itself switches the tree to archive mode; the test never sets the flag.
    QVERIFY(tree.m_archiveMode);
    QCOMPARE(IdsShown(tree), CatalogFill::DisplayOrder(level));
    QVERIFY(!tree.topLevelItem(0)->icon(0).isNull());
    // A folder listing asked for afterwards takes the tree back to folder mode.
    QTemporaryDir disk;
    // The folder is new and empty, so zero rows afterwards also prove that the archive rows were
    // cleared.
    listing.list(QDir(disk.path()), MainTreeFormat(0));
    // The spy is never cleared, so the expected count grows by one with each request.
    QTRY_COMPARE_WITH_TIMEOUT(ended.count(), 2, 30000);
    QVERIFY(!tree.m_archiveMode);
    QCOMPARE(tree.topLevelItemCount(), 0);
    // A level that cannot be read ends with an empty tree in archive mode.
    const quint64 failed = order.begin();
    // A failure takes a ticket like a successful fill and still signals an end, so whoever waits
    // for listingEnded is not left waiting.
    CatalogFill::Fail(&listing, failed);
    QTRY_COMPARE_WITH_TIMEOUT(ended.count(), 3, 30000);
    QVERIFY(tree.m_archiveMode);
    QCOMPARE(tree.topLevelItemCount(), 0);
}

void TestCatalogParts::lateLevelIsDropped()
{
    TreeWidgetUI tree;
    FolderListing listing(&tree);
    QSignalSpy ended(&listing, &FolderListing::listingEnded);
    TreeFillOrder order = listing.order();
    const quint64 first = order.begin();
    // Taking a second ticket makes the first one outdated, even though neither level has been
    // delivered yet.
    const quint64 second = order.begin();
    // The second level is delivered first; the first one's reply comes late and is dropped.
    CatalogFill::Fill(Level({{4, false}}), {QString(), true, QFont()}, &listing, order, second);
    // This level has two rows, ids 1 and 2, so it could not be mistaken for the single row 4 if it
    // got through.
    CatalogFill::Fill(Level({{1, true}, {2, false}}), {QString(), true, QFont()}, &listing, order, first);
    QTRY_COMPARE_WITH_TIMEOUT(ended.count(), 1, 30000);
    QCOMPARE(ended.at(0).at(0).toULongLong(), second);
    QCOMPARE(IdsShown(tree), QVector<int> {4});
    // A reply posted before a newer request was made, but handled after it, is dropped too.
    const quint64 third = order.begin();
    CatalogFill::Fill(Level({{8, false}}), {QString(), true, QFont()}, &listing, order, third);
    // The ticket itself is not needed; taking it is enough to make the third one outdated while
    // its rows are still waiting in the event queue.
    order.begin();
    // The expected result is that nothing changes, so there is no new state to wait for. The
    // posted events have to be run before the check, or row 4 would still be there simply because
    // row 8 had not been handled yet.
    QVERIFY(RunPostedEvents(3)); // what was posted meanwhile has run
    QCOMPARE(IdsShown(tree), QVector<int> {4});
}

void TestCatalogParts::folderCopy()
{
    TempFolders folders;
    MessageRecorder boxes;
    const QString source = folders.path(QStringLiteral("src"));
    WriteFile(source + QStringLiteral("/a.txt"), "a");
    WriteFile(source + QStringLiteral("/.hidden"), "h");
    WriteFile(source + QStringLiteral("/sub/b.txt"), "b");
    // A file whose copy cannot be made: its name is too long for the place of the copy (this holds for every
    // user; a file without read rights would still be read by an administrator).
    const QString longName = QString(200, QLatin1Char('n'));
    // A name of 200 characters is within the usual limit of 255 for one component, so the source
    // file can be made; the length matters only at the target.
    WriteFile(source + QLatin1Char('/') + longName, "l");
    // Links are left out: neither the linked folder nor the linked file is copied.
    const QString elsewhere = folders.path(QStringLiteral("elsewhere"));
    WriteFile(elsewhere + QStringLiteral("/secret.txt"), "s");
    // The links are made inside the source, while what they point to lies outside it, so a copy
    // that followed them would bring in foreign files.
    QVERIFY(QFile::link(elsewhere, source + QStringLiteral("/linked")));
    QVERIFY(QFile::link(elsewhere + QStringLiteral("/secret.txt"), source + QStringLiteral("/secret-link.txt")));

    QString target = folders.path(QStringLiteral("out"));
    // Lengthens the target to 3950 or 3951 characters in components of at most 200. From 100
    // characters, 19 rounds of 201 give 3919 and a last one of 32 gives 3951. Linux allows about
    // 4096 for a path: "/sub/b.txt" adds 10 and fits, while the long name adds 201 and does not.
    while (target.size() < 3950)
        target += QLatin1Char('/') + QString(qMin(200, 3950 - target.size()), QLatin1Char('d'));
    // The result is true although one file fails: a single file that cannot be copied is reported
    // in a box and does not make the whole copy fail.
    QVERIFY(CopyFolderRecursive(source, target));
    // Hidden and System make the listing show dot files and broken links too, so their absence is
    // real. The missing ".hidden" shows that hidden files are not copied either.
    QCOMPARE(QDir(target).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name),
             (QStringList {QStringLiteral("a.txt"), QStringLiteral("sub")}));
    QFile copied(target + QStringLiteral("/sub/b.txt"));
    QVERIFY(copied.open(QIODevice::ReadOnly));
    QCOMPARE(copied.readAll(), QByteArray("b"));
    // The file that could not be copied is the one box; the copy went on.
    QCOMPARE(boxes.texts(), QStringList {source + QLatin1Char('/') + longName + QStringLiteral("文件不可移动!")});
    QCOMPARE(boxes.boxes().at(0).title, QStringLiteral("warning"));
}

void TestCatalogParts::folderCopyNeverIntoItself()
{
    TempFolders folders;
    MessageRecorder boxes;
    const QString source = folders.path(QStringLiteral("src"));
    WriteFile(source + QStringLiteral("/a.txt"));
    // Three ways to lie inside the source: the folder itself, a place below a subfolder that does
    // not exist yet, and a path with "/./" in it.
    for (const QString& target : {source, source + QStringLiteral("/inner/src"), source + QStringLiteral("/./x")}) {
        // Cleared in each round, so exactly one box per refused target is expected.
        boxes.clear();
        QVERIFY(!CopyFolderRecursive(source, target));
        QCOMPARE(boxes.texts(), QStringList {source + QStringLiteral("文件不可移动!")});
    }
    // The refusal comes before anything is created: not even the "inner" folder on the way to the
    // second target is left.
    QCOMPARE(QDir(source).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), QStringList {QStringLiteral("a.txt")});
    // Through a link to the source the target still lies inside it.
    const QString alias = folders.path(QStringLiteral("alias"));
    QVERIFY(QFile::link(source, alias));
    boxes.clear();
    // The text of the target does not begin with the text of the alias, so comparing the two paths
    // as written would miss this; the link has to be resolved first.
    QVERIFY(!CopyFolderRecursive(alias, source + QStringLiteral("/deep")));
    QVERIFY(!QFileInfo::exists(source + QStringLiteral("/deep")));
}

void TestCatalogParts::folderCopyRefusesAnExistingTarget()
{
    TempFolders folders;
    MessageRecorder boxes;
    const QString source = folders.path(QStringLiteral("src"));
    WriteFile(source + QStringLiteral("/a.txt"), "new");
    const QString target = folders.path(QStringLiteral("target"));
    WriteFile(target + QStringLiteral("/a.txt"), "old");
    // An existing target folder is refused as a whole, not merged into.
    QVERIFY(!CopyFolderRecursive(source, target));
    QFile kept(target + QStringLiteral("/a.txt"));
    QVERIFY(kept.open(QIODevice::ReadOnly));
    QCOMPARE(kept.readAll(), QByteArray("old"));
    // Unlike a copy into itself, this refusal shows no box; the false result is the one sign of
    // it, and telling the user is left to the caller.
    QCOMPARE(boxes.count(), 0);
}

void TestCatalogParts::droppedPaths()
{
    TempFolders folders;
    MessageRecorder boxes;
    const QString listed = folders.path(QStringLiteral("listed"));
    QDir().mkpath(listed);
    const QString file = folders.path(QStringLiteral("in/report.pdf"));
    WriteFile(file, "pdf");
    const QString folder = folders.path(QStringLiteral("in/docs"));
    WriteFile(folder + QStringLiteral("/x.txt"));
    const QString taken = folders.path(QStringLiteral("in/taken.txt"));
    WriteFile(taken, "new");
    WriteFile(listed + QStringLiteral("/taken.txt"), "old");
    const QString existingFolder = folders.path(QStringLiteral("in/there"));
    QDir().mkpath(existingFolder);
    QDir().mkpath(listed + QStringLiteral("/there"));
    // Only the path is made here, never the file, so this entry stands for a source that has
    // vanished before the drop is handled.
    const QString missing = folders.path(QStringLiteral("in/missing.txt"));

    // Five paths go in and two copies come out. The missing file and the taken name each cost a
    // box, the existing folder is skipped silently, and none of them stops the paths after it. The
    // results keep the order of the drop.
    const QVector<DroppedCopy> copies = CopyDroppedPaths({missing, file, taken, folder, existingFolder}, listed);
    QCOMPARE(copies.size(), 2);
    QCOMPARE(copies.at(0).copy, listed + QStringLiteral("/report.pdf"));
    QVERIFY(!copies.at(0).folder);
    QCOMPARE(copies.at(1).copy, listed + QStringLiteral("/docs"));
    QVERIFY(copies.at(1).folder);
    QVERIFY(QFileInfo::exists(listed + QStringLiteral("/docs/x.txt")));
    // Nothing is overwritten; an existing folder copy is passed over without a box.
    QFile old(listed + QStringLiteral("/taken.txt"));
    QVERIFY(old.open(QIODevice::ReadOnly));
    QCOMPARE(old.readAll(), QByteArray("old"));
    // The boxes follow the order of the paths too: first the missing file, then the name that is
    // taken.
    QCOMPARE(boxes.texts(),
             (QStringList {QStringLiteral("文件不存在或不可读!"),
                           QStringLiteral("复制失败，目标路径存在同名文件或路径不可写入!")}));
}

void TestCatalogParts::droppedRows()
{
    TempFolders folders;
    const QString file = folders.path(QStringLiteral("in/report.pdf"));
    WriteFile(file, "12345");
    const QFileInfo info(file);
    // The three values are the source, its copy and the folder flag. "/l/report.pdf" is never
    // created, so size and time have to come from the source.
    std::unique_ptr<QTreeWidgetItem> fileRow(DroppedRow({file, QStringLiteral("/l/report.pdf"), false}));
    QCOMPARE(fileRow->text(0), QStringLiteral("report.pdf"));
    // In folder mode the user role holds the path of the copy, whereas the archive rows of
    // BuildRow keep a numeric id there.
    QCOMPARE(fileRow->data(0, Qt::UserRole).toString(), QStringLiteral("/l/report.pdf"));
    QCOMPARE(fileRow->text(1), QStringLiteral("5"));
    QCOMPARE(fileRow->text(3), QStringLiteral("PDF文件"));
    QCOMPARE(fileRow->text(4), info.lastModified().toString(QStringLiteral("yyyy-MM-dd hh:mm:ss")));
    QVERIFY(fileRow->text(2).isEmpty() && fileRow->text(5).isEmpty());
    QCOMPARE(fileRow->font(5).pointSize(), 11);
    QVERIFY(!fileRow->icon(0).isNull());
    const QString folder = folders.path(QStringLiteral("in"));
    std::unique_ptr<QTreeWidgetItem> folderRow(DroppedRow({folder, QStringLiteral("/l/in"), true}));
    // A folder shows 0 whatever it holds; this one contains the 5 bytes of report.pdf.
    QCOMPARE(folderRow->text(1), QStringLiteral("0"));
    QCOMPARE(folderRow->text(3), QStringLiteral("文件夹"));
    QCOMPARE(folderRow->font(0).pointSize(), 12);
    // Neither the source nor the copy exists, and a row is still made. Without a suffix the kind
    // is the bare word, with no type in front as in the PDF row.
    std::unique_ptr<QTreeWidgetItem> plain(DroppedRow({folders.path(QStringLiteral("in/README")), "/l/README", false}));
    QCOMPARE(plain->text(3), QStringLiteral("文件"));
}

void TestCatalogParts::dragMarker_data()
{
    // Where copies of the placeholder lie under the answered folder ("" for none), and which folder is found.
    QTest::addColumn<QStringList>("copies");
    QTest::addColumn<QString>("asked");
    QTest::addColumn<QString>("found");
    const QString copy = QStringLiteral("tempfile_0.ys");
    QTest::newRow("in the folder itself") << QStringList {"x/" + copy} << "x"
                                          << "x";
    QTest::newRow("in a direct subfolder") << QStringList {"x/s/" + copy} << "x"
                                           << "x/s";
    // Both places hold a copy, and the asked folder wins over its subfolder.
    QTest::newRow("the folder before its subfolder") << QStringList {"x/s/" + copy, "x/" + copy} << "x"
                                                     << "x";
    // The search goes one level below the asked folder and no further.
    QTest::newRow("two levels down is not found") << QStringList {"x/s/t/" + copy} << "x"
                                                  << "";
    QTest::newRow("another case is no copy") << QStringList {"x/TEMPFILE_0.YS"} << "x"
                                             << "";
    // The answer must be a folder; the path of the placeholder itself finds nothing.
    QTest::newRow("a file asked for") << QStringList {"x/" + copy} << "x/" + copy << "";
    QTest::newRow("a missing folder") << QStringList() << "missing"
                                      << "";
    QTest::newRow("empty answer") << QStringList {"x/" + copy} << ""
                                  << "";
}

void TestCatalogParts::dragMarker()
{
    QFETCH(QStringList, copies);
    QFETCH(QString, asked);
    QFETCH(QString, found);
    QTemporaryDir root;
    for (const QString& copy : copies)
        WriteFile(root.filePath(copy), QByteArray());
    // Gives "x" a subfolder without a copy in every row, which the search must pass over and must
    // not answer.
    QDir().mkpath(root.filePath(QStringLiteral("x/empty")));
    // filePath with an empty name would give the root folder itself, so an empty answer has to be
    // passed on as an empty string.
    const QString path = asked.isEmpty() ? QString() : root.filePath(asked);
    QCOMPARE(FindDragMarker(path), found.isEmpty() ? QString() : root.filePath(found));
}

void TestCatalogParts::dragLibraryAnswers()
{
    QTemporaryDir home;
    const QByteArray savedHome = qgetenv("HOME");
    // HOME is changed before a library is asked, because the expected folder lies in this
    // temporary home. The change holds for the whole process, hence the saved value.
    qputenv("HOME", QFile::encodeName(home.path()));
    WriteFile(home.filePath(QStringLiteral("drop/tempfile_0.ys")), QByteArray());
    // Run is called directly, so its signal is in the spy by the time it returns. Any number of
    // answers other than one becomes a text such as "<0 answers>", which keeps a missing signal
    // apart from an empty answer.
    auto answer = [](const QString& library) {
        DragPath worker(library);
        QSignalSpy answered(&worker, &DragPath::endGetPath);
        worker.Run();
        return answered.size() == 1 ? answered.at(0).at(0).toString()
                                    : QStringLiteral("<%1 answers>").arg(answered.size());
    };
    const QString programFolder = SystemAppPaths().programDir();
    // The program folder's library answers without its prefix.
    QCOMPARE(answer(DragLibraryFile(programFolder)), home.filePath(QStringLiteral("drop")));
    // A missing library, and a library without the export, answer nothing.
    QCOMPARE(answer(home.filePath(QStringLiteral("libdrag.so"))), QString());
    // This library is there but has no getPath, so the failure lies in finding the function and
    // not in loading the file.
    QCOMPARE(answer(QDir(programFolder).filePath(QStringLiteral("libVarnixCore.so"))), QString());
    qputenv("HOME", savedHome);
}

// Starts the application object that the tree widgets, fonts and icons of these tests need; a main
// without a GUI would not do here.
QTEST_MAIN(TestCatalogParts)
#include "tst_catalog_parts.moc"
