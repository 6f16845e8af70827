// The progress poller and the free-space watcher: percentages from live counters, the end at 100, a failing
// receiver, the record's lifetime beside a fast engine, and the low-space stop that really stops the engine.
#include "WorkerHarness.h"
#include "core/platform/Logging.h"

#include "FakeEngineControl.h"
#include "MessageRecorder.h"
#include "TempFolders.h"

#include "core/engine/ArchiveWorkers.h"
#include "core/engine/FreeSpaceWatcher.h"
#include "core/engine/Progress.h"
#include "core/platform/FreeSpace.h"

#include <QJsonArray>
#include <QMutex>
#include <QStorageInfo>
#include <QTest>

#include <stdexcept>

using namespace varnix;
using namespace varnix::test;

// addColumn and QFETCH carry a FreeSpaceReading inside a QVariant, which needs this declaration.
// It has to stand at global scope and before the first use as a column type.
Q_DECLARE_METATYPE(varnix::FreeSpaceReading)

namespace {

// A free-space seam that answers with a scripted reading.
class ReadingFreeSpace : public FreeSpace
{
public:
    explicit ReadingFreeSpace(FreeSpaceReading reading)
        : m_reading(std::move(reading))
    {
    }
    // Answers from the same reading as measure(), so code that asks either way sees one consistent
    // state whatever path it passes.
    qint64 freeBytes(const QString&) const override { return m_reading.available; }
    FreeSpaceReading measure(const QString&) const override { return m_reading; }

private:
    FreeSpaceReading m_reading;
};

// The debug lines written on this thread while it lives.
class DebugLines
{
public:
    // A Qt message handler is a plain function pointer without a context argument, so the
    // collected lines and the previous handler are static. Two objects alive at once would share
    // them, so keep one at a time. Clearing first drops the lines of the preceding data row.
    DebugLines()
    {
        s_lines.clear();
        s_previous = qInstallMessageHandler(&DebugLines::handle);
    }
    ~DebugLines() { qInstallMessageHandler(s_previous); }
    QStringList lines() const { return s_lines; }

private:
    // Appends without a lock, while the handler is installed for the whole process. The code being
    // observed must therefore log from one thread.
    static void handle(QtMsgType type, const QMessageLogContext&, const QString& message)
    {
        if (type == QtDebugMsg)
            s_lines.append(message);
    }
    static inline QStringList s_lines;
    static inline QtMessageHandler s_previous = nullptr;
};

// The total is stored before the done count, and that order matters. Going from (0, 0) to (1000,
// 500), a poll between the two stores meets (1000, 0), a harmless 0 percent. The other order could
// show (0, 500), and done bytes without a total make the poller finish at 100 at once.
void setCounters(const EngineRecordPtr& record, quint64 total, quint64 done)
{
    __atomic_store_n(&record->vars()->totalBytes, total, __ATOMIC_RELEASE);
    __atomic_store_n(&record->vars()->cumulativeBytes, done, __ATOMIC_RELEASE);
}

// Builds an unpack record without running any engine, so the test is the only writer of its
// counters.
EngineRecordPtr makeRecord()
{
    RecordContent content;
    content.archivePath = QStringLiteral("/tmp/a.vnx");
    content.paths = {QStringLiteral("/tmp/out")};
    content.ids = {0};
    return BuildEngineRecord(EngineOperation::Unpack, content).record;
}

// A poller on a thread of its own, as the main window starts one; values and failures go to `log`.
class Poller
{
public:
    // Takes the record by value: a caller that passes its own pointer keeps its share and must
    // reset it if the poller is to be the last holder.
    Poller(EngineRecordPtr record, std::function<void(int)> onValue = {})
    {
        thread = new QThread;
        auto* progress = new Progress;
        progress->moveToThread(thread);
        // The connection hands the record over and keeps no copy, so only the poller holds it from then on.
        auto handOver = std::make_shared<EngineRecordPtr>(std::move(record));
        // The started signal is emitted on the new thread, so the direct connection runs Start
        // there. Both lambdas share one pointer through handOver, and moving out of it leaves the
        // connection with an empty one. A record captured directly would live as long as the
        // connection.
        QObject::connect(
            thread, &QThread::started, progress, [progress, handOver]() { progress->Start(std::move(*handOver)); },
            Qt::DirectConnection);
        // Without a context object the lambda runs directly on the polling thread. This is why
        // add() locks, and why an exception from onValue travels back through the emit into the
        // poller. The value is listed before onValue gets the chance to throw.
        QObject::connect(progress, &Progress::sendProgressValue, [this, onValue](int value) {
            add(value);
            if (onValue)
                onValue(value);
        });
        QObject::connect(progress, &Progress::Threadyichang, [this]() { failures.fetch_add(1); });
        // The poller belongs to the ending thread, which carries out its deferred deletion before
        // wait() returns. The QThread object belongs to the thread that owns it, so its own
        // deletion waits for the event flush in stop().
        QObject::connect(thread, &QThread::finished, progress, &QObject::deleteLater);
        QObject::connect(thread, &QThread::finished, thread, &QObject::deleteLater);
        thread->start();
    }
    ~Poller() { stop(); }
    // Call it on the thread that owns the QThread object, as sendPostedEvents only serves the
    // calling thread. The pointer is cleared because that flush deletes the object, which also
    // makes a second call, such as the destructor's after an explicit stop, do nothing. Waiting
    // first ensures that no signal lambda still uses this object when its members go.
    void stop()
    {
        if (!thread)
            return;
        thread->quit();
        thread->wait();
        thread = nullptr;
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    void add(int value)
    {
        QMutexLocker lock(&mutex);
        list.append(value);
    }
    // Returns a copy made under the lock, so a test can walk the list while the polling thread
    // goes on appending.
    QList<int> values() const
    {
        QMutexLocker lock(&mutex);
        return list;
    }

    QThread* thread = nullptr;
    std::atomic<int> failures {0};

private:
    mutable QMutex mutex;
    QList<int> list;
};

} // namespace

class TestProgressWatcher : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();

    void pollerFollowsTheCounters();
    void pollerFinishesAtOnceWithoutTotal();
    void failingReceiverIsReported();
    void pollerKeepsTheRecordUntilItEnds();
    void pollerBesideManyFastEngineCalls();
    void progressOfAnEngineCall();

    void lowSpaceStopsTheEngine_data();
    void lowSpaceStopsTheEngine();
    void realMeasurementOfAFolderNotYetMade();
    void checkWritesWhatItFound_data();
    void checkWritesWhatItFound();

private:
    FakeEngine* m_fake = nullptr;
    MessageRecorder* m_boxes = nullptr;
};

void TestProgressWatcher::initTestCase()
{
    m_fake = new FakeEngine;
    m_boxes = new MessageRecorder;
}

// Runs before each test function and each data row. Without it, a script with gates or waits would
// carry over into the next test, and the exact call and box counts would include earlier runs.
void TestProgressWatcher::init()
{
    FakeEngine::use();
    m_fake->setScript(QJsonObject());
    m_fake->clearCalls();
    m_boxes->clear();
}

void TestProgressWatcher::pollerFollowsTheCounters()
{
    const EngineRecordPtr record = makeRecord();
    Poller poller(record);
    QTest::qWait(3 * Progress::IntervalMs); // (0, 0): nothing counted yet, nothing sent
    QVERIFY(poller.values().isEmpty());

    setCounters(record, 1000, 500);
    QTRY_VERIFY_WITH_TIMEOUT(poller.values().contains(50), 30000);
    // 999 of 1000 is 99.9 percent and must come out as 99: rounding up would announce the end too
    // early.
    setCounters(record, 1000, 999);
    QTRY_VERIFY_WITH_TIMEOUT(poller.values().contains(99), 30000);
    // Counters beyond 32 bits: 2 * 2^40 of 3 * 2^40 is 66.67 percent, rounded down to 66.
    // Arithmetic in 32 bits would lose these values.
    const quint64 big = quint64(1) << 40;
    setCounters(record, big * 3, big * 2);
    QTRY_VERIFY_WITH_TIMEOUT(poller.values().contains(66), 30000);
    setCounters(record, big * 3, big * 3);
    QTRY_COMPARE_WITH_TIMEOUT(poller.values().last(), 100, 30000);

    // Silence after 100, whatever the counters do next.
    const int count = poller.values().size();
    // These counters would read as 50 percent, so a poller still at work would add a value and
    // change the count.
    setCounters(record, 2000, 1000);
    QTest::qWait(3 * Progress::IntervalMs);
    QCOMPARE(poller.values().size(), count);
    QCOMPARE(poller.values().count(100), 1);
    // Only the range is checked, not the order. Between the two stores of setCounters a poll may
    // meet the old 999 with the new total of 3 * 2^40, which works out to 0 after 99.
    for (int v : poller.values())
        QVERIFY(v >= 0 && v <= 100);
}

void TestProgressWatcher::pollerFinishesAtOnceWithoutTotal()
{
    const EngineRecordPtr record = makeRecord();
    // Set before the poller starts, so its first reading already has done bytes but no total.
    // Unlike (0, 0), which sends nothing, this counts as finished and gives a single 100.
    setCounters(record, 0, 5);
    Poller poller(record);
    QTRY_COMPARE_WITH_TIMEOUT(poller.values(), QList<int> {100}, 30000);
    QTest::qWait(2 * Progress::IntervalMs);
    QCOMPARE(poller.values(), QList<int> {100});
}

void TestProgressWatcher::failingReceiverIsReported()
{
    const EngineRecordPtr record = makeRecord();
    setCounters(record, 1000, 10);
    // The exception's text must arrive unchanged as the text of the warning box, while the
    // failures counter follows the poller's own signal.
    Poller poller(record, [](int) { throw std::runtime_error("进度接收失败"); });
    QTRY_VERIFY_WITH_TIMEOUT(poller.failures.load() >= 1, 30000);
    QVERIFY(m_boxes->waitForBoxes(1));
    QCOMPARE(m_boxes->boxes().first().title, QStringLiteral("Warning"));
    QCOMPARE(m_boxes->texts().first(), QStringLiteral("进度接收失败"));
    // The poll does not stop itself: it goes on failing until its thread is ended.
    QTRY_VERIFY_WITH_TIMEOUT(poller.failures.load() >= 2, 30000);
    poller.stop();
}

void TestProgressWatcher::pollerKeepsTheRecordUntilItEnds()
{
    EngineRecordPtr record = makeRecord();
    std::weak_ptr<EngineRecord> watch = record;
    setCounters(record, 1000, 1);
    Poller poller(record);
    record.reset(); // the worker lets go after its last signal
    // A first value proves that Start has run and the hand-over is complete. 1 of 1000 is 0.1
    // percent, so the value awaited here is 0, which is sent like any other.
    QTRY_VERIFY_WITH_TIMEOUT(!poller.values().isEmpty(), 30000);
    QVERIFY(!watch.expired());
    poller.stop();
    // The weak pointer expires only if the poller was destroyed with its thread and neither the
    // connection nor handOver kept a share of the record.
    QVERIFY(watch.expired());
}

void TestProgressWatcher::pollerBesideManyFastEngineCalls()
{
    // The poller starts on the worker's thread at the announcement and is ended later, after the worker has
    // released its hold on the record; under the sanitizers a poll of a released record would fail the test.
    m_fake->setScript({{"steps", QJsonArray {QJsonArray {100, 0}, QJsonArray {100, 60}, QJsonArray {100, 100}}}});
    for (int run = 0; run < 25; ++run) {
        std::unique_ptr<Poller> poller;
        QMutex mutex;
        auto* worker = new DeCompress;
        const bool finished = RunWorker(
            worker, &DeCompress::DecompressSuccess,
            [](DeCompress* w) { w->Run(QStringLiteral("/tmp/a.vnx"), QStringLiteral("/tmp/o"), QString(), {0}); },
            [&](DeCompress* w) {
                // The lambda runs on the worker's thread, so the mutex guards the hand-over of
                // poller to the test's thread.
                QObject::connect(w, &DeCompress::SendDeCompressVars, [&](EngineRecordPtr record) {
                    QMutexLocker lock(&mutex);
                    poller = std::make_unique<Poller>(record);
                    // The QThread object was created on the worker's thread, which ends soon. It
                    // is moved to the main thread so that stop(), called there, can flush its
                    // deferred deletion. Qt allows this move only from the thread the object
                    // currently lives in, hence here and not after RunWorker.
                    poller->thread->moveToThread(QCoreApplication::instance()->thread());
                });
            });
        QVERIFY(finished);
        QMutexLocker lock(&mutex);
        QVERIFY(poller);
        // Runs 0, 5, 10, 15 and 20 wait longer than one interval, so a poll falls after the
        // worker's end. The other twenty stop the poller straight away, which tries the opposite
        // timing.
        if (run % 5 == 0)
            QTest::qWait(Progress::IntervalMs + 20); // let some pollers read after the worker has ended
        poller.reset();
    }
    QCOMPARE(m_fake->calls().size(), 25);
}

void TestProgressWatcher::progressOfAnEngineCall()
{
    // Each counted step is held until the poller has reported it, so none is missed however slow the machine.
    m_fake->setScript(
        {{"steps",
          QJsonArray {QJsonArray {0, 0}, QJsonArray {4000, 1000}, QJsonArray {4000, 3000}, QJsonArray {4000, 4000}}},
         {"stepGate", m_fake->gate()}});
    // Gates 0 and 3 are opened in advance because no reported value opens them: (0, 0) sends
    // nothing, and the callback does not react to 100. With gate 0 closed the engine would wait
    // for ever.
    m_fake->openGate(0);
    m_fake->openGate(3);
    FakeEngine* fake = m_fake;
    std::unique_ptr<Poller> poller;
    auto* worker = new DeCompress;
    QVERIFY(RunWorker(
        worker, &DeCompress::DecompressSuccess,
        [](DeCompress* w) { w->Run(QStringLiteral("/tmp/a.vnx"), QStringLiteral("/tmp/o"), QString(), {0}); },
        [&](DeCompress* w) {
            QObject::connect(w, &DeCompress::SendDeCompressVars, [&](EngineRecordPtr record) {
                // Called on the polling thread. 1000 of 4000 is 25 and releases step 1; 3000 of
                // 4000 is 75 and releases step 2.
                poller = std::make_unique<Poller>(record, [fake](int value) {
                    if (value == 25)
                        fake->openGate(1);
                    else if (value == 75)
                        fake->openGate(2);
                });
                poller->thread->moveToThread(QCoreApplication::instance()->thread());
            });
        },
        60000));
    QVERIFY(poller);
    // The last step is not held, so the worker may finish before the poller has read it, and 100
    // has to be waited for. The check for an empty list protects last().
    QTRY_VERIFY_WITH_TIMEOUT(!poller->values().isEmpty() && poller->values().last() == 100, 30000);
    const QList<int> seen = poller->values();
    QVERIFY2(seen.contains(25) && seen.contains(75), qPrintable(QString::number(seen.size())));
    for (int i = 1; i < seen.size(); ++i)
        QVERIFY(seen[i] >= seen[i - 1]);
    QCOMPARE(seen.count(100), 1);
}

void TestProgressWatcher::lowSpaceStopsTheEngine_data()
{
    // The limit is 5 * 1024 * 1024 = 5,242,880 bytes. Exactly that much is still enough, and one
    // byte less stops the engine.
    QTest::addColumn<qint64>("freeBytes");
    QTest::addColumn<bool>("stops");
    QTest::newRow("5,242,879 free: stop") << qint64(5242879) << true;
    QTest::newRow("5,242,880 free: go on") << qint64(5242880) << false;
}

void TestProgressWatcher::lowSpaceStopsTheEngine()
{
    QFETCH(qint64, freeBytes);
    QFETCH(bool, stops);
    FixedFreeSpace space(freeBytes);
    FreeSpace::setInstance(&space);
    // The engine waits for the cancel byte for a while, then succeeds.
    m_fake->setScript({{"waitForCancelMs", stops ? 60000 : 400}});

    std::atomic<int> requests {0};
    QThread* watcherThread = nullptr;
    auto* worker = new Compress;
    auto* watcher = new getDiskSize;
    watcher->setDelayMs(50);
    // This shared handle is the way the stop reaches the engine. The test merely counts
    // requestWork and does not connect it to the worker.
    watcher->setStopHandle(worker->stopHandle());
    SignalLog log;
    const bool finished = RunWorker(
        worker, &Compress::CompressSuccess,
        [&](Compress* w) {
            // As the pack flow does: the watcher's thread starts first, then the pack runs.
            watcherThread->start();
            w->Run(QStringLiteral("/tmp/目标.vnx"), 0, 0, QString(), QString(), {QStringLiteral("/tmp/src")});
        },
        [&](Compress* w) {
            // Sets watcherThread, which the run callback above starts, so this preparation has to
            // come first.
            watcherThread = PrepareWorkerThread(watcher, &getDiskSize::requestWork,
                                                [](getDiskSize* g) { g->Run(QStringLiteral("/tmp/目标.vnx")); });
            QObject::connect(watcher, &getDiskSize::requestWork, [&]() { requests.fetch_add(1); });
            QObject::connect(w, &Compress::sendyichang, [&]() { log.add(QStringLiteral("sendyichang")); });
            QObject::connect(w, &Compress::EndCompress, [&]() { log.add(QStringLiteral("EndCompress")); });
        });
    QVERIFY(finished);
    QCOMPARE(requests.load(), stops ? 1 : 0);
    const QList<QJsonObject> calls = m_fake->calls();
    QCOMPARE(calls.size(), 1);
    // Read from the engine's side: it saw the cancel itself, so the stop was more than a signal
    // between the workers.
    QCOMPARE(calls[0]["cancelAtEnd"].toBool(), stops);
    // Exactly one outcome may be signalled: a stopped pack reports the failure and must not report
    // its end as well.
    QCOMPARE(log.names(), stops ? QStringList {"sendyichang"} : QStringList {"EndCompress"});
    if (!stops) {
        watcherThread->quit(); // the main window ends the idle watcher with the operation
    }
    QTRY_VERIFY_WITH_TIMEOUT(m_boxes->count() == (stops ? 1 : 0), 30000);
    if (stops) // the engine's cancel number, and why it came
        QCOMPARE(
            m_boxes->texts(),
            QStringList {QStringLiteral("压缩失败,请检查文件资源是否完整！错误编号:16\n磁盘空间不足，操作已停止")});
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    // The installed pointer refers to the local space object, so the default measurement is put
    // back before that object goes out of scope.
    FreeSpace::setInstance(nullptr);
}

void TestProgressWatcher::realMeasurementOfAFolderNotYetMade()
{
    TempFolders folders;
    const QString target = folders.path(QStringLiteral("不存在/更深/输出"));
    QVERIFY(!QFileInfo::exists(target));
    QVERIFY(FreeSpace::instance().freeBytes(target) > 0);
    // The nearest existing folder is measured, on the volume that holds it.
    const FreeSpaceReading reading = FreeSpace::instance().measure(target);
    QCOMPARE(reading.status, FreeSpaceReading::Measured);
    // Three levels of the target are missing, so the search upwards has to end at the temporary
    // folder itself.
    QCOMPARE(reading.folder, QFileInfo(folders.path(QString())).absoluteFilePath());
    QCOMPARE(reading.volume, QStorageInfo(reading.folder).rootPath());
    QVERIFY(reading.available > 0 && reading.total >= reading.available);
    QCOMPARE(FreeSpace::instance().measure(QString()).status, FreeSpaceReading::NoFolder);

    std::atomic<int> requests {0};
    auto* watcher = new getDiskSize;
    watcher->setDelayMs(20);
    QThread* thread
        = PrepareWorkerThread(watcher, &getDiskSize::requestWork, [target](getDiskSize* g) { g->Run(target); });
    QObject::connect(watcher, &getDiskSize::requestWork, [&]() { requests.fetch_add(1); });
    thread->start();
    // Far longer than the 20 ms delay, so the check has been made before the requests are counted.
    QTest::qWait(300);
    // A machine with less than 5 MiB free in its temporary folder would rightly ask for the stop.
    QCOMPARE(requests.load(), FreeSpaceTooLow(FreeSpace::instance().freeBytes(target)) ? 1 : 0);
    thread->quit();
    thread->wait();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

void TestProgressWatcher::checkWritesWhatItFound_data()
{
    QTest::addColumn<FreeSpaceReading>("reading");
    QTest::addColumn<QStringList>("lines");
    QTest::addColumn<bool>("stops");

    FreeSpaceReading plenty;
    plenty.status = FreeSpaceReading::Measured;
    plenty.folder = QStringLiteral("/srv/out");
    plenty.volume = QStringLiteral("/srv");
    plenty.available = 1073741824;
    // 2^31, one more than a signed 32-bit integer can hold, so a narrowed byte count would show up
    // in the expected line.
    plenty.total = 2147483648;
    FreeSpaceReading low = plenty;
    low.available = 5242879;
    // Left at its defaults. Like the unreadable volume, it is expected to count as 0 bytes free,
    // so a failed measurement asks for the stop instead of letting the operation go on.
    FreeSpaceReading noFolder;
    FreeSpaceReading noStorage;
    noStorage.status = FreeSpaceReading::NoStorage;
    noStorage.folder = QStringLiteral("/proc/x");

    QTest::newRow("room enough") << plenty
                                 << QStringList {"顶层路径： /srv", "顶层剩余空间： 1073741824 字节",
                                                 "顶层总空间： 2147483648 字节", "size: 1073741824"}
                                 << false;
    QTest::newRow("too little") << low
                                << QStringList {"顶层路径： /srv", "顶层剩余空间： 5242879 字节",
                                                "顶层总空间： 2147483648 字节", "size: 5242879", "请求停止任务"}
                                << true;
    QTest::newRow("no folder along the path")
        << noFolder << QStringList {"指定路径不存在", "size: 0", "请求停止任务"} << true;
    QTest::newRow("volume cannot be read")
        << noStorage << QStringList {"无法获取顶层路径的空间信息", "size: 0", "请求停止任务"} << true;
}

void TestProgressWatcher::checkWritesWhatItFound()
{
    QFETCH(FreeSpaceReading, reading);
    QFETCH(QStringList, lines);
    QFETCH(bool, stops);

    ReadingFreeSpace space(reading);
    FreeSpace::setInstance(&space);
    auto stop = std::make_shared<OperationStop>();
    getDiskSize watcher; // checked on this thread, so its lines are caught here
    watcher.setDelayMs(0);
    watcher.setStopHandle(stop);
    int requests = 0;
    connect(&watcher, &getDiskSize::requestWork, this, [&requests]() { ++requests; });
    {
        // The watcher's readings are debug lines of the engine's area.
        varnix::EnableVerboseLogging();
        DebugLines debug;
        watcher.Run(QStringLiteral("/srv/out/a.vnx"));
        // Waits for the line that closes each case, the stop request or otherwise the size, so the
        // comparison does not meet a half-written list. The waiting also runs the event loop,
        // which a delayed check on this same thread needs.
        QTRY_VERIFY_WITH_TIMEOUT(!debug.lines().isEmpty() && debug.lines().last().startsWith(stops ? "请求" : "size"),
                                 30000);
        QTest::qWait(50); // a second check would write more
        QCOMPARE(debug.lines(), lines);
    }
    QCOMPARE(requests, stops ? 1 : 0);
    // Asks the handle as well as the signal: the reason must be set to low space when stopping and
    // stay untouched otherwise.
    QCOMPARE(stop->reason(), stops ? StopReason::LowSpace : StopReason::None);
    FreeSpace::setInstance(nullptr);
}

// Creates a QCoreApplication, enough for the event loops and timers used here, so the tests need
// no display. The moc include below is required because the Q_OBJECT class is defined in a source
// file.
QTEST_GUILESS_MAIN(TestProgressWatcher)
#include "tst_progress_watcher.moc"
