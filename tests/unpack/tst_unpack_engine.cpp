// The unpack road with the real engine behind the main window (the service is the canned one): damaged archives,
// wrong passwords, a full disk and a write that fails reach the person as the engine's number with its sentence and
// are never recorded or followed by a deletion; the "decompress" start mode unpacks, records, deletes the archive's
// volumes and ends with code 0, and ends after the box of a refusal or a failure.
#include "RealArchives.h"
#include "UnpackRig.h"

#include "app/Startup.h"
#include "core/engine/ArchiveOperation.h"
#include "core/engine/EngineErrors.h"
#include "core/net/Session.h"
#include "core/platform/FreeSpace.h"
#include "dialogs/DeCompressUI.h"
#include "flows/UnpackRoad.h"
#include "mainwindow/Widget.h"
#include "widgets/BottomDate.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>

using namespace varnix;
using namespace varnix::test;

namespace {

const QString Password = QStringLiteral("unpack-pw1");

// Notes what had happened when the program asked to end.
class ExitWitness : public RecordingProcessControl
{
public:
    // Runs before the base class handles the exit. The tests wait on exitCode, so whatever this
    // callback stores is ready by the time they see the code change.
    std::function<void()> atExit;
    void exitProcess(int code) override
    {
        if (atExit)
            atExit();
        RecordingProcessControl::exitProcess(code);
    }
};

// Changes one bit of one byte in place and leaves the file's length alone. Returns false when the
// file cannot be opened or the offset has no byte to read.
bool FlipByte(const QString& path, qint64 offset)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadWrite) || !file.seek(offset))
        return false;
    char byte = 0;
    // The read moves the position on by one, so it is set back; otherwise the write would hit the
    // following byte.
    if (file.read(&byte, 1) != 1 || !file.seek(offset))
        return false;
    byte ^= 0x40;
    return file.write(&byte, 1) == 1;
}

// Sorted names of files and folders, hidden ones included. A folder that does not exist gives an
// empty list, so an empty result covers both "nothing written" and "never created".
QStringList Names(const QString& folder)
{
    QStringList names = QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
    names.sort();
    return names;
}

} // namespace

// Each test function or data row gets a new window and temporary folder from init(), packs its own
// archive with the real engine, then unpacks it through the dialog or the command line. The exit
// witness is shared by all of them and reset each time.
class TestUnpackEngine : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();
    void failuresAreNeverSuccesses_data();
    void failuresAreNeverSuccesses();
    void decompressModeUnpacksRecordsDeletesAndEnds();
    void decompressModeEndsAfterItsBox_data();
    void decompressModeEndsAfterItsBox();

private:
    QString sources(const QString& name);

    ExitWitness m_exit;
    // Set only by the low-space cases. FreeSpace holds a plain pointer to it, so it has to live
    // until cleanup() has withdrawn that pointer.
    std::unique_ptr<FixedFreeSpace> m_space;
    std::unique_ptr<UnpackRig> m_rig;
    std::unique_ptr<QTemporaryDir> m_dir;
};

void TestUnpackEngine::initTestCase()
{
    const QString missing = RealEngineMissing();
    // A skip in initTestCase() skips every test of the class, so a machine without the engine
    // reports no failures.
    if (!missing.isEmpty())
        QSKIP(qPrintable(missing));
}

void TestUnpackEngine::init()
{
    m_rig = std::make_unique<UnpackRig>(WidgetFixture::Engine::Real);
    QVERIFY(m_rig->ready);
    ProcessControl::setInstance(&m_exit);
    // The tests wait for exit code 0, so the value starts at -1; a 0 left from the previous row
    // would end the wait at once.
    m_exit.exitCode = -1;
    m_exit.atExit = nullptr;
    // Drops boxes from the start-up, because the tests compare the boxes they get with exact lists
    // or counts.
    m_rig->fx.boxes.clear();
    m_dir = std::make_unique<QTemporaryDir>();
}

void TestUnpackEngine::cleanup()
{
    // The rig is missing when initialisation did not get that far. Otherwise running work must end
    // before the window and the folder it uses are taken away.
    if (m_rig)
        QVERIFY(m_rig->waitIdle());
    m_rig.reset();
    // Withdraws the pointer before the object behind it is freed on the next line.
    FreeSpace::setInstance(nullptr);
    m_space.reset();
    m_dir.reset();
}

QString TestUnpackEngine::sources(const QString& name)
{
    return m_dir->filePath(QStringLiteral("sources/") + name);
}

void TestUnpackEngine::failuresAreNeverSuccesses_data()
{
    QTest::addColumn<QString>("damage");
    QTest::addColumn<int>("error");
    // Files expected in the target afterwards. An empty list means none for the volume and
    // password rows; the space and write rows are treated separately at the end of the test.
    QTest::addColumn<QStringList>("written");
    // Only the files outside the damaged chunk are expected: large.bin is lost, yet the result is
    // still error 6 and not a partial success.
    QTest::newRow("a flipped byte") << "flip" << 6 << QStringList {"small1.txt", "small2.txt"};
    QTest::newRow("a missing volume") << "volume" << 4 << QStringList {};
    QTest::newRow("a wrong password") << "password" << 3 << QStringList {};
    QTest::newRow("no room left") << "space" << 16 << QStringList {};
    QTest::newRow("a write that fails") << "write" << 11 << QStringList {};
}

void TestUnpackEngine::failuresAreNeverSuccesses()
{
    QFETCH(QString, damage);
    QFETCH(int, error);
    QFETCH(QStringList, written);

    const QString folder = m_dir->filePath(QStringLiteral("archives"));
    QVERIFY(QDir().mkpath(folder));
    const QString archive = folder + QStringLiteral("/a.vnx");
    QVector<QString> inputs;
    quint32 volumeSize = 0;
    if (damage == QLatin1String("flip")) {
        // The large file fills the first chunk, right after the slots; its end and the small ones share the next
        // (chunks hold 8 MiB).
        QVERIFY(WriteNoise(sources(QStringLiteral("large.bin")), 9 * 1024 * 1024));
        QVERIFY(WriteText(sources(QStringLiteral("small1.txt")), QByteArray(1000, 'a')));
        QVERIFY(WriteText(sources(QStringLiteral("small2.txt")), QByteArray(2000, 'b')));
        inputs = {sources(QStringLiteral("large.bin")), sources(QStringLiteral("small1.txt")),
                  sources(QStringLiteral("small2.txt"))};
    } else if (damage == QLatin1String("space")) {
        // Large enough that the engine is still at work when the check stops it.
        QVERIFY(WriteNoise(sources(QStringLiteral("big.bin")), 48 * 1024 * 1024));
        inputs = {sources(QStringLiteral("big.bin"))};
    } else {
        QVERIFY(WriteNoise(sources(QStringLiteral("data.bin")), 200 * 1024));
        inputs = {sources(QStringLiteral("data.bin"))};
        // 200 KiB of noise in 64 KiB volumes needs at least four files (200 / 64 is just over 3),
        // so a.002.vnx exists for the missing-volume row.
        volumeSize = 64 * 1024;
    }
    QVERIFY(!MakeArchive(archive, inputs, Password, 0, volumeSize).isEmpty());

    QString password = Password;
    QString target = m_dir->filePath(QStringLiteral("out"));
    StopReason reason = StopReason::None;
    if (damage == QLatin1String("flip")) {
        // Offset 100000 is far below 8 MiB (8388608), so the flip lands in the first chunk. The
        // small files sit in the second one with the last 1 MiB of large.bin and stay readable.
        QVERIFY(FlipByte(archive, 100000));
    } else if (damage == QLatin1String("volume")) {
        QVERIFY(QFile::remove(folder + QStringLiteral("/a.002.vnx")));
    } else if (damage == QLatin1String("password")) {
        password = QStringLiteral("wrong-pw1");
    } else if (damage == QLatin1String("space")) {
        // Reports 4096 bytes free, far less than the 48 MiB to unpack, and the delay of 0 replaces
        // the rig's 50 ms so that the check comes while the engine works.
        m_space = std::make_unique<FixedFreeSpace>(4096);
        FreeSpace::setInstance(m_space.get());
        m_rig->window->unpackRoad()->setFreeSpaceCheckDelayMs(0);
        reason = StopReason::LowSpace;
    } else if (damage == QLatin1String("write")) {
        // A file of the target's name does not stop the unpack at OK; the engine cannot write there.
        target = m_dir->filePath(QStringLiteral("taken.txt"));
        QVERIFY(WriteText(target, "mine"));
    }
    // Taken after the damage, so the volume removed above is not mistaken for one deleted by the
    // unpack.
    const QStringList before = Names(folder);

    m_rig->chooseArchive(archive);
    // The delete box is ticked on purpose: only then does an untouched archive folder prove that a
    // failure stops the deletion.
    m_rig->confirm(target, password, true);
    QVERIFY(!m_rig->window->unpackRoad()->dialog()->isVisible());
    QVERIFY(m_rig->fx.boxes.waitForBoxes(1, 60000));
    QVERIFY(m_rig->waitIdle(60000));

    // A wrong password is found by the rule read already, before anything is extracted.
    const EngineOperation operation
        = damage == QLatin1String("password") ? EngineOperation::GetRule : EngineOperation::Unpack;
    // Compares the whole list, so a second box would fail the test just as a wrong text would.
    QCOMPARE(m_rig->fx.boxes.texts(), QStringList {EngineFailureBoxText(operation, error, reason)});
    // Never a success: no record, nothing deleted, the bar back at 100.
    QVERIFY(m_rig->bodies(QStringLiteral("server/secretLog/add")).isEmpty());
    QCOMPARE(Names(folder), before);
    QCOMPARE(m_rig->window->bottomDate()->getProgressBar(0)->value(), 100);
    if (damage == QLatin1String("write")) {
        // The target was an existing file here, and its content must survive the failed unpack.
        QFile kept(target);
        QVERIFY(kept.open(QIODevice::ReadOnly));
        QCOMPARE(kept.readAll(), QByteArray("mine"));
    } else if (!written.isEmpty()) {
        // An exact match also proves that no partial large.bin is left behind.
        QCOMPARE(Names(target), written);
        QFile small(target + QStringLiteral("/small2.txt"));
        QVERIFY(small.open(QIODevice::ReadOnly));
        QCOMPARE(small.readAll(), QByteArray(2000, 'b'));
    } else if (damage != QLatin1String("space")) {
        QVERIFY(Names(target).isEmpty());
    }
}

void TestUnpackEngine::decompressModeUnpacksRecordsDeletesAndEnds()
{
    const QString folder = m_dir->filePath(QStringLiteral("archives"));
    // Many volumes: their checks take a while, so the record's answer comes before the deletion's end.
    QVERIFY(WriteNoise(sources(QStringLiteral("data.bin")), 1536 * 1024));
    QVERIFY(WriteText(sources(QStringLiteral("note.txt")), "another archive"));
    QVERIFY(QDir().mkpath(folder));
    const QString archive = folder + QStringLiteral("/a.vnx");
    const QString mark = MakeArchive(archive, {sources(QStringLiteral("data.bin"))}, Password, 0, 64 * 1024);
    QVERIFY(!mark.isEmpty());
    QVERIFY(
        !MakeArchive(folder + QStringLiteral("/other.vnx"), {sources(QStringLiteral("note.txt"))}, Password).isEmpty());
    // 1536 KiB in 64 KiB volumes makes at least 24 files, and other.vnx adds one, so 20 leaves
    // some margin.
    QVERIFY(Names(folder).size() >= 20);
    // The proposal's first choice is taken.
    QVERIFY(QDir().mkpath(folder + QStringLiteral("/a")));

    // Stays -1 if the exit callback never ran, which sets that case apart from an exit with no
    // record sent.
    int recordsAtExit = -1;
    QStringList folderAtExit;
    // Looks at the requests and the folder at the moment of exit, because a check made later could
    // not tell whether the program had waited for them. The callback refers to locals of this
    // function; init() clears it before the next test.
    m_exit.atExit = [&]() {
        recordsAtExit = m_rig->bodies(QStringLiteral("server/secretLog/add")).size();
        folderAtExit = Names(folder);
    };

    const StartupOutcome outcome = ApplyCommandLine(*m_rig->window, {archive, QStringLiteral("decompress")});
    QVERIFY(outcome.runLoop);
    QVERIFY(m_rig->window->unpackRoad()->dialog()->isVisible());
    QVERIFY(!m_rig->window->isVisible());
    // The proposal is the archive's name without its suffix; "a" exists already, so "a(1)" is
    // next.
    const QString target = folder + QStringLiteral("/a(1)");
    QCOMPARE(m_rig->target(), target);
    DeCompressUI* dialog = m_rig->window->unpackRoad()->dialog();
    dialog->getLineedit(DeCompressLineEdit)->setText(Password);
    dialog->getCheckBox(0)->setChecked(true);
    dialog->getPushButton(1)->click();

    QTRY_COMPARE_WITH_TIMEOUT(m_exit.exitCode, 0, 60000);
    // The run ended only after the record and the deletion: the volumes of a are gone, the other archive and the
    // folders stay, and what a held is in the proposed folder.
    QCOMPARE(recordsAtExit, 1);
    QCOMPARE(folderAtExit, (QStringList {QStringLiteral("a"), QStringLiteral("a(1)"), QStringLiteral("other.vnx")}));
    QCOMPARE(Names(target), QStringList {QStringLiteral("data.bin")});
    QCOMPARE(QFileInfo(target + QStringLiteral("/data.bin")).size(), 1536 * 1024);
    const QJsonObject record = m_rig->bodies(QStringLiteral("server/secretLog/add")).first();
    QCOMPARE(record.value("type").toString(), QStringLiteral("1"));
    QCOMPARE(record.value("fileId").toString(), mark);
    QCOMPARE(record.value("fileName").toString(), QStringLiteral("a.vnx"));
    // The size is sent as text in KiB and matches the unpacked data: 1536 * 1024 bytes give
    // "1536".
    QCOMPARE(record.value("fileSize").toString(), QStringLiteral("1536"));
    QCOMPARE(m_rig->fx.boxes.count(), 0);
}

void TestUnpackEngine::decompressModeEndsAfterItsBox_data()
{
    QTest::addColumn<QString>("how");
    QTest::addColumn<QString>("box");
    QTest::newRow("refused") << "refused"
                             << "您暂时没有此文件的解压权限！";
    QTest::newRow("offline") << "offline"
                             << "当前文件解压需要登录账号经服务器验证！";
    QTest::newRow("wrong password") << "password"
                                    << EngineFailureBoxText(EngineOperation::GetRule, 3, StopReason::None);
    QTest::newRow("stopped") << "stopped" << EngineFailureBoxText(EngineOperation::Unpack, 16, StopReason::LowSpace);
}

void TestUnpackEngine::decompressModeEndsAfterItsBox()
{
    QFETCH(QString, how);
    QFETCH(QString, box);
    // These two cases need an archive whose rule is not 0, so that the unpack depends on the
    // service's permission. The others use rule 0 and fail in the engine itself.
    const bool ruled = how == QLatin1String("refused") || how == QLatin1String("offline");
    const bool big = how == QLatin1String("stopped");
    QVERIFY(WriteNoise(sources(QStringLiteral("data.bin")), big ? 48 * 1024 * 1024 : 100 * 1024));
    const QString archive = m_dir->filePath(QStringLiteral("r.vnx"));
    QVERIFY(!MakeArchive(archive, {sources(QStringLiteral("data.bin"))}, Password, ruled ? 1001 : 0).isEmpty());
    // Queued before the unpack starts, so this refusal is waiting when the permission request
    // arrives.
    if (how == QLatin1String("refused"))
        m_rig->fx.service.enqueue(CannedReply::json(R"({"code":500,"msg":"设备不在允许范围内"})"));
    if (how == QLatin1String("offline"))
        m_rig->window->session()->setNetworkOnline(false);
    if (big) {
        m_space = std::make_unique<FixedFreeSpace>(4096);
        FreeSpace::setInstance(m_space.get());
        m_rig->window->unpackRoad()->setFreeSpaceCheckDelayMs(0);
    }
    int boxesAtExit = -1;
    m_exit.atExit = [&]() { boxesAtExit = m_rig->fx.boxes.count(); };

    ApplyCommandLine(*m_rig->window, {archive, QStringLiteral("decompress")});
    const QString target = m_rig->target();
    // Nothing named "r" exists beside r.vnx, so the proposal needs no number.
    QCOMPARE(target, m_dir->filePath(QStringLiteral("r")));
    DeCompressUI* dialog = m_rig->window->unpackRoad()->dialog();
    dialog->getLineedit(DeCompressLineEdit)
        ->setText(how == QLatin1String("password") ? QStringLiteral("wrong-pw1") : Password);
    dialog->getCheckBox(0)->setChecked(true);
    dialog->getPushButton(1)->click();

    // The exit code is 0 after a failure too; the box is what tells the person, not the code.
    QTRY_COMPARE_WITH_TIMEOUT(m_exit.exitCode, 0, 60000);
    // Proves both that the callback ran and that a box had been shown before the program asked to
    // end.
    QVERIFY(boxesAtExit >= 1);
    QVERIFY2(m_rig->fx.boxes.texts().contains(box), qPrintable(m_rig->fx.boxes.texts().join(QLatin1Char('\n'))));
    // The archive stays although the delete box was ticked, and no record was sent.
    QVERIFY(QFile::exists(archive));
    QVERIFY(m_rig->bodies(QStringLiteral("server/secretLog/add")).isEmpty());
    if (how != QLatin1String("stopped"))
        QVERIFY(Names(target).isEmpty());
}

QTEST_MAIN(TestUnpackEngine)
#include "tst_unpack_engine.moc"
