// The one way the flows start an archive operation, against the fake engine: one end per operation with its error
// number and results, progress on the GUI thread and never after the end, the low-space stop that says the disk is
// full, the stop of a program that ends, a closed window that is never called back, and the busy count that
// counts archive operations only.
#include "FakeEngineControl.h"
#include "MessageRecorder.h"
#include "PostedEvents.h"

#include "core/engine/ArchiveOperation.h"
#include "core/engine/EngineCalls.h"
#include "core/platform/FreeSpace.h"

#include <QDeadlineTimer>
#include <QJsonArray>
#include <QMutex>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>

#include <functional>
#include <memory>
#include <optional>

using namespace varnix;
using namespace varnix::test;

// Each test scripts the fake engine and the free-space answer, starts an operation through
// StartArchiveOperation, and judges it by what the callbacks left in a shared record and by the
// message boxes. Control goes back and forth: progress values arriving on the test's thread open
// gates that let the fake engine go on, so no result depends on how fast a thread runs.
// RunningArchiveOperations falling to 0 marks the end of an operation, and posted events are then
// run so that a late callback would still show up. The free-space answer, the engine script and
// the call registry are process-wide, so init and cleanup put the engine side back around each
// row.
Q_DECLARE_METATYPE(varnix::ArchiveRequest)

namespace {

// Scripted into the fake engine as its mark and expected back unchanged as the third result of a
// successful pack or unpack.
const QString kMark = QStringLiteral("00112233445566778899AABBCCDDEEFF0F1E2D3C4B5A69788796A5B4C3D2E1F0");

// A free-space answer fixed by the test, with the paths it was asked about.
class ScriptedFreeSpace : public FreeSpace
{
public:
    // Installs itself as the process-wide answer for as long as it lives. The destructor sets the
    // instance to null instead of restoring an earlier one, so two of these must not overlap.
    // Tests declare it before they start an operation.
    explicit ScriptedFreeSpace(qint64 bytes)
        : m_bytes(bytes)
    {
        FreeSpace::setInstance(this);
    }
    ~ScriptedFreeSpace() override { FreeSpace::setInstance(nullptr); }
    // Const in the interface, yet it notes the path, hence the mutable members. The lock lets the
    // test poll asked() while an operation is asking.
    qint64 freeBytes(const QString& path) const override
    {
        QMutexLocker lock(&m_mutex);
        m_asked.append(path);
        return m_bytes;
    }
    QStringList asked() const
    {
        QMutexLocker lock(&m_mutex);
        return m_asked;
    }

private:
    qint64 m_bytes;
    mutable QMutex m_mutex;
    mutable QStringList m_asked;
};

// What the callbacks heard, in order. The callbacks run on the GUI thread (the test's); each notes where it ran.
struct Heard
{
    QStringList events; // "progress", "progressFailed", "finished"
    QList<int> values;
    std::optional<ArchiveOutcome> outcome;
    bool offTheGuiThread = false;
    int runningDuringFinished = -1;
};

// Must be called on the test's thread, since the current thread is taken as the one to compare
// with. The lambdas share ownership of the record, so a callback that comes after the test has
// returned still writes to live memory.
ArchiveCallbacks recordInto(const std::shared_ptr<Heard>& heard)
{
    QThread* gui = QThread::currentThread();
    ArchiveCallbacks callbacks;
    callbacks.progress = [heard, gui](int value) {
        // Uses |= so that one call on a wrong thread stays noted whatever the later calls do.
        heard->offTheGuiThread |= QThread::currentThread() != gui;
        heard->events << QStringLiteral("progress");
        heard->values << value;
    };
    callbacks.progressFailed = [heard, gui]() {
        heard->offTheGuiThread |= QThread::currentThread() != gui;
        heard->events << QStringLiteral("progressFailed");
    };
    callbacks.finished = [heard, gui](const ArchiveOutcome& outcome) {
        heard->offTheGuiThread |= QThread::currentThread() != gui;
        heard->events << QStringLiteral("finished");
        heard->outcome = outcome;
        // Read inside the callback, because the count may drop as soon as it returns.
        heard->runningDuringFinished = RunningArchiveOperations();
    };
    return callbacks;
}

} // namespace

// Qt Test runs initTestCase once, and init and cleanup around each data row. The rows therefore
// share one fake engine, one box recorder and one temporary folder, and start from an empty script
// and empty records.
class TestArchiveOperation : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void eachOperationEndsOnce_data();
    void eachOperationEndsOnce();
    void lowSpaceStopSaysTheDiskIsFull_data();
    void lowSpaceStopSaysTheDiskIsFull();
    void programEndStopsTheOperationAndTheEndStillComes();
    void closedWindowIsNeverCalledBack();
    void runningCountsArchiveOperationsOnly();

private:
    // Starts the request bound to `context` and waits until it is no longer running; `onValue` hears each progress
    // value after the record.
    std::shared_ptr<Heard> runToEnd(const ArchiveRequest& request, QObject* context,
                                    const std::function<void(int)>& onValue = {});

    FakeEngine* m_fake = nullptr;
    MessageRecorder* m_boxes = nullptr;
    // Supplies unique paths for the requests; the tests themselves create none of the files they
    // name.
    QTemporaryDir m_dir;
};

void TestArchiveOperation::initTestCase()
{
    m_fake = new FakeEngine;
    m_boxes = new MessageRecorder;
}

void TestArchiveOperation::init()
{
    // Called without a path to undo a row that had switched to the missing library.
    FakeEngine::use();
    m_fake->setScript(QJsonObject());
    m_fake->clearCalls();
    m_boxes->clear();
}

void TestArchiveOperation::cleanup()
{
    // A failed check leaves its test early, possibly with an operation still running. It is waited
    // for here, so that the registry is not reset under it and the next row starts from a count of
    // 0.
    QTRY_COMPARE_WITH_TIMEOUT(RunningArchiveOperations(), 0, 30000);
    EngineCalls::instance().resetForTests();
}

// Returns null when the start was refused or the posted events did not run. After a timeout it
// still returns the record, so the caller has to check the running count itself.
std::shared_ptr<Heard> TestArchiveOperation::runToEnd(const ArchiveRequest& request, QObject* context,
                                                      const std::function<void(int)>& onValue)
{
    auto heard = std::make_shared<Heard>();
    ArchiveCallbacks callbacks = recordInto(heard);
    if (onValue) {
        // The recorder is copied out before progress is replaced, as the new lambda calls it.
        // Recording comes first, so a value is in the record before onValue lets the engine move
        // on.
        const auto record = callbacks.progress;
        callbacks.progress = [record, onValue](int value) {
            record(value);
            onValue(value);
        };
    }
    if (!StartArchiveOperation(request, context, callbacks))
        return nullptr;
    QDeadlineTimer deadline(60000);
    while (RunningArchiveOperations() > 0 && !deadline.hasExpired())
        QTest::qWait(10);
    // A late value or a second end would have been posted by now: what was posted has run.
    if (!RunPostedEvents(3))
        return nullptr;
    return heard;
}

void TestArchiveOperation::eachOperationEndsOnce_data()
{
    QTest::addColumn<ArchiveRequest>("request");
    QTest::addColumn<QString>("library"); // "missing" or empty
    // Differs from the next column where the operation ends without an engine answer. With a
    // missing library the script says 0, yet the end carries ErrEngineMissing.
    QTest::addColumn<int>("engineError"); // scripted for the operation's export
    QTest::addColumn<int>("error");
    QTest::addColumn<bool>("progress");
    QTest::addColumn<QStringList>("results"); // file name, size, mark
    QTest::addColumn<QString>("box");

    const QString archive = m_dir.filePath(QStringLiteral("包.vnx"));
    const QString out = m_dir.filePath(QStringLiteral("输出"));
    const QVector<QString> inputs {m_dir.filePath(QStringLiteral("源.txt"))};
    const ArchiveRequest pack
        = ArchiveRequest::pack(archive, 1001, 786432000, QStringLiteral("pw123456"), QStringLiteral("user"), inputs);
    const ArchiveRequest unpack = ArchiveRequest::unpack(archive, out, QStringLiteral("pw123456"), {0});
    const ArchiveRequest insert = ArchiveRequest::insert(archive, inputs, 4, QStringLiteral("pw123456"));
    const ArchiveRequest remove = ArchiveRequest::remove(archive, {3, 5}, QStringLiteral("pw123456"));
    const ArchiveRequest rename
        = ArchiveRequest::rename(archive, QStringLiteral("pw123456"), 4, QStringLiteral("新名.txt"));
    const QStringList none;

    QTest::newRow("pack") << pack << QString() << 0 << 0 << true
                          << QStringList {QStringLiteral("包.vnx"), QStringLiteral("12345"), kMark} << QString();
    // Progress is expected although the operation fails: the counters move before the engine
    // answers with its error.
    QTest::newRow("pack, wrong password")
        << pack << QString() << 3 << 3 << true << none << "压缩失败,请检查文件资源是否完整！错误编号:3\n密码错误";
    QTest::newRow("pack, no engine") << pack << QStringLiteral("missing") << 0 << int(ErrEngineMissing) << false << none
                                     << "压缩失败，请检查dll文件是否存在！";
    QTest::newRow("unpack") << unpack << QString() << 0 << 0 << true
                            << QStringList {QStringLiteral("包.vnx"), QString(), kMark} << QString();
    QTest::newRow("unpack, damaged archive") << unpack << QString() << 5 << 5 << true << none
                                             << "解压失败,请检查压缩包资源是否完整！错误编号:5\n压缩包头或目录已损坏";
    QTest::newRow("insert") << insert << QString() << 0 << 0 << true << none << QString();
    QTest::newRow("insert, name taken") << insert << QString() << 7 << 7 << true << none
                                        << "错误编号:7,存在同名文件或其他问题！错误编号:7\n已存在同名文件";
    // Refused with an error number but without a box, unlike the empty selection below, which
    // shows one.
    QTest::newRow("insert of the drag-out placeholder")
        << ArchiveRequest::insert(archive, {m_dir.filePath(QStringLiteral("tempfile_0.ys"))}, 0, QString()) << QString()
        << 0 << int(ErrPlaceholderRefused) << false << none << QString();
    QTest::newRow("delete") << remove << QString() << 0 << 0 << true << none << QString();
    QTest::newRow("delete, nothing selected")
        << ArchiveRequest::remove(archive, {}, QString()) << QString() << 0 << int(ErrNothingSelected) << false << none
        << "文件删除失败,请检查压缩包资源是否完整！错误编号:103\n未选择任何条目";
    QTest::newRow("rename: no progress") << rename << QString() << 0 << 0 << false << none << QString();
    QTest::newRow("rename, no engine") << rename << QStringLiteral("missing") << 0 << int(ErrEngineMissing) << false
                                       << none << "文件重命名失败,请检查dll文件是否存在！";
}

void TestArchiveOperation::eachOperationEndsOnce()
{
    QFETCH(ArchiveRequest, request);
    QFETCH(QString, library);
    QFETCH(int, engineError);
    QFETCH(int, error);
    QFETCH(bool, progress);
    QFETCH(QStringList, results);
    QFETCH(QString, box);

    // 1 << 40 bytes is far above the low-space limit, so no row here is stopped for space. The
    // cast comes before the shift because a 32-bit int cannot be shifted by 40.
    ScriptedFreeSpace space(qint64(1) << 40);
    request.freeSpaceCheckDelayMs = 20;
    if (library == QLatin1String("missing"))
        FakeEngine::use(FakeEngine::missingLibraryPath());
    // Counters that the poller sees, whatever the engine answers: with progress, each of the first two steps is held
    // until its value has arrived; without, nothing holds them.
    m_fake->setScript(
        {{"steps", QJsonArray {QJsonArray {4000, 1000}, QJsonArray {4000, 3000}, QJsonArray {4000, 4000}}},
         {"stepGate", m_fake->gate()},
         {"mark", kMark},
         {"archiveBytes", 12345},
         {"errors", QJsonObject {{EngineExportName(request.operation), engineError}}}});
    // The last step is never held, since no check waits for 100. Rows without progress open the
    // other two gates as well, because no value would arrive to open them.
    m_fake->openGate(2);
    if (!progress) {
        m_fake->openGate(0);
        m_fake->openGate(1);
    }
    FakeEngine* fake = m_fake;
    QObject window;
    // Value 25 releases the first step and 75 the second; other values, such as a repeated one or
    // 100, open nothing new.
    const std::shared_ptr<Heard> heard = runToEnd(request, &window, [fake](int value) {
        if (value == 25)
            fake->openGate(0);
        else if (value == 75)
            fake->openGate(1);
    });
    QVERIFY(heard);
    // Tells a real end from a timeout in runToEnd.
    QCOMPARE(RunningArchiveOperations(), 0);
    QVERIFY(!heard->offTheGuiThread);
    QCOMPARE(heard->events.count(QStringLiteral("finished")), 1);
    // Together with the count of 1 this rules out both a second end and a progress value after the
    // end.
    QCOMPARE(heard->events.last(), QStringLiteral("finished"));
    QCOMPARE(heard->runningDuringFinished, 1); // still counted while its end is handled

    const ArchiveOutcome outcome = *heard->outcome;
    QCOMPARE(outcome.operation, request.operation);
    QCOMPARE(outcome.error, error);
    QCOMPARE(outcome.succeeded(), error == 0);
    QVERIFY(!outcome.lowSpaceStop);
    QVERIFY(!outcome.progressFailed);
    QCOMPARE(outcome.sentence().isEmpty(), error == 0);
    if (error != 0)
        QCOMPARE(outcome.sentence(), EngineErrorSentence(error));
    // An empty results column stands for three empty fields, not for an empty list.
    const QStringList noResults {QString(), QString(), QString()};
    QCOMPARE((QStringList {outcome.fileName, outcome.fileSize, outcome.fileId}),
             results.isEmpty() ? noResults : results);

    // Checked both ways: a row without progress must not have heard a single value.
    QCOMPARE(!heard->values.isEmpty(), progress);
    for (int i = 0; i < heard->values.size(); ++i) {
        QVERIFY(heard->values[i] >= 0 && heard->values[i] <= 100);
        // Equal neighbours are allowed, as the same counters may be polled more than once.
        if (i > 0)
            QVERIFY(heard->values[i] >= heard->values[i - 1]);
    }
    if (progress) // the poller's values of the scripted counters
        QVERIFY2(heard->values.contains(25) && heard->values.contains(75),
                 qPrintable(QString::number(heard->values.size())));
    // Waits only when a box is due. The comparison of the whole list then also catches an extra
    // box, or one on a row that should show none.
    if (!box.isEmpty())
        QVERIFY(m_boxes->waitForBoxes(1));
    QCOMPARE(m_boxes->texts(), box.isEmpty() ? QStringList() : QStringList {box});
}

void TestArchiveOperation::lowSpaceStopSaysTheDiskIsFull_data()
{
    QTest::addColumn<ArchiveRequest>("request");
    // The path whose free space must be asked about: the archive itself for a pack, the output
    // folder for an unpack.
    QTest::addColumn<QString>("watched");
    QTest::addColumn<qint64>("freeBytes");
    QTest::addColumn<bool>("stops");

    const QString archive = m_dir.filePath(QStringLiteral("满.vnx"));
    const QString out = m_dir.filePath(QStringLiteral("解到这里"));
    const ArchiveRequest pack
        = ArchiveRequest::pack(archive, 0, 0, QStringLiteral("pw123456"), QString(), {m_dir.filePath("源")});
    const ArchiveRequest unpack = ArchiveRequest::unpack(archive, out, QStringLiteral("pw123456"), {0});
    // The limit is 5 * 1024 * 1024 = 5,242,880 bytes and is itself enough: one byte less stops the
    // operation, exactly the limit does not.
    QTest::newRow("pack, 5,242,879 bytes free") << pack << archive << qint64(5242879) << true;
    QTest::newRow("pack, 5,242,880 bytes free") << pack << archive << qint64(5242880) << false;
    // A free space of -1 counts as too little, so the operation stops.
    QTest::newRow("unpack, nothing measurable") << unpack << out << qint64(-1) << true;
    QTest::newRow("unpack, room enough") << unpack << out << (qint64(1) << 30) << false;
}

void TestArchiveOperation::lowSpaceStopSaysTheDiskIsFull()
{
    QFETCH(ArchiveRequest, request);
    QFETCH(QString, watched);
    QFETCH(qint64, freeBytes);
    QFETCH(bool, stops);

    ScriptedFreeSpace space(freeBytes);
    request.freeSpaceCheckDelayMs = 20;
    // The engine runs until it is stopped, or, with room enough, until the free space has been looked at.
    if (stops)
        m_fake->setScript({{"waitForCancelMs", 60000}});
    else
        m_fake->setScript({{"waitForFile", m_fake->gate()}});
    QObject window;
    auto heard = std::make_shared<Heard>();
    QVERIFY(StartArchiveOperation(request, &window, recordInto(heard)));
    // The gate opens only after the question was asked; otherwise the engine could finish first
    // and the check would never be exercised. In the stopping rows the script names no gate, so
    // opening it changes nothing.
    QTRY_VERIFY_WITH_TIMEOUT(!space.asked().isEmpty(), 30000);
    m_fake->openGate();
    QTRY_COMPARE_WITH_TIMEOUT(RunningArchiveOperations(), 0, 60000);
    QVERIFY(RunPostedEvents(3));
    QVERIFY(heard->outcome);
    // One entry, so the space was asked about once, and for the right path.
    QCOMPARE(space.asked(), QStringList {watched});
    QCOMPARE(heard->outcome->lowSpaceStop, stops);
    // To the engine a low-space stop is an ordinary cancel, so the error number is the same;
    // lowSpaceStop is what changes the sentence.
    QCOMPARE(heard->outcome->error, stops ? int(EngineCancelled) : 0);
    if (stops) {
        QCOMPARE(heard->outcome->sentence(), QStringLiteral("磁盘空间不足，操作已停止"));
        QCOMPARE(heard->outcome->sentence(SentenceLanguage::English),
                 QStringLiteral("The disk is full: the operation was stopped"));
        QVERIFY(m_boxes->waitForBoxes(1));
        // Only the ending is compared, because the opening words depend on the operation.
        QVERIFY(m_boxes->texts().first().endsWith(QStringLiteral("错误编号:16\n磁盘空间不足，操作已停止")));
    } else {
        QCOMPARE(m_boxes->count(), 0);
    }
}

void TestArchiveOperation::programEndStopsTheOperationAndTheEndStillComes()
{
    ScriptedFreeSpace space(qint64(1) << 40);
    m_fake->setScript({{"waitForCancelMs", 15000}});
    auto heard = std::make_shared<Heard>();
    QObject window;
    ArchiveRequest request = ArchiveRequest::remove(m_dir.filePath(QStringLiteral("a.vnx")), {2}, QString());
    QVERIFY(StartArchiveOperation(request, &window, recordInto(heard)));
    // Waits until the call is really in the engine, so that cancelAll has something to cancel.
    QTRY_COMPARE_WITH_TIMEOUT(EngineCalls::instance().inFlight(), 1, 30000);
    EngineCalls::instance().cancelAll();
    QTRY_COMPARE_WITH_TIMEOUT(RunningArchiveOperations(), 0, 30000);
    // No posted events need running first: the operation is counted until finished has returned,
    // so at 0 the outcome is already there.
    QVERIFY(heard->outcome);
    QCOMPARE(heard->outcome->error, int(EngineCancelled));
    QVERIFY(!heard->outcome->lowSpaceStop);
    // The same error number as a low-space stop, but with the plain sentence, since lowSpaceStop
    // is false.
    QCOMPARE(heard->outcome->sentence(), QStringLiteral("操作已取消"));
}

void TestArchiveOperation::closedWindowIsNeverCalledBack()
{
    ScriptedFreeSpace space(qint64(1) << 40);
    // The engine is held after its counters moved, until the window has gone.
    m_fake->setScript({{"steps", QJsonArray {QJsonArray {100, 10}, QJsonArray {100, 50}, QJsonArray {100, 100}}},
                       {"stepDelayMs", 100},
                       {"waitForFile", m_fake->gate()}});
    auto heard = std::make_shared<Heard>();
    // On the heap so that the test can destroy it in the middle of the operation.
    auto* window = new QObject;
    ArchiveRequest request = ArchiveRequest::unpack(m_dir.filePath(QStringLiteral("a.vnx")),
                                                    m_dir.filePath(QStringLiteral("o")), QString(), {0});
    request.freeSpaceCheckDelayMs = 20;
    QVERIFY(StartArchiveOperation(request, window, recordInto(heard)));
    // At least one value must arrive first; otherwise silence after the delete would prove
    // nothing.
    QTRY_VERIFY_WITH_TIMEOUT(!heard->values.isEmpty(), 30000);
    delete window; // closed while the engine still works
    // No events run between the delete and this copy, so it holds exactly what was heard while the
    // window lived.
    const QStringList heardBefore = heard->events;
    // Destroying the window cuts the callbacks but does not stop the engine's work.
    QVERIFY(ArchiveOperationRunning());
    m_fake->openGate();
    QTRY_COMPARE_WITH_TIMEOUT(RunningArchiveOperations(), 0, 30000);
    // Gives a wrongly posted progress or end the chance to run before the record is compared.
    QVERIFY(RunPostedEvents(3));
    QCOMPARE(heard->events, heardBefore);
    QVERIFY(!heard->outcome);
    QCOMPARE(m_fake->calls(QStringLiteral("Varnix_Unpack")).size(), 1);
}

void TestArchiveOperation::runningCountsArchiveOperationsOnly()
{
    ScriptedFreeSpace space(qint64(1) << 40);
    // A hash or cipher in flight calls the engine too; it does not make an archive operation run.
    {
        // Counts as a call in flight until the end of this block, so the inFlight of 1 further
        // down belongs to the rename alone.
        EngineCallScope hash;
        QCOMPARE(EngineCalls::instance().inFlight(), 1);
        QVERIFY(!ArchiveOperationRunning());
    }
    // Neither do the catalog and rule readings, which this helper does not start.
    ArchiveRequest browse;
    browse.operation = EngineOperation::Browse;
    // Refused at once: it returns false and leaves the running count alone.
    QVERIFY(!StartArchiveOperation(browse, nullptr, {}));
    QCOMPARE(RunningArchiveOperations(), 0);

    // An archive operation counts from its start, before its thread runs, until its end has been handled, even
    // without a caller to tell.
    m_fake->setScript({{"waitForFile", m_fake->gate()}});
    // A null context and empty callbacks are accepted; the operation still runs and is counted.
    QVERIFY(StartArchiveOperation(
        ArchiveRequest::rename(m_dir.filePath(QStringLiteral("a.vnx")), QString(), 1, QStringLiteral("b")), nullptr,
        {}));
    // Checked before any events are processed, so the count must rise within StartArchiveOperation
    // itself. The in-flight count follows once the engine is called, hence the wait on the next
    // line.
    QCOMPARE(RunningArchiveOperations(), 1);
    QTRY_COMPARE_WITH_TIMEOUT(EngineCalls::instance().inFlight(), 1, 30000);
    QVERIFY(ArchiveOperationRunning());
    m_fake->openGate();
    QTRY_COMPARE_WITH_TIMEOUT(RunningArchiveOperations(), 0, 30000);
    QCOMPARE(m_fake->calls(QStringLiteral("Varnix_Rename")).size(), 1);
}

// Runs on a QCoreApplication without widgets, so the GUI thread in these tests is simply the main
// thread.
QTEST_GUILESS_MAIN(TestArchiveOperation)
#include "tst_archive_operation.moc"
