// The drag-target library libdrag.so on its own, under a home folder of the test's: getPath answers the folder of
// the freshest placeholder copy behind its four-character prefix, searching the desktop, the home folder (hidden
// folders and the data folder left out) and the mounted volumes, never following links, within its bounds.
#include "standins/drag/DragTarget.h"

#include "ChangeTimes.h"

#include "core/platform/AppPaths.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLibrary>
#include <QTemporaryDir>
#include <QTest>

namespace {

using GetPath = const char* (*)();

} // namespace

using namespace varnix::test;

class TestDragTarget : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanupTestCase();

    void noCopyGivesAnEmptyText();
    void answersTheFolderOfTheFreshestCopy_data();
    void answersTheFolderOfTheFreshestCopy();
    void searchStaysWithinItsDepth();
    void folderBudgetBoundsTheSearch();
    void mountPointsFromTheTable_data();
    void mountPointsFromTheTable();

private:
    QString home(const QString& relative = QString()) const;
    QString put(const QString& relative) const; // a placeholder copy under home; returns its path
    QString answer() const;

    QByteArray m_savedHome;
    QByteArray m_savedData;
    std::unique_ptr<QTemporaryDir> m_home;
    std::unique_ptr<QTemporaryDir> m_outside;
    GetPath m_getPath = nullptr;
};

void TestDragTarget::initTestCase()
{
    m_savedHome = qgetenv("HOME");
    m_savedData = qgetenv("VARNIX_DATA_DIR");
    // Loaded by absolute path from the program folder, as the program loads it.
    QLibrary library(varnix::SystemAppPaths().programFile(QStringLiteral("libdrag.so")));
    QVERIFY2(library.load(), qPrintable(library.errorString()));
    m_getPath = reinterpret_cast<GetPath>(library.resolve("getPath"));
    QVERIFY(m_getPath);
    // Only the one export leaves the library.
    QVERIFY(!library.resolve("_ZN10dragtarget18FreshestCopyFolderERK5QListINS_10SearchRootEERK11QStringListi"));
}

void TestDragTarget::init()
{
    m_home = std::make_unique<QTemporaryDir>();
    m_outside = std::make_unique<QTemporaryDir>();
    qputenv("HOME", QFile::encodeName(m_home->path()));
    // A data folder in plain sight under home: it is still never searched.
    qputenv("VARNIX_DATA_DIR", QFile::encodeName(home(QStringLiteral("VarnixData"))));
    qunsetenv("XDG_CONFIG_HOME");
    QDir().mkpath(home(QStringLiteral("Desktop")));
    QDir().mkpath(home(QStringLiteral("VarnixData")));
}

void TestDragTarget::cleanupTestCase()
{
    qputenv("HOME", m_savedHome);
    qputenv("VARNIX_DATA_DIR", m_savedData);
}

QString TestDragTarget::home(const QString& relative) const
{
    return relative.isEmpty() ? m_home->path() : QDir(m_home->path()).filePath(relative);
}

QString TestDragTarget::put(const QString& relative) const
{
    const QString path = QDir(home(relative)).filePath(dragtarget::PlaceholderName);
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    file.open(QIODevice::WriteOnly);
    return path;
}

QString TestDragTarget::answer() const
{
    const char* text = m_getPath();
    return text ? QString::fromUtf8(text) : QStringLiteral("<null>");
}

void TestDragTarget::noCopyGivesAnEmptyText()
{
    QCOMPARE(answer(), QString());
    // The placeholder in the data folder is the drag's source, never a drop.
    put(QStringLiteral("VarnixData"));
    QCOMPARE(answer(), QString());
}

void TestDragTarget::answersTheFolderOfTheFreshestCopy_data()
{
    // An older copy on the desktop, then a fresher one at `fresher`; `expected` is where the answer points.
    QTest::addColumn<QString>("fresher");
    QTest::addColumn<QString>("expected");
    QTest::newRow("desktop only") << QString() << QStringLiteral("Desktop");
    QTest::newRow("a folder window under home") << QStringLiteral("docs/a") << QStringLiteral("docs/a");
    QTest::newRow("a desktop subfolder") << QStringLiteral("Desktop/sub") << QStringLiteral("Desktop/sub");
    QTest::newRow("non-ASCII folder") << QStringLiteral("文档/报告 1") << QStringLiteral("文档/报告 1");
    QTest::newRow("the data folder is left out") << QStringLiteral("VarnixData") << QStringLiteral("Desktop");
    QTest::newRow("hidden folders are left out") << QStringLiteral(".cache/x") << QStringLiteral("Desktop");
    QTest::newRow("a name in another case is no copy") << QStringLiteral("#upper") << QStringLiteral("Desktop");
    QTest::newRow("a linked folder is not followed") << QStringLiteral("#link") << QStringLiteral("Desktop");
}

void TestDragTarget::answersTheFolderOfTheFreshestCopy()
{
    QFETCH(QString, fresher);
    QFETCH(QString, expected);
    const QString older = put(QStringLiteral("Desktop"));
    if (fresher == QLatin1String("#upper")) {
        QFile upper(home(QStringLiteral("docs/TEMPFILE_0.YS")));
        QDir().mkpath(home(QStringLiteral("docs")));
        QVERIFY(upper.open(QIODevice::WriteOnly));
        upper.close();
        QVERIFY(MakeFresher(upper.fileName(), older));
    } else if (fresher == QLatin1String("#link")) {
        const QString target = QDir(m_outside->path()).filePath(dragtarget::PlaceholderName);
        QFile file(target);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.close();
        QVERIFY(QFile::link(m_outside->path(), home(QStringLiteral("linked"))));
        QVERIFY(MakeFresher(target, older));
    } else if (!fresher.isEmpty()) {
        QVERIFY(MakeFresher(put(fresher), older));
    }
    const QString text = answer();
    QVERIFY2(text.startsWith(QLatin1String(dragtarget::Prefix)), qPrintable(text));
    QCOMPARE(text.size() > 4 ? text.mid(4) : QString(), home(expected));
}

void TestDragTarget::searchStaysWithinItsDepth()
{
    // Four levels below home are searched, five are not.
    const QString deep = put(QStringLiteral("a/b/c/d/e"));
    QCOMPARE(answer(), QString());
    const QString within = put(QStringLiteral("a/b/c/d"));
    QVERIFY(MakeFresher(deep, within));
    QCOMPARE(answer(), QLatin1String(dragtarget::Prefix) + home(QStringLiteral("a/b/c/d")));
}

void TestDragTarget::folderBudgetBoundsTheSearch()
{
    put(QStringLiteral("root/x/y"));
    const QList<dragtarget::SearchRoot> roots {{home(QStringLiteral("root")), 4}};
    // The root, then x, then y: three folders are read before the copy is seen.
    QCOMPARE(dragtarget::FreshestCopyFolder(roots, {}, 2), QString());
    QCOMPARE(dragtarget::FreshestCopyFolder(roots, {}, 3), home(QStringLiteral("root/x/y")));
}

void TestDragTarget::mountPointsFromTheTable_data()
{
    QTest::addColumn<QByteArray>("table");
    QTest::addColumn<QStringList>("points");
    QTest::newRow("removable volumes") << QByteArray("/dev/sda1 / ext4 rw 0 0\n"
                                                     "proc /proc proc rw 0 0\n"
                                                     "/dev/sdb1 /media/me/USB\\040STICK vfat rw 0 0\n"
                                                     "/dev/sdc1 /run/media/me/disk ext4 rw 0 0\n"
                                                     "/dev/sdd1 /mnt/backup ext4 rw 0 0\n"
                                                     "/dev/sdd1 /mnt/backup ext4 rw 0 0\n")
                                       << QStringList {QStringLiteral("/media/me/USB STICK"),
                                                       QStringLiteral("/run/media/me/disk"),
                                                       QStringLiteral("/mnt/backup")};
    QTest::newRow("the bases themselves are no volume")
        << QByteArray("tmpfs /media tmpfs rw 0 0\ntmpfs /mnt/ tmpfs rw 0 0\nbroken\n") << QStringList();
}

void TestDragTarget::mountPointsFromTheTable()
{
    QFETCH(QByteArray, table);
    QFETCH(QStringList, points);
    QCOMPARE(dragtarget::VolumeMountPoints(table), points);
}

QTEST_GUILESS_MAIN(TestDragTarget)
#include "tst_dragtarget.moc"
