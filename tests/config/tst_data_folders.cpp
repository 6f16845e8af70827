/*
 * Checks on real temporary folders what the start-up cleaning may delete and what it has to leave.
 * Most tests plant files or links, run the cleaning and compare a folder's whole listing through
 * entries(), so a surviving leftover and a vanished personal file both fail. A data folder is
 * cleaned once it carries the mark, which ClaimDataFolder or PrepareFolders sets; what an update
 * left in the program folder goes through RemoveUpdateLeftovers instead. Tests that write make
 * their own TempFolders, so they share no state and need no order.
 */
#include "core/config/DataFolders.h"
#include "core/platform/AppPaths.h"

#include "TempFolders.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTest>

using namespace varnix;

namespace {

// Missing parent folders are made first, because QFile::open creates none, and an existing file is
// truncated. The file is closed when the helper returns, so its bytes are written out before the
// code under test looks. A failing QVERIFY leaves only this helper: the calling test is marked
// failed but runs on.
void makeFile(const QString& path, const QByteArray& content = QByteArrayLiteral("x"))
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(content);
}

// Hidden brings in dot files and System brings in links whose target is gone, so neither slips
// past a comparison. The listing is one level deep, and uppercase sorts before lowercase: "Varnix"
// stands before "silentPackage.txt".
QStringList entries(const QString& folder)
{
    return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
}

} // namespace

class TestDataFolders : public QObject
{
    Q_OBJECT

private slots:
    void onlyTheProgramsLeftoversAreCleaned();
    void adoptedEmptyFolderKeepsWhatIsSavedLater();
    void linksAreNeitherFollowedNorRemoved();
    void refusals_data();
    void refusals();
    void refusedFolderIsLeftAlone_data();
    void refusedFolderIsLeftAlone();
    void updateLeftoversRemoved();
    void updateLeftoverLinksRemovedAsLinks();
    void existingFilesAreKept();
};

// Takes one folder through three stages: unclaimed, where clearing must fail and leave the lock in
// place; claimed, where the leftovers are listed; and cleared, where that list is empty.
void TestDataFolders::onlyTheProgramsLeftoversAreCleaned()
{
    test::TempFolders folders;
    const QString data = folders.dataDir();
    makeFile(data + QStringLiteral("/mycfg.cof"), "[config]\n");
    makeFile(data + QStringLiteral("/CompressPath.txt"), "/a\n");
    makeFile(data + QStringLiteral("/tempfile_0.ys"), "");
    makeFile(data + QStringLiteral("/image/mine.png"));
    // The program's own leftovers: two preview folders, the store's lock and temporary copies of a killed write.
    makeFile(data + QStringLiteral("/pdf/preview-Ab12cD/report.pdf"));
    makeFile(data + QStringLiteral("/pdf/preview-000000/sub/deep.docx"));
    makeFile(data + QStringLiteral("/mycfg.cof.lock"), "4242\n");
    makeFile(data + QStringLiteral("/mycfg.cof.x1Y2z3"), "[config]\n");
    makeFile(data + QStringLiteral("/CompressPath.txt.QwErTy"), "/b\n");
    // What a person saved there, some of it named much like the program's own entries.
    const QStringList personal {QStringLiteral("notes.txt"),
                                QStringLiteral("photos/2024/beach.jpg"),
                                QStringLiteral("MYCFG.COF"),
                                QStringLiteral("pdf.txt"),
                                QStringLiteral("preview.docx"),
                                QStringLiteral("mycfg.cof.backup.old"),
                                QStringLiteral("CompressPath.txt.1234567"),
                                QStringLiteral("pdf/old.pdf"),
                                QStringLiteral("pdf/preview-notes/a.pdf"),
                                QStringLiteral("pdf/preview-abcdef.pdf"),
                                QStringLiteral("image/mycfg.cof.lock"),
                                QStringLiteral(".hidden")};
    // Several names are near misses: "preview-notes" has five characters after the dash where the
    // leftovers have six, "CompressPath.txt.1234567" has seven after the dot, "MYCFG.COF" differs
    // in case, and "image/mycfg.cof.lock" is the lock's name in another folder. Each file holds
    // its own name as content, so the loop at the end also notices a file that was emptied or
    // overwritten.
    for (const QString& name : personal)
        makeFile(data + QLatin1Char('/') + name, name.toUtf8());

    // Unmarked, the folder is not the program's to clean.
    QVERIFY(!ClearDataFolder(data));
    QVERIFY(QFileInfo::exists(data + QStringLiteral("/mycfg.cof.lock")));
    QVERIFY(ClaimDataFolder(data));
    // The comparison includes the order: preview folders under pdf first, then files of the top
    // folder, each group sorted by name, so "000000" precedes "Ab12cD". Paths are relative to the
    // data folder, and a preview folder is one entry whatever it holds.
    QCOMPARE(DataFolderLeftovers(data),
             QStringList({QStringLiteral("pdf/preview-000000"), QStringLiteral("pdf/preview-Ab12cD"),
                          QStringLiteral("CompressPath.txt.QwErTy"), QStringLiteral("mycfg.cof.lock"),
                          QStringLiteral("mycfg.cof.x1Y2z3")}));
    QVERIFY(ClearDataFolder(data));
    QCOMPARE(DataFolderLeftovers(data), QStringList());
    QVERIFY(!QFileInfo::exists(data + QStringLiteral("/pdf/preview-Ab12cD")));
    QVERIFY(!QFileInfo::exists(data + QStringLiteral("/mycfg.cof.lock")));
    // Everything a person saved is there, unchanged; so are the program's kept entries.
    for (const QString& name : personal) {
        QFile file(data + QLatin1Char('/') + name);
        QVERIFY2(file.open(QIODevice::ReadOnly), qPrintable(name));
        QCOMPARE(file.readAll(), name.toUtf8());
    }
    QVERIFY(QFileInfo::exists(data + QStringLiteral("/image/mine.png")));
    QFile list(data + QStringLiteral("/CompressPath.txt"));
    QVERIFY(list.open(QIODevice::ReadOnly));
    QCOMPARE(list.readAll(), QByteArrayLiteral("/a\n"));
    // The mark has to outlive the cleaning; without it the next ClearDataFolder would refuse the
    // folder.
    QVERIFY(QFileInfo::exists(data + QLatin1Char('/') + DataFolderMarkName()));
}

void TestDataFolders::adoptedEmptyFolderKeepsWhatIsSavedLater()
{
    test::TempFolders folders;
    const QString data = folders.path(QStringLiteral("chosen"));
    QVERIFY(QDir().mkpath(data));
    // A first start adopts the empty folder; a preview leaves its folder behind.
    FolderPreparation prepared = PrepareFolders(data, folders.programDir());
    // The state tells what PrepareFolders found on entry, not what it left: Adoptable for the
    // unmarked empty folder here, Owned in the second call because the first one set the mark.
    QCOMPARE(prepared.dataFolder, DataFolderState::Adoptable);
    QVERIFY(prepared.dataFolderCleaned);
    makeFile(data + QStringLiteral("/pdf/preview-q1w2e3/shown.pdf"));
    // Later a person saves a file and a folder into it.
    makeFile(data + QStringLiteral("/letter.odt"), "dear");
    makeFile(data + QStringLiteral("/scans/page1.png"), "page");
    prepared = PrepareFolders(data, folders.programDir());
    QCOMPARE(prepared.dataFolder, DataFolderState::Owned);
    QVERIFY(prepared.dataFolderCleaned);
    // The test itself makes neither CompressPath.txt, image nor tempfile_0.ys, so they come from
    // PrepareFolders, as the mark does. The exact list also shows that it creates no mycfg.cof.
    QCOMPARE(entries(data),
             QStringList({DataFolderMarkName(), QStringLiteral("CompressPath.txt"), QStringLiteral("image"),
                          QStringLiteral("letter.odt"), QStringLiteral("pdf"), QStringLiteral("scans"),
                          QStringLiteral("tempfile_0.ys")}));
    QCOMPARE(entries(data + QStringLiteral("/pdf")), QStringList());
    QFile letter(data + QStringLiteral("/letter.odt"));
    QVERIFY(letter.open(QIODevice::ReadOnly));
    QCOMPARE(letter.readAll(), QByteArrayLiteral("dear"));
    QVERIFY(QFileInfo::exists(data + QStringLiteral("/scans/page1.png")));
}

void TestDataFolders::linksAreNeitherFollowedNorRemoved()
{
    test::TempFolders folders;
    const QString data = folders.dataDir();
    const QString outsideFile = folders.writeFile(QStringLiteral("outside/precious.txt"), "keep me");
    const QString outsideFolder = QFileInfo(outsideFile).absolutePath();
    // Bait: the name fits a preview folder, so cleaning that went through the pdf link below would
    // find and delete it.
    makeFile(folders.path(QStringLiteral("outside/preview-aaaaaa/also.txt")), "keep me too");
    QVERIFY(QDir().mkpath(data));
    // As a plain file this name would be a leftover; as a link it must not even be listed.
    QVERIFY(QFile::link(outsideFile, data + QStringLiteral("/mycfg.cof.lock")));
    QVERIFY(QFile::link(outsideFolder, data + QStringLiteral("/folder-link")));
    // A "pdf" that leads elsewhere is not looked into: what lies there is not the program's.
    QVERIFY(QFile::link(outsideFolder, data + QStringLiteral("/pdf")));

    QVERIFY(ClaimDataFolder(data));
    QCOMPARE(DataFolderLeftovers(data), QStringList());
    QVERIFY(ClearDataFolder(data));
    QCOMPARE(entries(data),
             QStringList({DataFolderMarkName(), QStringLiteral("folder-link"), QStringLiteral("mycfg.cof.lock"),
                          QStringLiteral("pdf")}));
    QCOMPARE(entries(outsideFolder), QStringList({QStringLiteral("precious.txt"), QStringLiteral("preview-aaaaaa")}));

    // Inside a real "pdf", a link named like a preview folder is left alone, and so is what it leads to; a link
    // inside a preview folder goes with the folder, its target stays.
    QVERIFY(QFile::remove(data + QStringLiteral("/pdf")));
    QVERIFY(QDir().mkpath(data + QStringLiteral("/pdf/preview-bbbbbb")));
    QVERIFY(QFile::link(folders.path(QStringLiteral("outside/preview-aaaaaa")),
                        data + QStringLiteral("/pdf/preview-cccccc")));
    QVERIFY(QFile::link(outsideFile, data + QStringLiteral("/pdf/preview-bbbbbb/link.txt")));
    QVERIFY(ClearDataFolder(data));
    QCOMPARE(entries(data + QStringLiteral("/pdf")), QStringList({QStringLiteral("preview-cccccc")}));
    QVERIFY(QFileInfo::exists(outsideFile));
    QVERIFY(QFileInfo::exists(folders.path(QStringLiteral("outside/preview-aaaaaa/also.txt"))));
}

// The rows can use the real home and program folder of the running test, because refusals() asks
// for the verdict and deletes nothing.
void TestDataFolders::refusals_data()
{
    QTest::addColumn<QString>("folder");
    QTest::addColumn<bool>("refused");
    QTest::newRow("root") << QDir::rootPath() << true;
    QTest::newRow("root spelled oddly") << QStringLiteral("/./") << true;
    QTest::newRow("home") << QDir::homePath() << true;
    QTest::newRow("home with trailing slash") << QDir::homePath() + QStringLiteral("/") << true;
    QTest::newRow("above home") << QFileInfo(QDir::homePath()).absolutePath() << true;
    QTest::newRow("empty") << QString() << true;
    // The counterpart to the rows above: home itself and the folder holding it are refused, a
    // folder below home is not.
    QTest::newRow("a folder in home") << QDir::homePath() + QStringLiteral("/data") << false;
    QTest::newRow("inside the program folder") << SystemAppPaths().programDir() + QStringLiteral("/image") << true;
    QTest::newRow("missing, inside the program folder")
        << SystemAppPaths().programDir() + QStringLiteral("/data/new") << true;
}

void TestDataFolders::refusals()
{
    QFETCH(QString, folder);
    QFETCH(bool, refused);
    QCOMPARE(!CleaningRefusal(folder).isEmpty(), refused);
}

void TestDataFolders::refusedFolderIsLeftAlone_data()
{
    // Just a label, because the temporary paths do not exist until the test has made its
    // TempFolders.
    QTest::addColumn<QString>("which");
    QTest::newRow("program folder") << "program";
    QTest::newRow("folder holding the program folder") << "parent";
    QTest::newRow("link to the program folder") << "link";
}

void TestDataFolders::refusedFolderIsLeftAlone()
{
    QFETCH(QString, which);
    test::TempFolders folders;
    const QString program = folders.programDir();
    makeFile(program + QStringLiteral("/Varnix"));
    makeFile(program + QStringLiteral("/libVarnixCore.so"));
    QString target = program;
    if (which == QLatin1String("parent"))
        target = QFileInfo(program).absolutePath();
    if (which == QLatin1String("link")) {
        // The link's own path lies outside the program folder, so the refusal has to come from
        // where it leads.
        target = folders.path(QStringLiteral("data-link"));
        QVERIFY(QFile::link(program, target));
    }
    QVERIFY(!CleaningRefusal(target).isEmpty());
    QVERIFY(!ClearDataFolder(target));
    QCOMPARE(entries(program), QStringList({QStringLiteral("Varnix"), QStringLiteral("libVarnixCore.so")}));

    // The start-up goes on without cleaning, and without changing the folder's permissions.
    const auto before = QFileInfo(target).permissions();
    const FolderPreparation prepared = PrepareFolders(target, program);
    QVERIFY(!prepared.dataFolderCleaned);
    QVERIFY(QFileInfo::exists(program + QStringLiteral("/Varnix")));
    // A new QFileInfo is needed, because an existing one may answer from values it has already
    // read.
    QCOMPARE(QFileInfo(target).permissions(), before);
}

// Everything below silentPack goes, even a file named like the program, while the Varnix beside it
// stays. silentPackage.txt merely begins like the leftovers, so matching by prefix would fail
// here.
void TestDataFolders::updateLeftoversRemoved()
{
    test::TempFolders folders;
    const QString program = folders.programDir();
    makeFile(program + QStringLiteral("/silentPack.vnx"), "package");
    makeFile(program + QStringLiteral("/silentPack/Varnix"));
    makeFile(program + QStringLiteral("/silentPack/image/a.png"));
    makeFile(program + QStringLiteral("/silentPackage.txt"));
    makeFile(program + QStringLiteral("/Varnix"));
    RemoveUpdateLeftovers(program);
    QCOMPARE(entries(program), QStringList({QStringLiteral("Varnix"), QStringLiteral("silentPackage.txt")}));
    // Nothing there: nothing happens.
    RemoveUpdateLeftovers(program);
    QCOMPARE(entries(program), QStringList({QStringLiteral("Varnix"), QStringLiteral("silentPackage.txt")}));
}

// Unlike links in the data folder, which stay, links under the two update names are deleted.
// Following silentPack while deleting would empty the folder it leads to.
void TestDataFolders::updateLeftoverLinksRemovedAsLinks()
{
    test::TempFolders folders;
    const QString program = folders.programDir();
    const QString elsewhere = folders.writeFile(QStringLiteral("elsewhere/doc.txt"), "mine");
    const QString elsewhereFolder = QFileInfo(elsewhere).absolutePath();
    QVERIFY(QFile::link(elsewhereFolder, program + QStringLiteral("/silentPack")));
    QVERIFY(QFile::link(elsewhere, program + QStringLiteral("/silentPack.vnx")));
    RemoveUpdateLeftovers(program);
    QCOMPARE(entries(program), QStringList());
    QCOMPARE(entries(elsewhereFolder), QStringList({QStringLiteral("doc.txt")}));
}

void TestDataFolders::existingFilesAreKept()
{
    test::TempFolders folders;
    const QString data = folders.dataDir();
    makeFile(data + QStringLiteral("/CompressPath.txt"), "/home/u/a\n/home/u/b\n");
    PrepareFolders(data, folders.programDir());
    QFile list(data + QStringLiteral("/CompressPath.txt"));
    QVERIFY(list.open(QIODevice::ReadOnly));
    QCOMPARE(list.readAll(), QByteArrayLiteral("/home/u/a\n/home/u/b\n"));
    QCOMPARE(QFileInfo(data + QStringLiteral("/tempfile_0.ys")).size(), 0);
    // A folder for the user's pictures that cannot be made is reported (a file stands in its way).
    test::TempFolders other;
    // A plain file at the folder's own path blocks its creation even for root, which taking away
    // write permission would not do.
    makeFile(UserPictureDir(other.dataDir(), other.programDir()), "not a folder");
    QVERIFY(!PrepareFolders(other.dataDir(), other.programDir()).imageFolderReady);
}

QTEST_GUILESS_MAIN(TestDataFolders)
#include "tst_data_folders.moc"
