#include "core/config/DataFolders.h"
#include "core/platform/AppPaths.h"

#include "TempFolders.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTest>

using namespace varnix;

namespace {

void makeFile(const QString& path, const QByteArray& content = QByteArrayLiteral("x"))
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(content);
}

QStringList entries(const QString& folder)
{
    return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
}

} // namespace

class TestDataFolders : public QObject
{
    Q_OBJECT

private slots:
    void cleanedButForKeptNames();
    void linksRemovedAsLinks();
    void refusals_data();
    void refusals();
    void refusedFolderIsLeftAlone_data();
    void refusedFolderIsLeftAlone();
    void updateLeftoversRemoved();
    void updateLeftoverLinksRemovedAsLinks();
    void existingFilesAreKept();
};

void TestDataFolders::cleanedButForKeptNames()
{
    test::TempFolders folders;
    const QString data = folders.dataDir();
    makeFile(data + QStringLiteral("/mycfg.cof"), "[config]\n");
    makeFile(data + QStringLiteral("/CompressPath.txt"), "/a\n");
    makeFile(data + QStringLiteral("/tempfile_0.ys"), "");
    makeFile(data + QStringLiteral("/pdf/old.pdf"));
    makeFile(data + QStringLiteral("/preview.docx"));
    makeFile(data + QStringLiteral("/extracted/sub/deep.txt"));
    makeFile(data + QStringLiteral("/.hidden"));
    makeFile(data + QStringLiteral("/MYCFG.COF")); // a kept name in another case is not kept
    makeFile(data + QStringLiteral("/pdf.txt"));
    makeFile(data + QStringLiteral("/image/mine.png"));

    // Unmarked, the folder is not the program's to clean.
    QVERIFY(!ClearDataFolder(data, KeptDataEntries()));
    QVERIFY(QFileInfo::exists(data + QStringLiteral("/preview.docx")));
    QVERIFY(ClaimDataFolder(data));
    QVERIFY(ClearDataFolder(data, KeptDataEntries()));
    QCOMPARE(entries(data),
             QStringList({QStringLiteral(".hidden"), DataFolderMarkName(), QStringLiteral("CompressPath.txt"),
                          QStringLiteral("image"), QStringLiteral("mycfg.cof"), QStringLiteral("pdf"),
                          QStringLiteral("tempfile_0.ys")}));
    // The user's own pictures stay with the store.
    QVERIFY(QFileInfo::exists(data + QStringLiteral("/image/mine.png")));
    // Kept entries keep their content, the kept folder its files.
    QVERIFY(QFileInfo::exists(data + QStringLiteral("/pdf/old.pdf")));
    QFile list(data + QStringLiteral("/CompressPath.txt"));
    QVERIFY(list.open(QIODevice::ReadOnly));
    QCOMPARE(list.readAll(), QByteArrayLiteral("/a\n"));
}

void TestDataFolders::linksRemovedAsLinks()
{
    test::TempFolders folders;
    const QString data = folders.dataDir();
    const QString outsideFile = folders.writeFile(QStringLiteral("outside/precious.txt"), "keep me");
    const QString outsideFolder = QFileInfo(outsideFile).absolutePath();
    makeFile(folders.path(QStringLiteral("outside/inner/also.txt")), "keep me too");
    QDir().mkpath(data + QStringLiteral("/nested"));
    QVERIFY(QFile::link(outsideFile, data + QStringLiteral("/file-link")));
    QVERIFY(QFile::link(outsideFolder, data + QStringLiteral("/folder-link")));
    QVERIFY(QFile::link(outsideFolder, data + QStringLiteral("/nested/inner-link")));
    // A link that bears a kept name stays, as the name says.
    QVERIFY(QFile::link(outsideFolder, data + QStringLiteral("/pdf")));

    QVERIFY(ClaimDataFolder(data));
    QVERIFY(ClearDataFolder(data, KeptDataEntries()));
    QCOMPARE(entries(data), QStringList({DataFolderMarkName(), QStringLiteral("pdf")}));
    QVERIFY(QFileInfo(data + QStringLiteral("/pdf")).isSymLink());
    // Every target is untouched.
    QVERIFY(QFileInfo::exists(outsideFile));
    QVERIFY(QFileInfo::exists(folders.path(QStringLiteral("outside/inner/also.txt"))));
    QCOMPARE(entries(outsideFolder), QStringList({QStringLiteral("inner"), QStringLiteral("precious.txt")}));
}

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
        target = folders.path(QStringLiteral("data-link"));
        QVERIFY(QFile::link(program, target));
    }
    QVERIFY(!CleaningRefusal(target).isEmpty());
    QVERIFY(!ClearDataFolder(target, KeptDataEntries()));
    QCOMPARE(entries(program), QStringList({QStringLiteral("Varnix"), QStringLiteral("libVarnixCore.so")}));

    // The start-up goes on without cleaning, and without changing the folder's permissions.
    const auto before = QFileInfo(target).permissions();
    const FolderPreparation prepared = PrepareFolders(target, program);
    QVERIFY(!prepared.dataFolderCleaned);
    QVERIFY(QFileInfo::exists(program + QStringLiteral("/Varnix")));
    QCOMPARE(QFileInfo(target).permissions(), before);
}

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
    makeFile(UserPictureDir(other.dataDir(), other.programDir()), "not a folder");
    QVERIFY(!PrepareFolders(other.dataDir(), other.programDir()).imageFolderReady);
}

QTEST_GUILESS_MAIN(TestDataFolders)
#include "tst_data_folders.moc"
