// A start on each kind of data folder a person may name: which folder the program uses, the box it shows, what
// survives the start-up cleaning and what the main window's start-up writes where. A folder the program does not own
// and that holds anything is neither cleaned nor written to.
#include "WidgetFixture.h"

#include "app/DataFolderChoice.h"

#include "core/config/DataFolders.h"
#include "core/platform/AppPaths.h"
#include "mainwindow/Widget.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QTest>

#ifndef Q_OS_WIN
#include <unistd.h>
#endif

using namespace varnix;
using namespace varnix::test;

namespace {

// Drives the choice of a data folder and the main window's start-up through one table of cases,
// each run on fresh temporary folders. The data slot fills a row, and the test slot builds the
// folder that row describes, takes snapshots, calls SettleDataFolder and compares the returned
// path and the recorded box with the row. If a folder was chosen, DataFolderInUse makes it the
// global data path while the fixture builds the main window. Snapshots have to come after the
// folder is prepared and before it is settled, because the closing checks compare against them.
void makeFile(const QString& path, const QByteArray& content)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    if (file.open(QIODevice::WriteOnly))
        file.write(content);
}

// Every entry under `folder` (through a link naming the folder itself, never through links inside), with its size:
// what a start must leave exactly as it was.
QStringList snapshot(const QString& folder)
{
    QStringList seen;
    // The canonical path is empty for a folder that does not exist and for an empty path, so both
    // give an empty list instead of an error. A link is resolved here, so its target is what gets
    // listed.
    const QString root = QFileInfo(folder).canonicalFilePath();
    if (root.isEmpty())
        return seen;
    // Hidden and System bring in dot files and dangling links, which a plain listing leaves out.
    // Without FollowSymlinks the iterator does not descend into links.
    QDirIterator it(root, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QFileInfo entry(it.next());
        // The root is cut off, so project/a.txt holding the single byte "a" becomes
        // "/project/a.txt 1".
        seen << entry.filePath().mid(root.size()) + QLatin1Char(' ') + QString::number(entry.size());
    }
    // Directory iteration has no fixed order; two snapshots compare equal only when sorted.
    seen.sort();
    return seen;
}

// Gives a folder and an entry in it to another user, where the test may (as root).
bool giveAway(const QString& path)
{
#ifndef Q_OS_WIN
    // The user id is tested first, so chown is attempted only as root. The result tells the caller
    // whether the entry really changed hands.
    return ::getuid() == 0 && ::chown(QFile::encodeName(path).constData(), 65534, 65534) == 0;
#else
    Q_UNUSED(path);
    return false;
#endif
}

// The program's paths with another data folder for as long as it lives; the fixture's come back afterwards.
class DataFolderInUse
{
public:
    // The current instance is remembered before this object's own paths replace it. Only the data
    // folder differs; the program, runtime and config folders are still the fixture's.
    DataFolderInUse(const TempFolders& folders, const QString& data)
        : m_previous(&AppPaths::instance())
        , m_paths(data, folders.programDir(), folders.runtimeDir(), folders.configDir())
    {
        AppPaths::setInstance(&m_paths);
    }
    // A destructor's body runs before the members are destroyed, so the global pointer is put back
    // while m_paths still exists.
    ~DataFolderInUse() { AppPaths::setInstance(m_previous); }

private:
    // Borrowed, not owned: it is only handed back to setInstance.
    AppPaths* m_previous;
    FixedAppPaths m_paths;
};

// The box saying that the image folder cannot be set up. It must not be among the recorded texts
// once the main window is built.
const QString kImageBox = QStringLiteral("无法在安装位置配置资源文件夹image，您或许可以更改安装路径");

} // namespace

class TestDataFolderStart : public QObject
{
    Q_OBJECT

private slots:
    void startOnFolder_data();
    void startOnFolder();
};

// Each row's kind selects a branch in startOnFolder that prepares the folder. Survivors and gone
// are looked up in the named folder even when the default one is used. Rows marked "configured"
// carry Owned as a filler, since no box is expected there and the refusal is not compared.
void TestDataFolderStart::startOnFolder_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("used"); // "configured", "default" or "none" (the program ends)
    QTest::addColumn<QStringList>("survivors"); // relative to the named folder
    QTest::addColumn<QStringList>("gone");
    // Stored as an int and cast back to DataFolderState when the expected text is put together.
    QTest::addColumn<int>("refusal"); // the named folder's state the box gives as the reason

    QTest::newRow("new") << "new"
                         << "configured" << QStringList() << QStringList() << int(DataFolderState::Owned);
    QTest::newRow("empty") << "empty"
                           << "configured" << QStringList() << QStringList() << int(DataFolderState::Owned);
    QTest::newRow("earlier version's default with its files")
        << "earlier default"
        << "configured"
        << QStringList(
               {"mycfg.cof", "pdf/old.pdf", "CompressPath.txt", "image/mine.png", "report.docx", "extracted/x.txt"})
        << QStringList({"pdf/preview-Ab3dE9"}) << int(DataFolderState::Owned);
    QTest::newRow("earlier data folder elsewhere") << "earlier elsewhere"
                                                   << "configured" << QStringList({"mycfg.cof", "CompressPath.txt"})
                                                   << QStringList() << int(DataFolderState::Owned);
    // The stale lock file and the preview folder go, while a file the program does not know stays
    // beside them.
    QTest::newRow("marked by an earlier start")
        << "marked"
        << "configured" << QStringList({"mycfg.cof", "saved-by-a-person.txt"})
        << QStringList({"mycfg.cof.lock", "pdf/preview-000aaa"}) << int(DataFolderState::Owned);
    // This folder holds a mycfg.cof too, but with other content than a [config] section and next
    // to other files: the name alone must not make the folder the program's.
    QTest::newRow("user files") << "user files"
                                << "default" << QStringList({"thesis.docx", "project/a.txt", "mycfg.cof"})
                                << QStringList() << int(DataFolderState::Foreign);
    QTest::newRow("link to user files") << "link"
                                        << "default" << QStringList({"thesis.docx", "project/a.txt"}) << QStringList()
                                        << int(DataFolderState::Foreign);
    QTest::newRow("shared folder") << "shared"
                                   << "default" << QStringList({"their.txt"}) << QStringList()
                                   << int(DataFolderState::Foreign);
    // Being empty is not enough to be accepted: the owner decides here, unlike in the "empty" row.
    QTest::newRow("empty folder of another user")
        << "other user's empty"
        << "default" << QStringList() << QStringList() << int(DataFolderState::OtherUser);
    QTest::newRow("the program's image folder")
        << "program image"
        << "default" << QStringList({"a.png", "b.png"}) << QStringList() << int(DataFolderState::Program);
    QTest::newRow("a folder inside the program folder")
        << "inside program"
        << "default" << QStringList() << QStringList() << int(DataFolderState::Program);
    QTest::newRow("the home folder") << "home"
                                     << "default" << QStringList() << QStringList() << int(DataFolderState::Home);
    QTest::newRow("refused, and the default refused too")
        << "both refused"
        << "none" << QStringList({"thesis.docx"}) << QStringList() << int(DataFolderState::Foreign);
}

void TestDataFolderStart::startOnFolder()
{
    QFETCH(QString, kind);
    QFETCH(QString, used);
    QFETCH(QStringList, survivors);
    QFETCH(QStringList, gone);
    QFETCH(int, refusal);

    WidgetFixture fixture;
    const TempFolders& folders = fixture.folders;
    QString configured = folders.path(QStringLiteral("named"));
    QString fallback = folders.path(QStringLiteral("default"));
    QString watched; // a folder the start must leave exactly as it was, besides the named one
    if (kind == QLatin1String("empty")) {
        QVERIFY(QDir().mkpath(configured));
    } else if (kind == QLatin1String("earlier default")) {
        // Named and default folder are the same path in this row, so the result counts as
        // "configured" and no box may appear.
        configured = fallback;
        makeFile(configured + QStringLiteral("/mycfg.cof"), "[config]\nVersion=V1.0.0\n");
        makeFile(configured + QStringLiteral("/CompressPath.txt"), "/home/u/a\n");
        makeFile(configured + QStringLiteral("/pdf/old.pdf"), "%PDF");
        makeFile(configured + QStringLiteral("/image/mine.png"), "picture");
        // Files a person may have saved there stay; only the program's own preview folder goes.
        makeFile(configured + QStringLiteral("/report.docx"), "a document");
        makeFile(configured + QStringLiteral("/extracted/x.txt"), "x");
        makeFile(configured + QStringLiteral("/pdf/preview-Ab3dE9/shown.pdf"), "%PDF");
    } else if (kind == QLatin1String("earlier elsewhere")) {
        makeFile(configured + QStringLiteral("/mycfg.cof"), "[config]\nVersion=V1.0.0\n");
        makeFile(configured + QStringLiteral("/CompressPath.txt"), "/home/u/a\n");
    } else if (kind == QLatin1String("marked")) {
        // The claim is made while the folder is still missing, so the files below land in one that
        // is already marked.
        QVERIFY(ClaimDataFolder(configured));
        makeFile(configured + QStringLiteral("/mycfg.cof"), "[config]\nVersion=V1.0.0\n");
        makeFile(configured + QStringLiteral("/saved-by-a-person.txt"), "x");
        makeFile(configured + QStringLiteral("/mycfg.cof.lock"), "4242\n");
        makeFile(configured + QStringLiteral("/pdf/preview-000aaa/shown.pdf"), "%PDF");
    } else if (kind == QLatin1String("user files") || kind == QLatin1String("both refused")) {
        makeFile(configured + QStringLiteral("/thesis.docx"), "three years of work");
        makeFile(configured + QStringLiteral("/project/a.txt"), "a");
        makeFile(configured + QStringLiteral("/mycfg.cof"), "a file of the same name");
        if (kind == QLatin1String("both refused")) {
            // The default folder is adopted whatever it holds; only a file in its place stops it.
            makeFile(fallback, "a file where the default folder belongs");
            // No folder is chosen in this row and no main window is built, so what is watched must
            // be unchanged by the settling alone.
            watched = folders.path(QString());
        }
    } else if (kind == QLatin1String("link")) {
        const QString documents = folders.path(QStringLiteral("Documents"));
        makeFile(documents + QStringLiteral("/thesis.docx"), "three years of work");
        makeFile(documents + QStringLiteral("/project/a.txt"), "a");
        // The second argument is the link's own name: the named folder points at Documents, and
        // the later checks reach the files through it.
        QVERIFY(QFile::link(documents, configured));
    } else if (kind == QLatin1String("shared")) {
        makeFile(configured + QStringLiteral("/their.txt"), "another user's file");
        QVERIFY(QFile::setPermissions(configured,
                                      QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner
                                          | QFileDevice::ReadOther | QFileDevice::WriteOther | QFileDevice::ExeOther));
        // The result is not needed: without root the file keeps its owner, and the row still
        // expects Foreign.
        giveAway(configured + QStringLiteral("/their.txt"));
    } else if (kind == QLatin1String("other user's empty")) {
        QVERIFY(QDir().mkpath(configured));
        // Skipping ends this row only. On Windows giveAway returns false, so the row is skipped
        // there as well.
        if (!giveAway(configured))
            QSKIP("giving a folder to another user needs root");
    } else if (kind == QLatin1String("program image")) {
        configured = folders.programDir() + QStringLiteral("/image");
        makeFile(configured + QStringLiteral("/a.png"), "shipped");
        makeFile(configured + QStringLiteral("/b.png"), "a user's picture of an earlier version");
    } else if (kind == QLatin1String("inside program")) {
        configured = folders.programDir() + QStringLiteral("/data");
        // The data folder is not created beforehand, so its parent is watched to show that neither
        // the refusal nor the main window's start adds anything there.
        watched = folders.programDir();
    } else if (kind == QLatin1String("home")) {
        configured = QDir::homePath();
    }
    // The home folder changes beneath the test (caches of the libraries); the program's own entries must not appear.
    const bool home = kind == QLatin1String("home");
    const QStringList programEntries = {DataFolderMarkName(),
                                        QStringLiteral("mycfg.cof"),
                                        QStringLiteral("pdf"),
                                        QStringLiteral("CompressPath.txt"),
                                        QStringLiteral("tempfile_0.ys"),
                                        QStringLiteral("image")};
    // For other rows the first operand is true and nothing is checked. In the home row an entry
    // already present, such as a folder called image, fails the test now, because later it could
    // not be told from one the program made.
    for (const QString& name : programEntries)
        QVERIFY2(!home || !QFileInfo::exists(configured + QLatin1Char('/') + name), qPrintable(name));
    const QStringList before = home ? QStringList() : snapshot(configured);
    // Rows that leave watched empty get an empty list here and again at the end, so their
    // comparison passes.
    const QStringList watchedBefore = snapshot(watched);

    // Returns the folder to use, or an empty string when neither can be used. Any box it shows is
    // caught by the fixture's recorder.
    const QString chosen = SettleDataFolder(configured, fallback);
    const QString expected = used == QLatin1String("configured") ? configured
        : used == QLatin1String("default")                       ? fallback
                                                                 : QString();
    QCOMPARE(chosen, expected);

    // One box at most, naming the refused folder and why, and the default folder.
    const QList<MessageBoxRequest> boxes = fixture.boxes.boxes();
    // The part both refusal texts begin with: the named folder and the reason from the row.
    const QString refused = QStringLiteral("数据文件夹") + configured + DataFolderReasonText(DataFolderState(refusal));
    if (used == QLatin1String("configured")) {
        QCOMPARE(boxes.size(), 0);
    } else if (used == QLatin1String("default")) {
        QCOMPARE(boxes.size(), 1);
        QCOMPARE(boxes.first().text,
                 refused + QStringLiteral("，程序不会清理或写入该文件夹，改用默认数据文件夹") + fallback);
        QCOMPARE(boxes.first().title, QStringLiteral("warning"));
        QCOMPARE(boxes.first().icon, MessageBoxRequest::Warning);
    } else {
        QCOMPARE(boxes.size(), 1);
        QCOMPARE(boxes.first().text,
                 refused + QStringLiteral("，默认数据文件夹") + fallback
                     + DataFolderReasonText(DataFolderState::NotAFolder) + QStringLiteral("，程序无法启动"));
        QCOMPARE(boxes.first().title, QStringLiteral("错误"));
        QCOMPARE(boxes.first().icon, MessageBoxRequest::Critical);
    }

    // An empty choice means the program ends, so no main window is built for it.
    if (!chosen.isEmpty()) {
        // The main window's start in the folder chosen: cleaning, its folders and files, the store.
        DataFolderInUse inUse(folders, chosen);
        // Must follow inUse, otherwise the main window would start with the fixture's own data
        // folder.
        fixture.build();
        QVERIFY(!fixture.boxes.texts().contains(kImageBox));
        const QStringList written = {DataFolderMarkName(),
                                     QStringLiteral("mycfg.cof"),
                                     QStringLiteral("pdf"),
                                     QStringLiteral("CompressPath.txt"),
                                     QStringLiteral("tempfile_0.ys"),
                                     QStringLiteral("image")};
        for (const QString& name : written)
            QVERIFY2(QFileInfo::exists(chosen + QLatin1Char('/') + name), qPrintable(name));
        // In Qt's permission flags 0x0077 covers group and others. Mode 0700 leaves 0, while 0755
        // would leave 0x0055 and fail.
        QCOMPARE(int(QFileInfo(chosen).permissions() & 0x0077), 0); // the user's alone
    }
    // Checked after the build, so these entries have outlasted both the settling and the cleaning.
    for (const QString& name : survivors)
        QVERIFY2(QFileInfo::exists(configured + QLatin1Char('/') + name), qPrintable(name));
    for (const QString& name : gone)
        QVERIFY2(!QFileInfo::exists(configured + QLatin1Char('/') + name), qPrintable(name));
    // No snapshot was taken of the home folder, so only the program's own names are looked for.
    if (home) {
        for (const QString& name : programEntries)
            QVERIFY2(!QFileInfo::exists(configured + QLatin1Char('/') + name), qPrintable(name));
    } else if (chosen != configured) {
        // Not one entry added, changed or removed.
        QCOMPARE(snapshot(configured), before);
    }
    QCOMPARE(snapshot(watched), watchedBefore);
    if (kind == QLatin1String("earlier default")) {
        QFile store(configured + QStringLiteral("/mycfg.cof"));
        QVERIFY(store.open(QIODevice::ReadOnly));
        // The version line planted above must still be there, so an existing store is kept rather
        // than started afresh. Searching for the line allows the start to add other settings.
        QVERIFY(store.readAll().contains("Version=V1.0.0"));
    }
}

// Supplies main with the application object that widgets need before any is built. The moc file is
// included below because the Q_OBJECT class is declared in a source file.
QTEST_MAIN(TestDataFolderStart)
#include "tst_data_folder_start.moc"
