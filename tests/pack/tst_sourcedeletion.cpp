/*
 * Checks which paths may be deleted as the sources of a pack, and what deleting them leaves on
 * disk. The two rule tests are table driven: a slot ending in _data fills rows, and Qt Test runs
 * the slot of the same name once per row. The remaining tests build real files and links, pass
 * them to DeleteSources, and compare both the returned list of failures and the disk, so an empty
 * list alone is not enough to pass.
 */
#include "TempFolders.h"
#include "dialogs/PackRules.h"
#include "dialogs/SourceDeletion.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTest>

using namespace SourceDeletion;

// What the deletion of a pack's sources may touch, and how it deletes.
class TestSourceDeletion : public QObject
{
    Q_OBJECT
private slots:
    void mayDelete_data();
    void mayDelete();
    void volumesOfTheArchive_data();
    void volumesOfTheArchive();
    void folderThenFileInside();
    void linkGoesAloneTargetStays();
    void failureIsReportedAndTheRestGoOn();
};

void TestSourceDeletion::mayDelete_data()
{
    QTest::addColumn<QString>("source"); // relative to the fixture; "@" marks an absolute path taken as is
    QTest::addColumn<bool>("allowed");
    QTest::newRow("a file") << "src/a.txt" << true;
    QTest::newRow("a folder") << "src/dir" << true;
    QTest::newRow("the folder holding the archive") << "out" << false;
    QTest::newRow("a folder above the archive") << "." << false;
    QTest::newRow("the archive") << "out/pack.vnx" << false;
    // Volumes count as part of the archive, so "pack.002.vnx" is refused like "pack.vnx", while
    // "pack.txt" beside them is allowed.
    QTest::newRow("its second volume") << "out/pack.002.vnx" << false;
    QTest::newRow("a sibling that is no volume") << "out/pack.txt" << true;
    QTest::newRow("empty") << "@" << false;
    QTest::newRow("relative") << "@src/a.txt" << false;
    QTest::newRow("the root") << "@/" << false;
    QTest::newRow("the home folder") << "@~" << false;
    QTest::newRow("the data folder") << "@data" << false;
    QTest::newRow("above the program folder") << "@program/.." << false;
    // A link is judged as itself, not by its target: "out" is refused above, yet a link to it is
    // allowed because removing the link leaves the archive alone.
    QTest::newRow("a link to the archive's folder") << "src/linkToOut" << true;
}

void TestSourceDeletion::mayDelete()
{
    QFETCH(QString, source);
    QFETCH(bool, allowed);
    varnix::test::TempFolders folders;
    folders.writeFile("src/a.txt", "a");
    folders.writeFile("src/dir/b.txt", "b");
    const QString archive = folders.writeFile("out/pack.vnx", "v");
    folders.writeFile("out/pack.002.vnx", "v");
    folders.writeFile("out/pack.txt", "t");
    QVERIFY(QFile::link(folders.path("out"), folders.path("src/linkToOut")));

    QString path;
    // Plain rows are resolved inside the fixture. Three "@" rows stand for places known only at
    // run time and must be matched before the last branch, which just drops the "@": "@" becomes
    // an empty path, "@/" becomes "/", and "@src/a.txt" stays relative.
    if (!source.startsWith('@'))
        path = folders.path(source);
    else if (source == "@~")
        path = QDir::homePath();
    else if (source == "@data")
        path = folders.dataDir();
    else if (source == "@program/..")
        path = folders.programDir() + "/..";
    else
        path = source.mid(1);
    QCOMPARE(MayDelete(path, archive, PackRules::ProtectedFolders()), allowed);
}

void TestSourceDeletion::volumesOfTheArchive_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("volume");
    // The stem "a.b" has a dot of its own, so the volume number has to be looked for next to the
    // suffix, not after the first dot.
    QTest::newRow("the archive") << "a.b.vnx" << true;
    QTest::newRow("volume 2") << "a.b.002.vnx" << true;
    // Numbers have at least three digits but may grow longer: 002 and 1000 match, 02 does not.
    QTest::newRow("volume 1000") << "a.b.1000.vnx" << true;
    QTest::newRow("two digits") << "a.b.02.vnx" << false;
    QTest::newRow("another stem") << "a.c.002.vnx" << false;
    QTest::newRow("another suffix") << "a.b.002.zip" << false;
}

void TestSourceDeletion::volumesOfTheArchive()
{
    QFETCH(QString, name);
    QFETCH(bool, volume);
    QCOMPARE(IsVolumeOf("/tmp/x/" + name, "/tmp/x/a.b.vnx"), volume);
    // The folder is part of the match, so even names that are volumes in /tmp/x must fail from
    // /tmp/y.
    QVERIFY(!IsVolumeOf("/tmp/y/" + name, "/tmp/x/a.b.vnx"));
}

void TestSourceDeletion::folderThenFileInside()
{
    varnix::test::TempFolders folders;
    const QString file = folders.writeFile("src/dir/inner.txt", "i");
    const QString other = folders.writeFile("src/other.txt", "o");
    const QString archive = folders.path("out/pack.vnx");
    // The order matters: deleting "src/dir" takes inner.txt with it, so that entry is already gone
    // when its turn comes. "src/gone" never existed. Neither may be reported as a failure.
    const QVector<QString> sources = {folders.path("src/dir"), file, folders.path("src/gone"), other};
    QCOMPARE(DeleteSources(sources, archive, PackRules::ProtectedFolders()), QStringList {});
    QVERIFY(!QFileInfo::exists(folders.path("src/dir")));
    QVERIFY(!QFileInfo::exists(other));
    // The parent stays even though both of its entries were deleted.
    QVERIFY(QFileInfo::exists(folders.path("src")));
}

void TestSourceDeletion::linkGoesAloneTargetStays()
{
    varnix::test::TempFolders folders;
    const QString kept = folders.writeFile("kept/data.txt", "k");
    const QString keptFile = folders.writeFile("kept2.txt", "k");
    // Nothing is written under "src" here, and QFile::link does not create missing folders.
    QVERIFY(QDir().mkpath(folders.path("src")));
    QVERIFY(QFile::link(folders.path("kept"), folders.path("src/folderLink")));
    QVERIFY(QFile::link(keptFile, folders.path("src/fileLink")));
    QVERIFY(QFile::link(folders.path("nowhere"), folders.path("src/danglingLink")));
    const QVector<QString> sources
        = {folders.path("src/folderLink"), folders.path("src/fileLink"), folders.path("src/danglingLink")};
    QCOMPARE(DeleteSources(sources, folders.path("out/p.vnx"), PackRules::ProtectedFolders()), QStringList {});
    // isSymLink looks at the link itself. QFileInfo::exists follows it, and would call the
    // dangling link gone even while it was still there.
    for (const QString& link : sources)
        QVERIFY2(!QFileInfo(link).isSymLink(), qPrintable(link));
    // This file lies inside the linked folder, so it would vanish if the deletion went through the
    // link.
    QVERIFY(QFileInfo::exists(kept));
    QVERIFY(QFileInfo::exists(keptFile));
}

// A file the system does not let anyone remove, root included.
void TestSourceDeletion::failureIsReportedAndTheRestGoOn()
{
    const QString unremovable = QStringLiteral("/proc/version");
    if (!QFileInfo(unremovable).isFile())
        QSKIP("no /proc here");
    varnix::test::TempFolders folders;
    const QString before = folders.writeFile("a.txt", "a");
    const QString after = folders.writeFile("b.txt", "b");
    // The failing entry stands in the middle, so the removal of "after" proves that the loop went
    // on past it.
    const QStringList failed = DeleteSources({before, unremovable, after}, folders.path("out/p.vnx"), {});
    QCOMPARE(failed, QStringList {unremovable});
    QCOMPARE(FailureText(unremovable), QStringLiteral("/proc/version删除失败"));
    QVERIFY(!QFileInfo::exists(before));
    QVERIFY(!QFileInfo::exists(after));
    QVERIFY(QFileInfo::exists(unremovable));
}

QTEST_GUILESS_MAIN(TestSourceDeletion)
#include "tst_sourcedeletion.moc"
