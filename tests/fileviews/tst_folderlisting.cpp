/*
 * Runs FolderListing on temporary folders and checks the rows it leaves in a tree: which entries
 * appear, their order, type texts, sizes and dates. Listing is asynchronous: list() returns a
 * ticket, and listingEnded later brings that ticket back with a flag telling whether the rows were
 * shown. A test that lists therefore sets up its spy first and waits with WaitForEnd before it
 * reads the tree. Tickets also settle which of several overlapping fills may write, so an outdated
 * listing ends with the flag false. The text language is shared state, which is set to Chinese
 * before and after each test.
 */
#include "FixtureFiles.h"
#include "fileviews/FolderListing.h"
#include "fileviews/TreeWidgetUI.h"
#include "fileviews/TypeTexts.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QStyle>
#include <QTemporaryDir>
#include <QTest>
#include <QTreeWidget>

#include <dirent.h>

namespace {

// Texts of one column from top to bottom. A row without that column gives an empty string, so the
// result has one entry for each row.
QStringList Column(const QTreeWidget& tree, int column)
{
    QStringList texts;
    for (int i = 0; i < tree.topLevelItemCount(); ++i)
        texts.append(tree.topLevelItem(i)->text(column));
    return texts;
}

// Waits until the listing with this ticket has ended and returns whether its rows were shown.
bool WaitForEnd(QSignalSpy& ended, quint64 ticket, bool* shown)
{
    // Searches all recorded signals, because the listing may have ended before the wait began. The
    // out value is written only on a match, so after a timeout it keeps the caller's value.
    auto find = [&]() {
        for (const QList<QVariant>& args : ended) {
            if (args.at(0).toULongLong() == ticket) {
                *shown = args.at(1).toBool();
                return true;
            }
        }
        return false;
    };
    // At most 600 waits of 100 ms, about a minute. The search after the loop also catches a signal
    // that came in the last wait.
    for (int round = 0; round < 600 && !find(); ++round)
        ended.wait(100);
    return find();
}

// Opens the folder instead of looking at its permission bits, since a process with administrator
// rights can read it whatever the bits say.
bool CanRead(const QString& folder)
{
    DIR* handle = ::opendir(QFile::encodeName(folder).constData());
    if (!handle)
        return false;
    ::closedir(handle);
    return true;
}

} // namespace

class TestFolderListing : public QObject
{
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void listsInNameOrderWithTypeTexts_data();
    void listsInNameOrderWithTypeTexts();
    void translatesTypeColumnBothWays();
    void archivesOnlyMode();
    void laterRequestWins();
    void listingAfterCatalogReadIsDropped();
    void largeFolderArrivesInBatchesAndReplacesRows();
    void clearTreeEmptiesAtOnce();
    void unreadableFolderListsEmpty();
    void chooserFormat();

private:
    QString makeFixture();
    // A pointer, so that init() can give each test, and each data row, a new folder; deleting it
    // removes the files from disk.
    QTemporaryDir* m_dir = nullptr;
};

void TestFolderListing::init()
{
    m_dir = new QTemporaryDir;
    SetCurrentTextLanguage(TextLanguage::Chinese);
}

void TestFolderListing::cleanup()
{
    delete m_dir;
    SetCurrentTextLanguage(TextLanguage::Chinese);
}

// Each entry stands for one case: a double suffix of which the last part counts, no suffix, an
// unknown suffix, an upper-case suffix, a hidden file and a folder. The sizes 0 and 10 are checked
// later.
QString TestFolderListing::makeFixture()
{
    const QString root = m_dir->filePath(QStringLiteral("fixture"));
    WriteFile(root + "/a.tar.gz", "compressed");
    WriteFile(root + "/README", "read me");
    WriteFile(root + "/x.zzq", QByteArray());
    WriteFile(root + "/notes.TXT", "0123456789");
    WriteFile(root + "/.hidden", "not listed");
    QDir().mkpath(root + "/Beta");
    return root;
}

void TestFolderListing::listsInNameOrderWithTypeTexts_data()
{
    QTest::addColumn<int>("language");
    QTest::addColumn<QStringList>("types");
    // The types follow the sorted names: a.tar.gz, Beta, notes.TXT, README, x.zzq.
    QTest::newRow("Chinese") << int(TextLanguage::Chinese)
                             << QStringList {"GZ文件", "文件夹", "TXT文件", "文件", "系统文件"};
    QTest::newRow("English") << int(TextLanguage::English)
                             << QStringList {"GZfile", "folder", "TXTfile", "file", "systemfile"};
}

void TestFolderListing::listsInNameOrderWithTypeTexts()
{
    QFETCH(int, language);
    QFETCH(QStringList, types);
    SetCurrentTextLanguage(TextLanguage(language));
    const QString root = makeFixture();
    TreeWidgetUI tree;
    // Set so that the last check can show the listing clearing it.
    tree.m_archiveMode = true;
    FolderListing listing(&tree);
    QSignalSpy ended(&listing, &FolderListing::listingEnded);
    const quint64 ticket = listing.list(QDir(root), MainTreeFormat(0));
    bool shown = false;
    QVERIFY(WaitForEnd(ended, ticket, &shown));
    QVERIFY(shown);

    // Names ignoring case, folders and files mixed; hidden entries are left out; the ".." row is replaced.
    QCOMPARE(Column(tree, 0), (QStringList {"a.tar.gz", "Beta", "notes.TXT", "README", "x.zzq"}));
    QCOMPARE(Column(tree, 3), types);
    // Index 2 is notes.TXT with its ten characters, and index 4 is the empty x.zzq.
    QCOMPARE(Column(tree, 1).at(2), QStringLiteral("10"));
    QCOMPARE(Column(tree, 1).at(4), QStringLiteral("0"));
    // In this format a folder shows the size the file system reports for the folder itself, not
    // the total of its contents.
    QCOMPARE(Column(tree, 1).at(1), QString::number(QFileInfo(root + "/Beta").size()));
    QCOMPARE(Column(tree, 2), (QStringList {"", "", "", "", ""}));
    QCOMPARE(Column(tree, 5), (QStringList {"", "", "", "", ""}));
    const QString modified = QFileInfo(root + "/README").lastModified().toString("yyyy-MM-dd hh:mm:ss");
    QCOMPARE(Column(tree, 4).at(3), modified);
    for (int i = 0; i < tree.topLevelItemCount(); ++i) {
        const QTreeWidgetItem* row = tree.topLevelItem(i);
        // The full path travels with the row in Qt::UserRole of column 0.
        QCOMPARE(row->data(0, Qt::UserRole).toString(), QDir(root).filePath(row->text(0)));
        QVERIFY(!row->icon(0).isNull());
        // Drawn in 10 points: the row's own font, or else the tree's.
        for (int column = 0; column < 6; ++column) {
            const QVariant own = row->data(column, Qt::FontRole);
            QCOMPARE((own.isValid() ? own.value<QFont>() : tree.font()).pointSize(), 10);
        }
    }
    QVERIFY(!tree.m_archiveMode);
}

void TestFolderListing::translatesTypeColumnBothWays()
{
    const QString root = makeFixture();
    QTreeWidget tree;
    FolderListing listing(&tree);
    QSignalSpy ended(&listing, &FolderListing::listingEnded);
    bool shown = false;
    QVERIFY(WaitForEnd(ended, listing.list(QDir(root), MainTreeFormat(0)), &shown));
    const QStringList chinese = Column(tree, 3);
    // Works on the rows already in the tree, with no new listing, and translating back must
    // restore the very same texts.
    TranslateTypeColumn(&tree, TextLanguage::English);
    QCOMPARE(Column(tree, 3), (QStringList {"GZfile", "folder", "TXTfile", "file", "systemfile"}));
    TranslateTypeColumn(&tree, TextLanguage::Chinese);
    QCOMPARE(Column(tree, 3), chinese);
}

void TestFolderListing::archivesOnlyMode()
{
    const QString root = m_dir->filePath("archives");
    WriteFile(root + "/a.vnx", "archive");
    WriteFile(root + "/b.VNX", "upper case");
    WriteFile(root + "/c.txt", "text");
    QDir().mkpath(root + "/sub");
    QTreeWidget tree;
    FolderListing listing(&tree);
    QSignalSpy ended(&listing, &FolderListing::listingEnded);
    bool shown = false;
    QVERIFY(WaitForEnd(ended, listing.list(QDir(root), MainTreeFormat(1)), &shown));
    // b.VNX is left out, so the suffix is matched with regard to case, though the type text writes
    // it in capitals.
    QCOMPARE(Column(tree, 0), (QStringList {"a.vnx", "sub"}));
    QCOMPARE(Column(tree, 3), (QStringList {"VNX文件", "文件夹"}));
}

void TestFolderListing::laterRequestWins()
{
    const QString first = m_dir->filePath("first");
    const QString second = m_dir->filePath("second");
    // Many files, so that the first listing is likely to be still at work when the second is asked
    // for.
    for (int i = 0; i < 3000; ++i)
        WriteFile(QStringLiteral("%1/f%2.dat").arg(first).arg(i, 5, 10, QLatin1Char('0')), "x");
    WriteFile(second + "/only.txt", "y");
    QTreeWidget tree;
    FolderListing listing(&tree);
    QSignalSpy ended(&listing, &FolderListing::listingEnded);
    const quint64 firstTicket = listing.list(QDir(first), MainTreeFormat(0));
    const quint64 secondTicket = listing.list(QDir(second), MainTreeFormat(0));
    // Each flag starts as the opposite of the expected result, so a value that was not written
    // fails the check.
    bool firstShown = true;
    bool secondShown = false;
    QVERIFY(WaitForEnd(ended, secondTicket, &secondShown));
    QVERIFY(WaitForEnd(ended, firstTicket, &firstShown));
    QVERIFY(secondShown);
    QVERIFY(!firstShown);
    // The rows are compared only once nothing is running, so a late batch of the first listing
    // would show up among them.
    QTRY_VERIFY_WITH_TIMEOUT(!listing.isBusy(), 30000);
    QCOMPARE(Column(tree, 0), QStringList {"only.txt"});
}

void TestFolderListing::listingAfterCatalogReadIsDropped()
{
    const QString folder = m_dir->filePath("disk");
    for (int i = 0; i < 500; ++i)
        WriteFile(QStringLiteral("%1/f%2").arg(folder).arg(i), "x");
    TreeWidgetUI tree;
    FolderListing listing(&tree);
    QSignalSpy ended(&listing, &FolderListing::listingEnded);
    const quint64 listingTicket = listing.list(QDir(folder), MainTreeFormat(0));

    // A catalog read is asked for after the listing and fills the tree with its level first.
    TreeFillOrder order = listing.order();
    const quint64 catalogTicket = order.begin();
    listing.clearTree();
    tree.m_archiveMode = true;
    auto* entry = new QTreeWidgetItem(QStringList {"entry in archive"});
    tree.addTopLevelItem(entry);
    // clearTree() must not take a ticket of its own, or the catalog read would be outdated by its
    // own clearing.
    QVERIFY(order.isCurrent(catalogTicket));

    bool shown = true;
    QVERIFY(WaitForEnd(ended, listingTicket, &shown));
    QVERIFY(!shown);
    QTRY_VERIFY_WITH_TIMEOUT(!listing.isBusy(), 30000);
    QCOMPARE(Column(tree, 0), QStringList {"entry in archive"});
    // The dropped listing must leave the archive flag alone as well as the rows.
    QVERIFY(tree.m_archiveMode);
}

void TestFolderListing::largeFolderArrivesInBatchesAndReplacesRows()
{
    const QString folder = m_dir->filePath("large");
    // Three full batches, so the rows cannot all arrive in one.
    const int files = 3 * doubleEnterCatalog::BatchRows;
    QDir().mkpath(folder);
    // Numbers padded to six digits make name order the same as number order, so the first and last
    // rows can be checked by name.
    for (int i = 0; i < files; ++i)
        WriteFile(QStringLiteral("%1/f%2").arg(folder).arg(i, 6, 10, QLatin1Char('0')), QByteArray());
    QTreeWidget tree;
    FolderListing listing(&tree);
    QSignalSpy ended(&listing, &FolderListing::listingEnded);
    bool shown = false;
    QVERIFY(WaitForEnd(ended, listing.list(QDir(folder), MainTreeFormat(0)), &shown));
    QCOMPARE(tree.topLevelItemCount(), files);
    QCOMPARE(tree.topLevelItem(0)->text(0), QStringLiteral("f000000"));
    QCOMPARE(tree.topLevelItem(files - 1)->text(0), QStringLiteral("f%1").arg(files - 1, 6, 10, QLatin1Char('0')));

    // Listing it again replaces the rows instead of adding to them.
    QVERIFY(WaitForEnd(ended, listing.list(QDir(folder), MainTreeFormat(0)), &shown));
    QCOMPARE(tree.topLevelItemCount(), files);
    QTRY_VERIFY_WITH_TIMEOUT(!listing.isBusy(), 30000);
}

void TestFolderListing::clearTreeEmptiesAtOnce()
{
    QTreeWidget tree;
    FolderListing listing(&tree);
    QList<QTreeWidgetItem*> rows;
    // Rows that hold icons and fonts, as catalog rows do: those are released back on the GUI thread.
    const QIcon icon = tree.style()->standardIcon(QStyle::SP_FileIcon);
    // Odd rows share one icon and even rows get one of their own, so both kinds are released.
    for (int i = 0; i < 5000; ++i) {
        auto* row = new QTreeWidgetItem(QStringList {QString::number(i)});
        row->setIcon(0, i % 2 ? icon : QIcon(icon.pixmap(12, 12)));
        row->setFont(0, QFont(QStringLiteral("Sans"), 11));
        rows.append(row);
    }
    tree.addTopLevelItems(rows);
    tree.setCurrentItem(rows.at(10));
    listing.clearTree();
    QCOMPARE(tree.topLevelItemCount(), 0);
    QVERIFY(tree.currentItem() == nullptr);
    // Checked before the event loop runs again: the tree is empty already while the removed rows
    // are still being released.
    QVERIFY(listing.isBusy());
    QTRY_VERIFY_WITH_TIMEOUT(!listing.isBusy(), 30000);
}

void TestFolderListing::unreadableFolderListsEmpty()
{
    const QString folder = m_dir->filePath("locked");
    WriteFile(folder + "/secret.txt", "x");
    // Takes away all rights to the folder, the owner's included.
    QVERIFY(QFile::setPermissions(folder, QFileDevice::Permissions()));
    // Gives the rights back on each way out, including a failed check or a skip, so that cleanup()
    // can delete the folder.
    const auto restore = qScopeGuard([&]() {
        QFile::setPermissions(folder, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    });
    if (CanRead(folder)) {
        // Administrators read every folder: run this case again without those rights.
        if (qEnvironmentVariableIsSet("VARNIX_WITHOUT_DAC"))
            QSKIP("the rights to read every folder cannot be dropped here");
        QProcess child;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("VARNIX_WITHOUT_DAC", "1");
        child.setProcessEnvironment(env);
        // Passes the child's output through, so a failure there can be read in this run's log.
        child.setProcessChannelMode(QProcess::ForwardedChannels);
        // Both sets are reduced because a program started as root regains on exec what either the
        // inheritable or the bounding set lets through.
        child.start("setpriv",
                    {"--inh-caps=-dac_override,-dac_read_search", "--bounding-set=-dac_override,-dac_read_search",
                     QCoreApplication::applicationFilePath(), "unreadableFolderListsEmpty"});
        QVERIFY2(child.waitForFinished(60000), "the child run did not end");
        QCOMPARE(child.exitStatus(), QProcess::NormalExit);
        // Qt Test's exit code is the number of failed tests, so 0 means that none failed.
        QCOMPARE(child.exitCode(), 0);
        return;
    }
    QTreeWidget tree;
    // An old row, so the empty tree at the end shows that it was replaced.
    tree.addTopLevelItem(new QTreeWidgetItem(QStringList {"earlier row"}));
    FolderListing listing(&tree);
    QSignalSpy ended(&listing, &FolderListing::listingEnded);
    bool shown = false;
    QVERIFY(WaitForEnd(ended, listing.list(QDir(folder), MainTreeFormat(0)), &shown));
    // A folder that cannot be read ends like an empty one: its listing counts as shown, with no
    // rows.
    QVERIFY(shown);
    QCOMPARE(tree.topLevelItemCount(), 0);
}

void TestFolderListing::chooserFormat()
{
    const QString root = makeFixture();
    QTreeWidget tree;
    // The chooser's columns are name, date, type and size, unlike the main tree's.
    tree.setColumnCount(4);
    FolderListing listing(&tree);
    QSignalSpy ended(&listing, &FolderListing::listingEnded);
    bool shown = false;
    // English is set on purpose, so that Chinese type texts prove the chooser does not follow the
    // language.
    SetCurrentTextLanguage(TextLanguage::English);
    QVERIFY(WaitForEnd(ended, listing.list(QDir(root), ChooserFormat(false)), &shown));
    QCOMPARE(tree.topLevelItemCount(), 5);
    // Looked up by name, so this test does not depend on the order of the rows.
    QMap<QString, QTreeWidgetItem*> byName;
    for (int i = 0; i < tree.topLevelItemCount(); ++i)
        byName.insert(tree.topLevelItem(i)->text(0), tree.topLevelItem(i));
    // The chooser's texts stay Chinese; folders show no size.
    QCOMPARE(byName["Beta"]->text(2), QStringLiteral("文件夹"));
    QCOMPARE(byName["Beta"]->text(3), QString());
    QCOMPARE(byName["notes.TXT"]->text(2), QStringLiteral("TXT文件"));
    QCOMPARE(byName["notes.TXT"]->text(3), QStringLiteral("10"));
    QCOMPARE(byName["x.zzq"]->text(2), QStringLiteral("系统文件"));
    QCOMPARE(byName["README"]->text(1), QFileInfo(root + "/README").lastModified().toString("yyyy-MM-dd hh:mm:ss"));

    QVERIFY(WaitForEnd(ended, listing.list(QDir(root), ChooserFormat(true)), &shown));
    QStringList simple;
    for (int i = 0; i < tree.topLevelItemCount(); ++i)
        simple.append(tree.topLevelItem(i)->text(2));
    simple.sort();
    // With true, the suffix no longer shows in the type: the four files read alike and only the
    // folder differs.
    QCOMPARE(simple, (QStringList {"文件", "文件", "文件", "文件", "文件夹"}));
}

// The generated main accepts a test's name as an argument, which is how the child run above is
// limited to one test.
QTEST_MAIN(TestFolderListing)
#include "tst_folderlisting.moc"
