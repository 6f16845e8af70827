// The deletion of an unpacked archive and its sibling volumes, against the real engine on a folder of real archives:
// only files whose rule read gives the archive's own mark go; another archive, a folder or a link named like a
// volume, a volume copied to a name without suffix and a file that is no archive all stay.
#include "MessageRecorder.h"
#include "RealArchives.h"

#include "flows/SiblingVolumes.h"

#include "core/platform/DeploymentSettings.h"

#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

using namespace varnix;
using namespace varnix::test;

namespace {

const QString Password = QStringLiteral("sibling-pw");

QStringList Names(const QString& folder)
{
    QStringList names = QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    names.sort();
    return names;
}

} // namespace

class TestSiblingVolumes : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void onlyTheArchivesOwnVolumesGo();
    void anArchiveAloneInItsFolder();
    void nothingGoesWithoutAUsableMark();

private:
    // Runs one deletion to its end; false when it did not end in time.
    bool runDeletion(const QString& archive, const QString& mark, QStringList* deleted = nullptr);

    MessageRecorder* m_boxes = nullptr;
};

void TestSiblingVolumes::initTestCase()
{
    const QString missing = RealEngineMissing();
    if (!missing.isEmpty())
        QSKIP(qPrintable(missing));
    m_boxes = new MessageRecorder;
    DeploymentSettings::setCurrent(DeploymentSettings());
}

void TestSiblingVolumes::init()
{
    m_boxes->clear();
}

bool TestSiblingVolumes::runDeletion(const QString& archive, const QString& mark, QStringList* deleted)
{
    auto* deletion = new SiblingDeletion(archive, mark, Password);
    QSignalSpy spy(deletion, &SiblingDeletion::finished);
    deletion->start();
    if (!spy.wait(60000))
        return false;
    if (deleted)
        *deleted = spy.first().first().toStringList();
    // The deletion frees itself once it has finished.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    return true;
}

void TestSiblingVolumes::onlyTheArchivesOwnVolumesGo()
{
    QTemporaryDir work;
    const QString sources = work.filePath(QStringLiteral("sources"));
    QVERIFY(WriteNoise(sources + QStringLiteral("/big.bin"), 220 * 1024));
    QVERIFY(WriteText(sources + QStringLiteral("/other.txt"), "another archive's content"));
    const QString folder = work.filePath(QStringLiteral("archives"));
    QVERIFY(QDir().mkpath(folder));

    // Archive a in four volumes of 64 KiB, archive b with a mark of its own, in the same folder.
    const QString archive = folder + QStringLiteral("/a.vnx");
    const QString mark = MakeArchive(archive, {sources + QStringLiteral("/big.bin")}, Password, 0, 64 * 1024);
    QVERIFY2(!mark.isEmpty(), qPrintable(m_boxes->texts().join(QLatin1Char('\n'))));
    const QString other
        = MakeArchive(folder + QStringLiteral("/b.vnx"), {sources + QStringLiteral("/other.txt")}, Password);
    QVERIFY(!other.isEmpty());
    QVERIFY(other != mark);
    // Every file of the folder but b's is a volume of a: a.vnx, a.002.vnx, ...
    QStringList volumes = Names(folder);
    volumes.removeOne(QStringLiteral("b.vnx"));
    QVERIFY2(volumes.size() >= 3, qPrintable(volumes.join(QLatin1Char(' '))));
    QVERIFY(volumes.contains(QStringLiteral("a.002.vnx")) && volumes.contains(QStringLiteral("a.003.vnx")));

    // Files that must stay: a volume copied to names without the suffix, a folder named like a volume, a link to a
    // volume, a file that is no archive, another file.
    QVERIFY(QFile::copy(folder + QStringLiteral("/a.002.vnx"), folder + QStringLiteral("/a002vnx")));
    QVERIFY(QFile::copy(folder + QStringLiteral("/a.002.vnx"), folder + QStringLiteral("/a.002.vnxold")));
    QVERIFY(QDir().mkpath(folder + QStringLiteral("/c.vnx")));
    QVERIFY(QFile::link(folder + QStringLiteral("/a.003.vnx"), folder + QStringLiteral("/link.vnx")));
    QVERIFY(WriteText(folder + QStringLiteral("/notes.vnx"), "not an archive at all"));
    QVERIFY(WriteText(folder + QStringLiteral("/readme.txt"), "text"));
    m_boxes->clear();

    QStringList deleted;
    QVERIFY(runDeletion(archive, mark, &deleted));
    deleted.sort();
    QStringList expectedDeleted;
    for (const QString& volume : volumes)
        expectedDeleted.append(QFileInfo(folder + QLatin1Char('/') + volume).absoluteFilePath());
    QCOMPARE(deleted, expectedDeleted);
    QCOMPARE(Names(folder),
             (QStringList {QStringLiteral("a.002.vnxold"), QStringLiteral("a002vnx"), QStringLiteral("b.vnx"),
                           QStringLiteral("c.vnx"), QStringLiteral("link.vnx"), QStringLiteral("notes.vnx"),
                           QStringLiteral("readme.txt")}));
    // The file that is no archive got the rule reader's box; nothing else did.
    QVERIFY(m_boxes->waitForBoxes(1));
    QCOMPARE(m_boxes->count(), 1);
    QVERIFY2(m_boxes->texts().first().contains(QStringLiteral("错误编号")), qPrintable(m_boxes->texts().first()));
}

void TestSiblingVolumes::anArchiveAloneInItsFolder()
{
    QTemporaryDir work;
    QVERIFY(WriteText(work.filePath(QStringLiteral("in/one.txt")), "one"));
    const QString archive = work.filePath(QStringLiteral("out/alone.vnx"));
    QVERIFY(QDir().mkpath(work.filePath(QStringLiteral("out"))));
    const QString mark = MakeArchive(archive, {work.filePath(QStringLiteral("in/one.txt"))}, Password);
    QVERIFY(!mark.isEmpty());
    QVERIFY(runDeletion(archive, mark));
    QVERIFY(!QFile::exists(archive));
    QCOMPARE(m_boxes->count(), 0);
}

void TestSiblingVolumes::nothingGoesWithoutAUsableMark()
{
    QTemporaryDir work;
    QVERIFY(WriteText(work.filePath(QStringLiteral("in/one.txt")), "one"));
    const QString archive = work.filePath(QStringLiteral("kept.vnx"));
    QVERIFY(!MakeArchive(archive, {work.filePath(QStringLiteral("in/one.txt"))}, Password).isEmpty());
    for (const QString& mark : {QString(), QString(64, QLatin1Char('0'))}) {
        QVERIFY(runDeletion(archive, mark));
        QVERIFY(QFile::exists(archive));
    }
    QCOMPARE(m_boxes->count(), 0);
}

QTEST_MAIN(TestSiblingVolumes)
#include "tst_sibling_volumes.moc"
