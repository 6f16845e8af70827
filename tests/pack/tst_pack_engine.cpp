// The pack road with the real engine: which sources the deletion after a pack removes and which it never touches,
// and what the person sees when the input goes bad under the pack (a vanishing source, too little room, a write the
// system refuses). Everything runs as any user, root included: no permission tricks.
#include "PackRig.h"
#include "PostedEvents.h"

#include "core/engine/ArchiveOperation.h"
#include "core/platform/FreeSpace.h"
#include "dialogs/CompressUI.h"
#include "fileviews/FileSelectBar.h"
#include "fileviews/TreeWidgetUI.h"
#include "flows/PackRoad.h"
#include "mainwindow/Widget.h"
#include "widgets/BottomDate.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QLineEdit>
#include <QProcess>
#include <QProgressBar>
#include <QRandomGenerator>
#include <QTest>

#include <csignal>
#include <sys/resource.h>
#include <sys/stat.h>

using namespace varnix;
using namespace varnix::test;

namespace {

// A file of random bytes, which no compressor makes smaller.
QString WriteRandom(TempFolders& folders, const QString& relative, int bytes)
{
    QByteArray data(bytes, Qt::Uninitialized);
    QRandomGenerator generator(quint32(bytes) ^ quint32(qHash(relative)));
    generator.fillRange(reinterpret_cast<quint32*>(data.data()), bytes / 4);
    return folders.writeFile(relative, data);
}

// Selects the paths in the main tree, opens the dialog, sets the delete box and packs into `archive`.
void PackThroughTheDialog(PackRig& rig, const QStringList& paths, const QString& archive, bool deleteBox)
{
    QList<QTreeWidgetItem*> rows;
    for (const QString& path : paths)
        rows << rig.addRow(path);
    rig.select(rows, QFileInfo(archive).path());
    rig.openDialog();
    rig.window->packRoad()->dialog()->getcombobox(CompressCombo)->setEditText(archive);
    rig.window->packRoad()->dialog()->getCheckBox(Compressck1)->setChecked(deleteBox);
    rig.confirm();
}

// The outcome of a pack under a file-size limit, run in a child process of this test program.
int FileSizeLimitChild()
{
    PackRig rig(WidgetFixture::Engine::Real);
    if (!rig.ready)
        return 3;
    const QString source = WriteRandom(rig.fx.folders, "big/data.bin", 4 << 20);
    const QString archive = rig.fx.folders.path("out/limited.vnx");
    QDir().mkpath(QFileInfo(archive).path());
    // Writes past 1 MiB fail with EFBIG instead of ending the process.
    std::signal(SIGXFSZ, SIG_IGN);
    const rlimit limit {1 << 20, 1 << 20};
    if (setrlimit(RLIMIT_FSIZE, &limit) != 0)
        return 2;
    PackThroughTheDialog(rig, {QFileInfo(source).path()}, archive, true);
    const bool ended = rig.waitIdle(60000);
    RunPostedEvents(3);
    QJsonObject report {{"ended", ended},
                        {"boxes", QJsonArray::fromStringList(rig.fx.boxes.texts())},
                        {"archive", QFileInfo::exists(archive)},
                        {"source", QFileInfo::exists(source)},
                        {"records", rig.records().size()}};
    QFile out;
    out.open(stdout, QIODevice::WriteOnly);
    out.write(QJsonDocument(report).toJson(QJsonDocument::Compact));
    return 0;
}

} // namespace

class TestPackEngine : public QObject
{
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void deletionAfterThePack_data();
    void deletionAfterThePack();
    void rootAndEmptyRowsAreNeverSources();
    void deleteBoxIsTakenAtTheStart_data();
    void deleteBoxIsTakenAtTheStart();
    void vanishingSource();
    void tooLittleRoom();
    void writeRefusedBySystem();

private:
    std::unique_ptr<PackRig> m_rig;
};

void TestPackEngine::init()
{
    m_rig = std::make_unique<PackRig>(WidgetFixture::Engine::Real);
    QVERIFY(m_rig->ready);
}

void TestPackEngine::cleanup()
{
    QVERIFY(m_rig->waitIdle());
    m_rig.reset();
    FreeSpace::setInstance(nullptr);
}

void TestPackEngine::deletionAfterThePack_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<bool>("deleteBox");
    QTest::addColumn<bool>("packed");
    QTest::addColumn<QStringList>("gone"); // relative to the fixture root
    QTest::addColumn<QStringList>("kept");
    QTest::newRow("success deletes") << "plain" << true << true << QStringList {"src/a.txt", "src/dir"}
                                     << QStringList {"src", "out/p.vnx"};
    QTest::newRow("box unticked") << "plain" << false << true << QStringList {}
                                  << QStringList {"src/a.txt", "src/dir/b.txt", "out/p.vnx"};
    QTest::newRow("engine error") << "fifo" << true << false << QStringList {}
                                  << QStringList {"src/a.txt", "src/dir/b.txt", "src/pipe"};
    QTest::newRow("archive inside a source folder")
        << "inside" << true << true << QStringList {"src/a.txt"} << QStringList {"src/dir/b.txt", "src/dir/p.vnx"};
    QTest::newRow("a link inside a source folder")
        << "link" << true << true << QStringList {"src/dir"} << QStringList {"target/t.txt", "out/p.vnx"};
}

void TestPackEngine::deletionAfterThePack()
{
    QFETCH(QString, kind);
    QFETCH(bool, deleteBox);
    QFETCH(bool, packed);
    QFETCH(QStringList, gone);
    QFETCH(QStringList, kept);
    TempFolders& folders = m_rig->fx.folders;
    const QString file = folders.writeFile("src/a.txt", "alpha");
    const QString dir = QFileInfo(folders.writeFile("src/dir/b.txt", "beta")).path();
    QStringList sources {file, dir};
    QString archive = folders.path("out/p.vnx");
    QDir().mkpath(folders.path("out"));
    if (kind == "fifo") {
        QVERIFY(mkfifo(folders.path("src/pipe").toLocal8Bit().constData(), 0600) == 0);
        sources << folders.path("src/pipe");
    } else if (kind == "inside") {
        archive = folders.path("src/dir/p.vnx");
    } else if (kind == "link") {
        folders.writeFile("target/t.txt", "t");
        QVERIFY(QFile::link(folders.path("target"), folders.path("src/dir/link")));
        sources = QStringList {dir};
    }
    PackThroughTheDialog(*m_rig, sources, archive, deleteBox);
    QVERIFY(m_rig->waitIdle());
    QTRY_VERIFY_WITH_TIMEOUT(!packed || m_rig->records().size() == 1, 30000);
    QVERIFY(RunPostedEvents(3)); // what was posted meanwhile has run
    QCOMPARE(QFileInfo::exists(archive), packed);
    for (const QString& path : gone)
        QVERIFY2(!QFileInfo::exists(folders.path(path)) && !QFileInfo(folders.path(path)).isSymLink(),
                 qPrintable(path));
    for (const QString& path : kept)
        QVERIFY2(QFileInfo::exists(folders.path(path)), qPrintable(path));
    if (kind == "link")
        QVERIFY(!QFileInfo(folders.path("src/dir/link")).isSymLink());
    if (packed) {
        QCOMPARE(m_rig->fx.boxes.count(), 0);
        // The tree shows the archive's folder.
        QTRY_COMPARE_WITH_TIMEOUT(m_rig->window->pathBar()->getLineEdit(FileSelectBar::EditFileSelect)->text(),
                                  QFileInfo(archive).path(), 30000);
    } else {
        QVERIFY(m_rig->fx.boxes.waitForBoxes(1));
        QVERIFY2(m_rig->fx.boxes.texts().first().contains("错误编号:10"),
                 qPrintable(m_rig->fx.boxes.texts().join('|')));
        QCOMPARE(m_rig->records().size(), 0);
    }
}

void TestPackEngine::rootAndEmptyRowsAreNeverSources()
{
    TempFolders& folders = m_rig->fx.folders;
    const QString file = folders.writeFile("src/a.txt", "alpha");
    QTreeWidgetItem* empty = m_rig->addRow(QString());
    QTreeWidgetItem* root = m_rig->addRow(QDir::rootPath());
    QTreeWidgetItem* fileRow = m_rig->addRow(file);
    m_rig->select({m_rig->parentRow(), empty, root, fileRow}, folders.path("src"));
    m_rig->openDialog();
    QCOMPARE(m_rig->proposedName(), folders.path("src/a.vnx"));
    m_rig->window->packRoad()->dialog()->getCheckBox(Compressck1)->setChecked(true);
    m_rig->confirm();
    QVERIFY(m_rig->waitIdle());
    QCOMPARE(m_rig->window->packRoad()->lastSources(), QVector<QString> {file});
    QTRY_VERIFY_WITH_TIMEOUT(!QFileInfo::exists(file), 30000);
    QVERIFY(QFileInfo::exists(folders.path("src/a.vnx")));
    QVERIFY(QDir(QDir::rootPath()).exists());
}

void TestPackEngine::deleteBoxIsTakenAtTheStart_data()
{
    QTest::addColumn<bool>("atStart");
    QTest::newRow("ticked at the start, unticked while packing") << true;
    QTest::newRow("unticked at the start, ticked while packing") << false;
}

void TestPackEngine::deleteBoxIsTakenAtTheStart()
{
    QFETCH(bool, atStart);
    TempFolders& folders = m_rig->fx.folders;
    const QString source = WriteRandom(folders, "src/a.bin", 64 << 10);
    QDir().mkpath(folders.path("out"));
    PackThroughTheDialog(*m_rig, {source}, folders.path("out/p.vnx"), atStart);
    QVERIFY(ArchiveOperationRunning());
    m_rig->window->packRoad()->dialog()->getCheckBox(Compressck1)->setChecked(!atStart);
    QVERIFY(m_rig->waitIdle());
    QTRY_COMPARE_WITH_TIMEOUT(m_rig->records().size(), 1, 30000);
    QVERIFY(RunPostedEvents(3)); // what was posted meanwhile has run
    QCOMPARE(QFileInfo::exists(source), !atStart);
    QVERIFY(QFileInfo::exists(folders.path("out/p.vnx")));
}

void TestPackEngine::vanishingSource()
{
    // The files have to go while the engine is still reading them. It reads fast, and on a busy machine the progress
    // that shows it has started can reach the window late; a pack that got through before its sources went proves
    // nothing, so the case is run again with twice the data, up to three times.
    TempFolders& folders = m_rig->fx.folders;
    QDir().mkpath(folders.path("out"));
    const QString archive = folders.path("out/p.vnx");
    QProgressBar* bar = m_rig->window->bottomDate()->getProgressBar(0);
    const int recordsBefore = m_rig->records().size();
    for (int attempt = 1, size = 2 << 20;; ++attempt, size *= 2) {
        for (int index = 0; index < 128; ++index)
            WriteRandom(folders, QString("src/many/f%1.bin").arg(index, 3, 10, QChar('0')), size);
        m_rig->fx.boxes.clear();
        PackThroughTheDialog(*m_rig, {folders.path("src/many")}, archive, true);
        // Once the engine has started counting, the files it has not read yet go away.
        QTRY_VERIFY_WITH_TIMEOUT((bar->value() > 0 && bar->value() < 100) || !ArchiveOperationRunning(), 30000);
        QVERIFY(QDir(folders.path("src/many")).removeRecursively());
        QVERIFY(m_rig->waitIdle(60000));
        QVERIFY(RunPostedEvents(3)); // what was posted meanwhile has run
        if (QFileInfo::exists(archive)) {
            // The engine had read everything before the files went.
            QVERIFY2(attempt < 3, "every pack got through before its sources could vanish");
            QTRY_COMPARE_WITH_TIMEOUT(m_rig->records().size(), recordsBefore + attempt, 30000);
            QVERIFY(QFile::remove(archive));
            continue;
        }
        QVERIFY(m_rig->fx.boxes.waitForBoxes(1));
        QVERIFY2(m_rig->fx.boxes.texts().first().contains("错误编号:10"),
                 qPrintable(m_rig->fx.boxes.texts().join('|')));
        QCOMPARE(QDir(folders.path("out")).entryList(QDir::Files | QDir::Hidden), QStringList {});
        QVERIFY(RunPostedEvents(3));
        // The failed pack sent no record; each pack that got through sent its own.
        QCOMPARE(m_rig->records().size(), recordsBefore + attempt - 1);
        return;
    }
}

void TestPackEngine::tooLittleRoom()
{
    TempFolders& folders = m_rig->fx.folders;
    FixedFreeSpace full(5242879);
    FreeSpace::setInstance(&full);
    m_rig->window->packRoad()->setFreeSpaceCheckDelayMs(0);
    const QString source = WriteRandom(folders, "src/a.bin", 1 << 20);
    QDir().mkpath(folders.path("out"));
    PackThroughTheDialog(*m_rig, {source}, folders.path("out/p.vnx"), true);
    QVERIFY(m_rig->waitIdle());
    QVERIFY(m_rig->fx.boxes.waitForBoxes(1));
    const QString box = m_rig->fx.boxes.texts().first();
    QVERIFY2(box.contains("错误编号:16") && box.contains("磁盘空间不足"), qPrintable(box));
    QVERIFY(RunPostedEvents(3)); // what was posted meanwhile has run
    QVERIFY(QFileInfo::exists(source));
    QVERIFY(!QFileInfo::exists(folders.path("out/p.vnx")));
    QCOMPARE(m_rig->records().size(), 0);
    FreeSpace::setInstance(nullptr);
}

void TestPackEngine::writeRefusedBySystem()
{
    QProcess child;
    child.setProcessChannelMode(QProcess::SeparateChannels);
    child.start(QCoreApplication::applicationFilePath(), {"--file-size-limit-child"});
    QVERIFY(child.waitForFinished(120000));
    QCOMPARE(child.exitCode(), 0);
    const QByteArray output = child.readAllStandardOutput();
    const QJsonObject report = QJsonDocument::fromJson(output.mid(output.lastIndexOf('{'))).object();
    QVERIFY2(!report.isEmpty(), child.readAllStandardError().right(2000).constData());
    QVERIFY(report["ended"].toBool());
    const QStringList boxes = report["boxes"].toVariant().toStringList();
    QCOMPARE(boxes.size(), 1);
    QVERIFY2(boxes.first().contains("错误编号:11"), qPrintable(boxes.first()));
    QVERIFY(!report["archive"].toBool());
    QVERIFY(report["source"].toBool());
    QCOMPARE(report["records"].toInt(), 0);
}

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    if (argc == 2 && QByteArray(argv[1]) == "--file-size-limit-child")
        return FileSizeLimitChild();
    TestPackEngine test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}

#include "tst_pack_engine.moc"
