// The seven archive workers against the fake engine, loaded through the real loading path: the signals of every
// outcome in order, the exact boxes, and the bytes, sizes, ids and counts of the record the engine receives.
#include "WorkerHarness.h"

#include "FakeEngineControl.h"
#include "MessageRecorder.h"

#include "core/engine/ArchiveWorkers.h"
#include "core/engine/EngineCalls.h"
#include "core/platform/DeploymentSettings.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QMutex>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <functional>

using namespace varnix;
using namespace varnix::test;

namespace {

// Callers count UTF-8 bytes, not characters: 中 takes three, so 332 repeats come to 996 bytes. A
// count of zero or less gives an empty string.
QString repeat(const QString& unit, int times)
{
    QString s;
    for (int i = 0; i < times; ++i)
        s += unit;
    return s;
}

// Scripted as the engine's mark and compared as exact text in the end signals, so it must come
// through with its letter case and all 64 digits unchanged.
const QString kMark = QStringLiteral("00112233445566778899AABBCCDDEEFF0F1E2D3C4B5A69788796A5B4C3D2E1F0");

// Arguments of one run, with the hooks a test may need.
struct Args
{
    QString archive;
    // Mixes three-byte and one-byte characters so that a size counted in characters shows up: 4
    // characters, but 6 + 2 = 8 bytes of UTF-8, and 9 with the closing zero.
    QString password = QStringLiteral("密码pw");
    QVector<QString> paths;
    // Read only by DeCompress and DeleteVnx; the workers that act on a single entry take `id`
    // instead.
    QVector<int> ids = {3, 5, 9};
    quint32 id = 4;
    QString newName = QStringLiteral("新名字.txt");
    QString output;
    // This and the volume are passed on by Compress alone. The record test expects both to be 0
    // for the other workers.
    qint16 rule = 1001;
    quint32 volume = 786432000;
    // Called on the test's own thread after the worker is built and before RunWorker gets it, so a
    // stop set here comes before any engine record exists.
    std::function<void(ArchiveWorker*)> beforeStart;
    // Called from the slot of the record signal. That connection has no context object, so Qt runs
    // it in the emitting thread; anything shared with the test thread needs a lock.
    std::function<void(EngineRecordPtr)> onRecord;
};

// Runs the worker named `kind` with `a`, recording every signal it emits. False when its thread did not end.
bool runKind(const QString& kind, const Args& a, SignalLog* log)
{
    // The pointer is captured by value and used whenever the signal fires, so the log must outlive
    // the run. Here and below, names go in exactly as the tests compare them.
    auto note = [log](const char* name) { return [log, name]() { log->add(QString::fromLatin1(name)); }; };
    // Only whether the record is non-null goes into the log, so the log itself never keeps a
    // record alive. A hook that wants the record must store the pointer.
    auto noteRecord = [log, a](const char* name) {
        return [log, a, name](EngineRecordPtr record) {
            log->add(QString::fromLatin1(name), {QVariant::fromValue(bool(record))});
            if (a.onRecord)
                a.onRecord(record);
        };
    };
    // Wraps the signal that closes a run. Its int is 0 after success and the error number
    // otherwise, whatever the signal's name suggests.
    auto noteLast
        = [log](const char* name) { return [log, name](int error) { log->add(QString::fromLatin1(name), {error}); }; };
    auto noteEnd = [log](const char* name) {
        return [log, name](QString n, QString s, QString m) { log->add(QString::fromLatin1(name), {n, s, m}); };
    };

    if (kind == QLatin1String("Compress")) {
        auto* w = new Compress;
        if (a.beforeStart)
            a.beforeStart(w);
        // CompressSuccess is handed over as the closing signal because it comes after failures
        // too: a missing library gives CompressSuccess(106), a good run CompressSuccess(0). The
        // same pattern holds in the branches below.
        return RunWorker(
            w, &Compress::CompressSuccess,
            [a](Compress* w) { w->Run(a.archive, a.rule, a.volume, a.password, QStringLiteral("user1"), a.paths); },
            [&](Compress* w) {
                QObject::connect(w, &Compress::CompressSuccess, noteLast("CompressSuccess"));
                QObject::connect(w, &Compress::EndCompress, noteEnd("EndCompress"));
                QObject::connect(w, &Compress::SendCompressVars, noteRecord("SendCompressVars"));
                QObject::connect(w, &Compress::sendyichang, note("sendyichang"));
            });
    }
    if (kind == QLatin1String("DeCompress")) {
        auto* w = new DeCompress;
        if (a.beforeStart)
            a.beforeStart(w);
        return RunWorker(
            w, &DeCompress::DecompressSuccess, [a](DeCompress* w) { w->Run(a.archive, a.output, a.password, a.ids); },
            [&](DeCompress* w) {
                QObject::connect(w, &DeCompress::DecompressSuccess, noteLast("DecompressSuccess"));
                QObject::connect(w, &DeCompress::EndDeCompress, noteEnd("EndDeCompress"));
                QObject::connect(w, &DeCompress::SendDeCompressVars, noteRecord("SendDeCompressVars"));
                QObject::connect(w, &DeCompress::sendyichang, note("sendyichang"));
                QObject::connect(w, &DeCompress::UpdateuiAfterDecompress, note("UpdateuiAfterDecompress"));
            });
    }
    if (kind == QLatin1String("AddFile")) {
        auto* w = new AddFile;
        if (a.beforeStart)
            a.beforeStart(w);
        // EndAddFailed also closes a successful insertion, with 0. EndAddfile is the signal that
        // appears on success only.
        return RunWorker(
            w, &AddFile::EndAddFailed, [a](AddFile* w) { w->Run(a.archive, a.paths, a.id, a.password); },
            [&](AddFile* w) {
                QObject::connect(w, &AddFile::SendAddFileVars, noteRecord("SendAddFileVars"));
                QObject::connect(w, &AddFile::EndAddfile, note("EndAddfile"));
                QObject::connect(w, &AddFile::EndAddFailed, noteLast("EndAddFailed"));
            });
    }
    if (kind == QLatin1String("DeleteVnx")) {
        auto* w = new DeleteVnx;
        if (a.beforeStart)
            a.beforeStart(w);
        return RunWorker(
            w, &DeleteVnx::EndDeleteFile, [a](DeleteVnx* w) { w->Run(a.archive, a.ids, a.password); },
            [&](DeleteVnx* w) {
                QObject::connect(w, &DeleteVnx::EndDeleteFile, noteLast("EndDeleteFile"));
                QObject::connect(w, &DeleteVnx::SendDeleteFileVars, noteRecord("SendDeleteFileVars"));
            });
    }
    if (kind == QLatin1String("RenameVnxFile")) {
        auto* w = new RenameVnxFile;
        if (a.beforeStart)
            a.beforeStart(w);
        return RunWorker(
            w, &RenameVnxFile::EndRenameFile, [a](RenameVnxFile* w) { w->Run(a.archive, a.password, a.id, a.newName); },
            [&](RenameVnxFile* w) {
                QObject::connect(w, &RenameVnxFile::EndRenameFile, noteLast("EndRenameFile"));
                QObject::connect(w, &RenameVnxFile::SendRenameFileVars, noteRecord("SendRenameFileVars"));
            });
    }
    if (kind == QLatin1String("GetVnxFileCatalog")) {
        auto* w = new GetVnxFileCatalog;
        if (a.beforeStart)
            a.beforeStart(w);
        return RunWorker(
            w, &GetVnxFileCatalog::EndGetVnxFileCatalog,
            [a](GetVnxFileCatalog* w) { w->Run(a.archive, a.password, a.id); },
            [&](GetVnxFileCatalog* w) {
                QObject::connect(w, &GetVnxFileCatalog::EndGetVnxFileCatalog, noteLast("EndGetVnxFileCatalog"));
                // The whole map is stored as one variant, so the catalog tests can read it back as
                // a CatalogMap and check keys and fields.
                QObject::connect(w, &GetVnxFileCatalog::CatalogMsg, [log](QMap<int, QVector<QString>> map) {
                    log->add(QStringLiteral("CatalogMsg"), {QVariant::fromValue(map)});
                });
                QObject::connect(w, &GetVnxFileCatalog::SendCatalogVars, noteRecord("SendCatalogVars"));
            });
    }
    if (kind == QLatin1String("GetRule")) {
        auto* w = new GetRule;
        if (a.beforeStart)
            a.beforeStart(w);
        return RunWorker(
            w, &GetRule::EndGetRule, [a](GetRule* w) { w->Run(a.archive, a.output, a.password); },
            [&](GetRule* w) {
                // GetRule has no record signal to connect; its result arrives as the rule and the
                // mark together.
                QObject::connect(w, &GetRule::SendRuleAndFileId, [log](int rule, QString mark) {
                    log->add(QStringLiteral("SendRuleAndFileId"), {rule, mark});
                });
                QObject::connect(w, &GetRule::EndGetRule, noteLast("EndGetRule"));
                QObject::connect(w, &GetRule::FailedGetRule, note("FailedGetRule"));
            });
    }
    // A kind that matches no branch is a typing error in a test, so the process aborts here
    // instead of reporting an ordinary failure. The return only satisfies the compiler.
    qFatal("unknown worker kind");
    return false;
}

// Maps a worker to the library function it calls, which is also the key for scripted errors and
// recorded calls. A kind that is not in the table gives an empty string.
QString exportOf(const QString& kind)
{
    static const QMap<QString, QString> exports
        = {{"Compress", "Varnix_Create"},      {"DeCompress", "Varnix_Unpack"},
           {"AddFile", "Varnix_Insert"},       {"DeleteVnx", "Varnix_Delete"},
           {"RenameVnxFile", "Varnix_Rename"}, {"GetVnxFileCatalog", "Varnix_BrowseCatalog"},
           {"GetRule", "Varnix_GetRule"}};
    return exports.value(kind);
}

} // namespace

Q_DECLARE_METATYPE(QVector<QString>)

class TestArchiveWorkers : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test runs initTestCase once, and init and cleanup around each test function and each data
    // row. A slot whose name ends in _data fills the rows for the slot of the same name.
    void initTestCase();
    void init();
    void cleanup();

    void outcomes_data();
    void outcomes();
    void recordOfEachOperation_data();
    void recordOfEachOperation();
    void textsThatDoNotFitNeverReachTheEngine_data();
    void textsThatDoNotFitNeverReachTheEngine();
    void creatorSettingsReachTheRecord();
    void emptySelectionsNeverReachTheEngine();
    void placeholderInsertionIsRefusedSilently();
    void packResults();
    void ruleAndMark();
    void catalogWithHostileNames();
    void catalogWithoutEntriesIsEmpty();
    void successWithoutCatalogIsAnError_data();
    void successWithoutCatalogIsAnError();
    void stopBeforeAndDuringTheCall();
    void shutDownCancelsEveryCallAndWaitsWithoutBlocking();

private:
    Args defaults() const;
    void expectBoxes(const QStringList& texts);

    // Created once and reused by the tests, so a script set in one stays in force until init
    // clears it before the next.
    FakeEngine* m_fake = nullptr;
    MessageRecorder* m_boxes = nullptr;
    // One folder for the whole run: a file left by one test is still there for the next, so a test
    // that needs a missing file must pick a name of its own.
    QTemporaryDir m_dir;
};

void TestArchiveWorkers::initTestCase()
{
    m_fake = new FakeEngine;
    m_boxes = new MessageRecorder;
    // Stops at the start if the fake library was not built; otherwise the tests would fail later
    // with misleading "library missing" results.
    QVERIFY(QFile::exists(FakeEngine::libraryPath()));
}

void TestArchiveWorkers::init()
{
    // Without an argument this selects the complete fake library again, undoing the missing or
    // cut-down library that an earlier row may have chosen.
    FakeEngine::use();
    m_fake->setScript(QJsonObject());
    m_fake->clearCalls();
    m_boxes->clear();
}

void TestArchiveWorkers::cleanup()
{
    // The shut-down test leaves the shared instance cancelling calls as they start. Without this
    // reset that state would carry over and end the runs of later tests early. Qt Test calls
    // cleanup after a failed test as well.
    EngineCalls::instance().resetForTests();
}

// Paths are absolute and inside the temporary folder, with non-ASCII names and one space so that
// conversion to UTF-8 is exercised. Nothing here creates the files; only their names are set.
Args TestArchiveWorkers::defaults() const
{
    Args a;
    a.archive = m_dir.filePath(QStringLiteral("档案.vnx"));
    a.paths = {m_dir.filePath(QStringLiteral("源一.txt")), m_dir.filePath(QStringLiteral("源 二"))};
    a.output = m_dir.filePath(QStringLiteral("输出"));
    return a;
}

// Checks the complete list of boxes in order, not just that one appeared. The QVERIFY and QCOMPARE
// macros return from this helper only, so the calling test goes on after a failure here, though it
// is already marked as failed.
void TestArchiveWorkers::expectBoxes(const QStringList& texts)
{
    if (!texts.isEmpty())
        QVERIFY(m_boxes->waitForBoxes(texts.size(), 30000));
    // Lets boxes that are still queued arrive before the comparison, so that a surplus one is
    // caught. With an empty list nothing is waited for, and this is the only chance for an
    // unwanted box to show.
    QCoreApplication::processEvents();
    QCOMPARE(m_boxes->texts(), texts);
    for (const MessageBoxRequest& box : m_boxes->boxes()) {
        QCOMPARE(box.title, QStringLiteral("Warning"));
        QCOMPARE(box.buttons, int(MessageBoxRequest::Ok));
    }
}

// Four outcomes for each worker: library absent, export absent, engine error and success. The
// expected box texts are compared byte for byte, including their mix of full-width and ASCII
// commas.
void TestArchiveWorkers::outcomes_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("outcome");
    QTest::addColumn<QStringList>("signalNames");
    QTest::addColumn<int>("error"); // carried by the last signal
    QTest::addColumn<QString>("box");

    // The row name joins both parts, for example "Compress library", which is how a single case is
    // picked on the command line. An empty box text means that no box may appear.
    auto row = [](const char* kind, const char* outcome, QStringList signalNames, int error, QString box) {
        QTest::addRow("%s %s", kind, outcome)
            << QString::fromLatin1(kind) << QString::fromLatin1(outcome) << signalNames << error << box;
    };
    // The engine fails with 3 (7 for an insertion): the box gives the number and, on its own line, what it means.
    const QString wrongPassword = QStringLiteral("\n密码错误");
    // 106 and 107 arise before the engine can be called, so these rows have no record signal. From
    // the "error" row on, the record is announced first.
    row("Compress", "library", {"CompressSuccess"}, 106, "压缩失败，请检查dll文件是否存在！");
    row("Compress", "export", {"CompressSuccess"}, 107, "压缩失败,请检查dll文件是否完整！");
    row("Compress", "error", {"SendCompressVars", "sendyichang", "CompressSuccess"}, 3,
        "压缩失败,请检查文件资源是否完整！错误编号:3" + wrongPassword);
    row("Compress", "success", {"SendCompressVars", "EndCompress", "CompressSuccess"}, 0, QString());

    row("DeCompress", "library", {"DecompressSuccess"}, 106, "解压失败，请检查dll文件是否存在！");
    // Unlike Compress, DeCompress emits sendyichang for an absent export as well, though not for
    // an absent library.
    row("DeCompress", "export", {"sendyichang", "DecompressSuccess"}, 107, "解压失败,请检查dll文件是否完整！");
    row("DeCompress", "error", {"SendDeCompressVars", "sendyichang", "DecompressSuccess"}, 3,
        "解压失败,请检查压缩包资源是否完整！错误编号:3" + wrongPassword);
    row("DeCompress", "success",
        {"SendDeCompressVars", "EndDeCompress", "UpdateuiAfterDecompress", "DecompressSuccess"}, 0, QString());

    row("AddFile", "library", {"EndAddFailed"}, 106, "文件添加失败,请检查dll文件是否存在！");
    row("AddFile", "export", {"EndAddFailed"}, 107, "文件添加失败,请检查dll文件是否完整！");
    // The number appears twice because the worker's own text already contains it and the common
    // ending adds it again with the meaning.
    row("AddFile", "error", {"SendAddFileVars", "EndAddFailed"}, 7,
        "错误编号:7,存在同名文件或其他问题！错误编号:7\n已存在同名文件");
    row("AddFile", "success", {"SendAddFileVars", "EndAddfile", "EndAddFailed"}, 0, QString());

    row("DeleteVnx", "library", {"EndDeleteFile"}, 106, "文件删除失败,请检查dll文件是否存在！");
    row("DeleteVnx", "export", {"EndDeleteFile"}, 107, "文件删除失败,请检查dll文件是否完整！");
    row("DeleteVnx", "error", {"SendDeleteFileVars", "EndDeleteFile"}, 3,
        "文件删除失败,请检查压缩包资源是否完整！错误编号:3" + wrongPassword);
    row("DeleteVnx", "success", {"SendDeleteFileVars", "EndDeleteFile"}, 0, QString());

    row("RenameVnxFile", "library", {"EndRenameFile"}, 106, "文件重命名失败,请检查dll文件是否存在！");
    row("RenameVnxFile", "export", {"EndRenameFile"}, 107, "文件重命名失败,请检查dll文件是否完整！");
    row("RenameVnxFile", "error", {"SendRenameFileVars", "EndRenameFile"}, 3,
        "文件重命名失败,请检查压缩包资源是否完整！错误编号:3" + wrongPassword);
    row("RenameVnxFile", "success", {"SendRenameFileVars", "EndRenameFile"}, 0, QString());

    row("GetVnxFileCatalog", "library", {"EndGetVnxFileCatalog"}, 106, "获取压缩包目录失败,请检查dll文件是否存在！");
    row("GetVnxFileCatalog", "export", {"EndGetVnxFileCatalog"}, 107, "获取压缩包目录失败,请检查dll文件是否完整！");
    // SendCatalogVars is missing on an engine error: this worker announces its record only after a
    // successful call, where the packing and editing workers do so beforehand.
    row("GetVnxFileCatalog", "error", {"EndGetVnxFileCatalog"}, 3,
        "获取压缩包目录失败,请检查压缩包资源是否完整！错误编号:3" + wrongPassword);
    row("GetVnxFileCatalog", "success", {"SendCatalogVars", "CatalogMsg", "EndGetVnxFileCatalog"}, 0, QString());

    row("GetRule", "library", {"EndGetRule"}, 106, "检查压缩包权限失败,请检查dll文件是否存在！");
    // The one failure here that shows no box; only the closing signal carries 107.
    row("GetRule", "export", {"EndGetRule"}, 107, QString());
    // FailedGetRule marks an engine error only. The two loading failures above go straight to
    // EndGetRule.
    row("GetRule", "error", {"FailedGetRule", "EndGetRule"}, 3,
        "权限获取失败,请检查密码是否正确！错误编号:3" + wrongPassword);
    row("GetRule", "success", {"SendRuleAndFileId", "EndGetRule"}, 0, QString());
}

void TestArchiveWorkers::outcomes()
{
    QFETCH(QString, kind);
    QFETCH(QString, outcome);
    QFETCH(QStringList, signalNames);
    QFETCH(int, error);
    QFETCH(QString, box);

    const QString exportName = exportOf(kind);
    // "success" matches none of these branches and runs with the complete library and the empty
    // script that init has set.
    if (outcome == QLatin1String("library"))
        FakeEngine::use(FakeEngine::missingLibraryPath());
    else if (outcome == QLatin1String("export"))
        FakeEngine::use(FakeEngine::libraryWithout(exportName));
    else if (outcome == QLatin1String("error"))
        m_fake->setScript({{"errors", QJsonObject {{exportName, kind == QLatin1String("AddFile") ? 7 : 3}}}});

    SignalLog log;
    QVERIFY(runKind(kind, defaults(), &log));
    QCOMPARE(log.names(), signalNames);
    // The closing signal is the last name in the expected list, so its argument is checked without
    // naming it for each worker.
    QCOMPARE(log.args(signalNames.last()), QVariantList {error});
    expectBoxes(box.isEmpty() ? QStringList() : QStringList {box});
    // Loading failures must leave the call log empty, while an engine error or a success must show
    // exactly one call, never a second attempt.
    const bool called = outcome == QLatin1String("error") || outcome == QLatin1String("success");
    QCOMPARE(m_fake->calls(exportName).size(), called ? 1 : 0);
    // Every announced record is a live one.
    for (const QString& name : log.names()) {
        // Both ends of the name are tested because SendRuleAndFileId also begins with "Send" but
        // carries a rule and a mark, not a record.
        if (name.startsWith(QLatin1String("Send")) && name.endsWith(QLatin1String("Vars")))
            QVERIFY(log.args(name).value(0).toBool());
    }
}

void TestArchiveWorkers::recordOfEachOperation_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QStringList>("paths");
    QTest::addColumn<int>("pathBuffer");
    QTest::addColumn<QList<int>>("ids");
    // The one buffer size that varies by operation: 10485760 is 10 MiB and 41943040 is 40 MiB.
    QTest::addColumn<int>("secondWorkBuffer");

    // The folder belongs to the test object, so the paths built here are the same ones that the
    // test builds again when the row runs.
    const Args a = defaults();
    QTest::newRow("create") << "Compress" << QStringList(a.paths.begin(), a.paths.end()) << 1000 << QList<int>()
                            << 10485760;
    QTest::newRow("extract") << "DeCompress" << QStringList {a.output} << 1000 << QList<int> {3, 5, 9} << 41943040;
    // Insertion passes its single `id` as a list of one, so the default 4 appears as {4}; rename
    // and catalog do likewise.
    QTest::newRow("insert") << "AddFile" << QStringList(a.paths.begin(), a.paths.end()) << 8000 << QList<int> {4}
                            << 41943040;
    QTest::newRow("delete") << "DeleteVnx" << QStringList() << 0 << QList<int> {3, 5, 9} << 10485760;
    QTest::newRow("rename") << "RenameVnxFile" << QStringList {a.newName} << 1000 << QList<int> {4} << 10485760;
    QTest::newRow("catalog") << "GetVnxFileCatalog" << QStringList() << 0 << QList<int> {4} << 41943040;
    // GetRule is given no entry, yet its record still carries one id, 0, rather than an empty
    // list.
    QTest::newRow("rule") << "GetRule" << QStringList() << 0 << QList<int> {0} << 10485760;
}

void TestArchiveWorkers::recordOfEachOperation()
{
    QFETCH(QString, kind);
    QFETCH(QStringList, paths);
    QFETCH(QList<int>, ids);
    QFETCH(int, secondWorkBuffer);

    const Args a = defaults();
    SignalLog log;
    QVERIFY(runKind(kind, a, &log));
    const QList<QJsonObject> calls = m_fake->calls(exportOf(kind));
    QCOMPARE(calls.size(), 1);
    const QJsonObject call = calls.first();

    QCOMPARE(FakeEngine::hexField(call["vnxFileUrl"]), a.archive.toUtf8());
    QVERIFY(call["vnxFileUrl"].toObject()["terminated"].toBool());
    const QByteArray password = a.password.toUtf8();
    // The size includes the closing zero: the default password has 8 bytes, so 9 is expected, and
    // the next check wants that zero among the recorded bytes.
    QCOMPARE(call["passwordsSize"].toInt(), password.size() + 1);
    QCOMPARE(FakeEngine::hexField(call["passwords"]), password + QByteArray(1, '\0'));

    QCOMPARE(call["pathListSize"].toInt(), paths.size());
    // An operation without paths must hand over no list at all, which is different from a list of
    // length 0.
    QCOMPARE(call["pathListPresent"].toBool(), !paths.isEmpty());
    const QJsonArray recordedPaths = call["paths"].toArray();
    QCOMPARE(recordedPaths.size(), paths.size());
    for (int i = 0; i < paths.size(); ++i) {
        QCOMPARE(FakeEngine::hexField(recordedPaths[i]), paths[i].toUtf8());
        QVERIFY(recordedPaths[i].toObject()["terminated"].toBool());
    }
    QCOMPARE(call["idListSize"].toInt(), ids.size());
    QList<int> recordedIds;
    for (const QJsonValue& id : call["ids"].toArray())
        recordedIds.append(id.toInt());
    // Compared as lists, so the order of the ids counts as well as their values.
    QCOMPARE(recordedIds, ids);

    // These sizes are the same for all seven operations, hence literals instead of columns.
    QCOMPARE(call["auxBuffer8Size"].toInt(), 8);
    QCOMPARE(call["auxBuffer64Size"].toInt(), 0);
    QCOMPARE(call["workBuffer1Size"].toInt(), 10485760);
    QCOMPARE(call["workBuffer2Size"].toInt(), secondWorkBuffer);
    QCOMPARE(call["workBuffer3Size"].toInt(), 10485760);
    const QJsonObject pointers = call["pointers"].toObject();
    // The key is passed as the message so that a failure names the pointer that was null.
    for (const QString& key : pointers.keys())
        QVERIFY2(pointers[key].toBool(), qPrintable(key));
    const bool create = kind == QLatin1String("Compress");
    // Only creating an archive fills in the rule, volume size, format version and remark. The
    // other six must leave them at 0 or empty, which guards against values set for every operation
    // alike.
    QCOMPARE(call["rule"].toInt(), create ? 1001 : 0);
    // Read as a double because the volume is an unsigned 32-bit value; a double holds all of those
    // exactly, while an int stops at 2147483647.
    QCOMPARE(call["packSize"].toDouble(), create ? double(a.volume) : 0.0);
    QCOMPARE(FakeEngine::hexField(call["creator"].toObject()["formatVersion"]),
             create ? QByteArray("V1.0.0") : QByteArray());
    QCOMPARE(FakeEngine::hexField(call["creator"].toObject()["remark"]),
             create ? QStringLiteral("测试测试！").toUtf8() : QByteArray());
    QVERIFY(!call["cancelAtStart"].toBool());
    QCOMPARE(m_boxes->count(), 0);
}

// Each pair of rows sits on both sides of a limit that counts the closing zero: 999 bytes pass and
// 1000 do not, and for insertion paths 7999 pass and 8000 do not.
void TestArchiveWorkers::textsThatDoNotFitNeverReachTheEngine_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("archive");
    QTest::addColumn<QString>("path");
    QTest::addColumn<bool>("fits");
    QTest::addColumn<QStringList>("refusedSignals");
    QTest::addColumn<QString>("refusedBox");

    const QString zhong = QStringLiteral("中");
    // The length comes mainly from three-byte characters, so a check that counted characters would
    // see only 335 and let much longer texts through.
    const QString p999 = QStringLiteral("/") + repeat(zhong, 332) + QStringLiteral("ab"); // 1 + 996 + 2 bytes
    const QString p1000 = p999 + QStringLiteral("c");
    const QString p7999 = QStringLiteral("/") + repeat(zhong, 2666); // 1 + 7998 bytes
    const QString p8000 = p7999 + QStringLiteral("b");
    const QString ok = QStringLiteral("/tmp/x");
    QTest::newRow("pack, archive path of 999 bytes") << "Compress" << p999 << ok << true << QStringList() << QString();
    // No Send signal is expected in the refused rows: the text is rejected before a record is
    // announced, with error 101 in the worker's usual failure box.
    QTest::newRow("pack, archive path of 1000 bytes")
        << "Compress" << p1000 << ok << false << QStringList {"sendyichang", "CompressSuccess"}
        << "压缩失败,请检查文件资源是否完整！错误编号:101\n路径或名称过长";
    QTest::newRow("pack, input path of 1000 bytes")
        << "Compress" << ok << p1000 << false << QStringList {"sendyichang", "CompressSuccess"}
        << "压缩失败,请检查文件资源是否完整！错误编号:101\n路径或名称过长";
    QTest::newRow("insert path of 7999 bytes") << "AddFile" << ok << p7999 << true << QStringList() << QString();
    QTest::newRow("insert path of 8000 bytes") << "AddFile" << ok << p8000 << false << QStringList {"EndAddFailed"}
                                               << "错误编号:101,存在同名文件或其他问题！错误编号:101\n路径或名称过长";
    QTest::newRow("extract into a folder of 1000 bytes")
        << "DeCompress" << ok << p1000 << false << QStringList {"sendyichang", "DecompressSuccess"}
        << "解压失败,请检查压缩包资源是否完整！错误编号:101\n路径或名称过长";
    QTest::newRow("rename to a name of 1000 bytes")
        << "RenameVnxFile" << ok << p1000 << false << QStringList {"EndRenameFile"}
        << "文件重命名失败,请检查压缩包资源是否完整！错误编号:101\n路径或名称过长";
    QTest::newRow("rule of an archive path of 1000 bytes")
        << "GetRule" << p1000 << ok << false << QStringList {"FailedGetRule", "EndGetRule"}
        << "权限获取失败,请检查密码是否正确！错误编号:101\n路径或名称过长";
    // A C string would end at the zero, and the engine would be given "/tmp/x", a different
    // archive from the one asked for. The text is therefore refused with its own error, 105,
    // although it is short enough.
    QTest::newRow("catalog of an archive path with a zero character")
        << "GetVnxFileCatalog" << ok + QChar(0) + QStringLiteral("x") << ok << false
        << QStringList {"EndGetVnxFileCatalog"}
        << "获取压缩包目录失败,请检查压缩包资源是否完整！错误编号:105\n路径或名称含有空字符";
}

void TestArchiveWorkers::textsThatDoNotFitNeverReachTheEngine()
{
    QFETCH(QString, kind);
    QFETCH(QString, archive);
    QFETCH(QString, path);
    QFETCH(bool, fits);
    QFETCH(QStringList, refusedSignals);
    QFETCH(QString, refusedBox);

    Args a = defaults();
    a.archive = archive;
    // The same text goes into every place a path or name can take, and each worker picks up the
    // one it uses: paths for Compress and AddFile, output for DeCompress, newName for
    // RenameVnxFile.
    a.paths = {path};
    a.output = path;
    a.newName = path;
    SignalLog log;
    QVERIFY(runKind(kind, a, &log));
    const QList<QJsonObject> calls = m_fake->calls(exportOf(kind));
    // The rows that fit belong to Compress and AddFile, the workers with a path list, so reading
    // the first recorded path is valid here.
    if (fits) {
        QCOMPARE(calls.size(), 1);
        QCOMPARE(FakeEngine::hexField(calls[0]["vnxFileUrl"]), archive.toUtf8());
        QCOMPARE(FakeEngine::hexField(calls[0]["paths"].toArray().at(0)), path.toUtf8());
        QCOMPARE(m_boxes->count(), 0);
    } else {
        QCOMPARE(calls.size(), 0);
        QCOMPARE(log.names(), refusedSignals);
        expectBoxes({refusedBox});
    }
}

void TestArchiveWorkers::creatorSettingsReachTheRecord()
{
    DeploymentSettings settings = DeploymentSettings::current();
    // The field is counted in bytes: 33 characters of three bytes are accepted and 34 are not.
    // Steps of three skip 100 and 101, so this places the limit between 99 and 102 without fixing
    // it exactly.
    settings.creatorOrg = repeat(QStringLiteral("机"), 33); // 99 bytes
    settings.creatorContact = QStringLiteral("王小明");
    settings.creatorPhone = QStringLiteral("010-12345678");
    DeploymentSettings::setCurrent(settings);

    SignalLog log;
    QVERIFY(runKind(QStringLiteral("Compress"), defaults(), &log));
    const QList<QJsonObject> calls = m_fake->calls(QStringLiteral("Varnix_Create"));
    QCOMPARE(calls.size(), 1);
    const QJsonObject creator = calls[0]["creator"].toObject();
    QCOMPARE(FakeEngine::hexField(creator["org"]), settings.creatorOrg.toUtf8());
    QCOMPARE(FakeEngine::hexField(creator["contact"]), settings.creatorContact.toUtf8());
    QCOMPARE(FakeEngine::hexField(creator["phone"]), settings.creatorPhone.toUtf8());

    // One character more (102 bytes) is refused as a whole, with the pack's error box.
    settings.creatorOrg += QStringLiteral("机");
    DeploymentSettings::setCurrent(settings);
    // Drops the successful call above, so that the empty log below proves the second run made
    // none.
    m_fake->clearCalls();
    SignalLog refused;
    QVERIFY(runKind(QStringLiteral("Compress"), defaults(), &refused));
    QCOMPARE(m_fake->calls().size(), 0);
    QCOMPARE(refused.names(), (QStringList {"sendyichang", "CompressSuccess"}));
    QCOMPARE(refused.args(QStringLiteral("CompressSuccess")), QVariantList {int(ErrTextTooLong)});
    expectBoxes({QStringLiteral("压缩失败,请检查文件资源是否完整！错误编号:101\n路径或名称过长")});

    // The settings are shared by the whole process and init does not touch them, so the three
    // fields are emptied here for the tests that follow.
    settings.creatorOrg.clear();
    settings.creatorContact.clear();
    settings.creatorPhone.clear();
    DeploymentSettings::setCurrent(settings);
}

void TestArchiveWorkers::emptySelectionsNeverReachTheEngine()
{
    Args a = defaults();
    a.ids.clear();
    SignalLog unpack;
    QVERIFY(runKind(QStringLiteral("DeCompress"), a, &unpack));
    // Both workers refuse with error 103, but only DeCompress emits sendyichang before its closing
    // signal.
    QCOMPARE(unpack.names(), (QStringList {"sendyichang", "DecompressSuccess"}));
    SignalLog remove;
    QVERIFY(runKind(QStringLiteral("DeleteVnx"), a, &remove));
    QCOMPARE(remove.names(), (QStringList {"EndDeleteFile"}));
    QCOMPARE(m_fake->calls().size(), 0);
    // One check covers both runs: the boxes must come in the order in which the workers ran.
    expectBoxes({QStringLiteral("解压失败,请检查压缩包资源是否完整！错误编号:103\n未选择任何条目"),
                 QStringLiteral("文件删除失败,请检查压缩包资源是否完整！错误编号:103\n未选择任何条目")});

    // One selected entry is handed over as exactly one id.
    a.ids = {42};
    SignalLog one;
    QVERIFY(runKind(QStringLiteral("DeCompress"), a, &one));
    const QList<QJsonObject> calls = m_fake->calls(QStringLiteral("Varnix_Unpack"));
    QCOMPARE(calls.size(), 1);
    QCOMPARE(calls[0]["idListSize"].toInt(), 1);
    QCOMPARE(calls[0]["ids"].toArray().at(0).toInt(), 42);
}

void TestArchiveWorkers::placeholderInsertionIsRefusedSilently()
{
    // Even with the library missing, the refusal comes first: nothing loaded, no box, only the last signal.
    FakeEngine::use(FakeEngine::missingLibraryPath());
    Args a = defaults();
    // One placeholder is enough to refuse the whole insertion, even with an ordinary file listed
    // before it.
    a.paths = {m_dir.filePath(QStringLiteral("a.txt")), m_dir.filePath(QStringLiteral("tempfile_0.ys"))};
    SignalLog log;
    QVERIFY(runKind(QStringLiteral("AddFile"), a, &log));
    QCOMPARE(log.names(), (QStringList {"EndAddFailed"}));
    QCOMPARE(log.args(QStringLiteral("EndAddFailed")), QVariantList {int(ErrPlaceholderRefused)});
    expectBoxes({});

    // A name that differs in letter case is added.
    FakeEngine::use();
    a.paths = {m_dir.filePath(QStringLiteral("TempFile_0.ys"))};
    SignalLog added;
    QVERIFY(runKind(QStringLiteral("AddFile"), a, &added));
    QCOMPARE(added.names(), (QStringList {"SendAddFileVars", "EndAddfile", "EndAddFailed"}));
    QCOMPARE(m_fake->calls(QStringLiteral("Varnix_Insert")).size(), 1);
}

void TestArchiveWorkers::packResults()
{
    m_fake->setScript({{"mark", kMark}, {"archiveBytes", 12345}});
    Args a = defaults();
    a.archive = m_dir.filePath(QStringLiteral("结果.vnx"));
    SignalLog log;
    QVERIFY(runKind(QStringLiteral("Compress"), a, &log));
    // The end signal carries the file name without its folder, the size as decimal text and the
    // mark, in that order.
    QCOMPARE(log.args(QStringLiteral("EndCompress")),
             (QVariantList {QStringLiteral("结果.vnx"), QStringLiteral("12345"), kMark}));

    // No file at the archive path after a successful call: size "0".
    m_fake->setScript({{"mark", kMark}});
    // Needs a name no earlier run has used, since a file left in the shared folder would give a
    // size other than 0.
    a.archive = m_dir.filePath(QStringLiteral("不存在.vnx"));
    SignalLog missing;
    QVERIFY(runKind(QStringLiteral("Compress"), a, &missing));
    QCOMPARE(missing.args(QStringLiteral("EndCompress")),
             (QVariantList {QStringLiteral("不存在.vnx"), QStringLiteral("0"), kMark}));

    SignalLog unpack;
    QVERIFY(runKind(QStringLiteral("DeCompress"), defaults(), &unpack));
    const QVariantList end = unpack.args(QStringLiteral("EndDeCompress"));
    // The name reported after unpacking is that of the archive, not of the output folder. The mark
    // comes from the script set for the run above, which is still in force.
    QCOMPARE(end.value(0).toString(), QStringLiteral("档案.vnx"));
    QCOMPARE(end.value(2).toString(), kMark);
}

void TestArchiveWorkers::ruleAndMark()
{
    const QString allAB = repeat(QStringLiteral("AB"), 32);
    // Rule 0 must be reported like any other rule; a 0 here is a value, not a sign of failure or
    // of a missing result.
    for (int rule : {0, 1001, 1002}) {
        m_fake->setScript({{"rule", rule}, {"mark", allAB}});
        SignalLog log;
        QVERIFY(runKind(QStringLiteral("GetRule"), defaults(), &log));
        QCOMPARE(log.args(QStringLiteral("SendRuleAndFileId")), (QVariantList {rule, allAB}));
    }
}

void TestArchiveWorkers::catalogWithHostileNames()
{
    // 207 bytes with no zero among them: the reader has to stop at the end of the name and still
    // return all of it.
    const QByteArray unterminated(207, 'q');
    // Ids are out of order and 5 occurs twice, so the input also tests sorting and duplicates. The
    // names with slashes and dots must reach the signal as they are, because the catalog only
    // reports them.
    const QJsonArray entries = {
        QJsonObject {
            {"id", 5}, {"type", 1}, {"name", "../../etc/passwd"}, {"size", 10}, {"timeHex", "0102030405060708"}},
        QJsonObject {{"id", 2}, {"type", 0}, {"name", "a/b"}, {"size", 0}},
        QJsonObject {{"id", 7}, {"type", 1}, {"nameHex", QString::fromLatin1(unterminated.toHex())}},
        QJsonObject {{"id", 3}, {"type", 1}, {"nameHex", "fffe"}}, // invalid UTF-8 bytes
        QJsonObject {{"id", 5}, {"type", 1}, {"name", "repeated"}, {"size", 11}, {"timeHex", "abcd000000000000"}},
    };
    m_fake->setScript({{"catalog", QJsonObject {{"entries", entries}}}});
    SignalLog log;
    QVERIFY(runKind(QStringLiteral("GetVnxFileCatalog"), defaults(), &log));
    QCOMPARE(log.names(), (QStringList {"SendCatalogVars", "CatalogMsg", "EndGetVnxFileCatalog"}));
    const auto map = log.args(QStringLiteral("CatalogMsg")).value(0).value<CatalogMap>();
    QCOMPARE(map.keys(), (QList<int> {2, 3, 5, 7}));
    // The later entry with id 5 replaces the earlier one completely. The four texts are type,
    // name, size and time in hex.
    QCOMPARE(map.value(5), (QVector<QString> {"1", "repeated", "11", "abcd000000000000"}));
    // This entry was scripted without a time, which comes out as sixteen zeros, not as an empty
    // text.
    QCOMPARE(map.value(2), (QVector<QString> {"0", "a/b", "0", "0000000000000000"}));
    QCOMPARE(map.value(7).at(1), QString(207, QLatin1Char('q')));
    // Only the number of fields is fixed for a name that is not valid UTF-8; the replacement text
    // is left open, but the entry must not be dropped.
    QCOMPARE(map.value(3).size(), 4);
    QCOMPARE(m_fake->calls()[0]["ids"].toArray().at(0).toInt(), 4);
}

void TestArchiveWorkers::catalogWithoutEntriesIsEmpty()
{
    m_fake->setScript({{"catalog", QJsonObject {{"entries", QJsonArray()}}}});
    SignalLog log;
    QVERIFY(runKind(QStringLiteral("GetVnxFileCatalog"), defaults(), &log));
    // A catalog that is present with zero entries is a normal result: the empty map is still sent,
    // and no box appears.
    QCOMPARE(log.names(), (QStringList {"SendCatalogVars", "CatalogMsg", "EndGetVnxFileCatalog"}));
    QVERIFY(log.args(QStringLiteral("CatalogMsg")).value(0).value<CatalogMap>().isEmpty());
    expectBoxes({});
}

void TestArchiveWorkers::successWithoutCatalogIsAnError_data()
{
    QTest::addColumn<QJsonObject>("catalog");
    const QJsonArray one = {QJsonObject {{"id", 1}, {"name", "x"}}};
    QTest::newRow("no catalog") << QJsonObject {{"missing", true}};
    QTest::newRow("no entry array") << QJsonObject {{"listMissing", true}, {"entries", one}};
    // The entry list is there in this row, so it is the count of -4 alone that must be rejected,
    // before it is used as a loop bound or a size.
    QTest::newRow("negative count") << QJsonObject {{"size", -4}, {"entries", one}};
}

void TestArchiveWorkers::successWithoutCatalogIsAnError()
{
    QFETCH(QJsonObject, catalog);
    m_fake->setScript({{"catalog", catalog}});
    SignalLog log;
    QVERIFY(runKind(QStringLiteral("GetVnxFileCatalog"), defaults(), &log));
    // The engine itself reports success here. The worker turns it into error 102 and announces
    // neither record nor map.
    QCOMPARE(log.names(), (QStringList {"EndGetVnxFileCatalog"}));
    expectBoxes({QStringLiteral("获取压缩包目录失败,请检查压缩包资源是否完整！错误编号:102\n未能读取压缩包目录")});
}

void TestArchiveWorkers::stopBeforeAndDuringTheCall()
{
    // The engine waits for the cancel byte (for half a minute at most, so a slow machine's stop still comes in time); a
    // stop set before the record exists reaches the engine at its start.
    m_fake->setScript({{"waitForCancelMs", 30000}});
    Args a = defaults();
    // The stop handle belongs to the worker and exists before the run, which is what allows a stop
    // this early to be kept and passed on.
    a.beforeStart = [](ArchiveWorker* w) { w->stopHandle()->requestStop(); };
    SignalLog before;
    QVERIFY(runKind(QStringLiteral("DeCompress"), a, &before));
    // An early stop does not skip the engine: the record is announced, one call is made with its
    // cancel byte already set, and it returns 16.
    QCOMPARE(before.names(), (QStringList {"SendDeCompressVars", "sendyichang", "DecompressSuccess"}));
    QList<QJsonObject> calls = m_fake->calls();
    QCOMPARE(calls.size(), 1);
    QVERIFY(calls[0]["cancelAtStart"].toBool());
    QCOMPARE(calls[0]["error"].toInt(), 16);

    // A stop while the engine runs ends the call early. The stop comes once the engine has stored its first
    // counters, so it surely reaches a call in flight.
    m_fake->clearCalls();
    // The step makes the engine store a total of 10, the value the timer below looks for, before
    // it waits to be cancelled.
    m_fake->setScript({{"steps", QJsonArray {QJsonArray {10, 1}}}, {"waitForCancelMs", 30000}});
    // Guards `running`, which the worker's thread writes in onRecord and the test thread reads in
    // the timer slot.
    QMutex recordMutex;
    EngineRecordPtr running;
    QTimer stopper;
    a.onRecord = [&](EngineRecordPtr record) {
        QMutexLocker lock(&recordMutex);
        running = record;
    };
    a.beforeStart = [&](ArchiveWorker* w) {
        // The slot keeps its own shared pointer, so the handle stays valid even if the worker is
        // destroyed before the timer's next tick.
        std::shared_ptr<OperationStop> stop = w->stopHandle();
        QObject::connect(&stopper, &QTimer::timeout, [&, stop]() {
            QMutexLocker lock(&recordMutex);
            // A record that exists is not yet a call in flight, so its total is checked too. If
            // the total is not there yet, the next tick tries again.
            if (running && running->totalBytes() == 10) {
                stop->requestStop();
                stopper.stop();
            }
        });
        // Polls every 5 ms on the test thread, so it fires only while that thread processes events
        // during the run.
        stopper.start(5);
    };
    SignalLog during;
    QVERIFY(runKind(QStringLiteral("Compress"), a, &during));
    QCOMPARE(during.names(), (QStringList {"SendCompressVars", "sendyichang", "CompressSuccess"}));
    calls = m_fake->calls();
    QCOMPARE(calls.size(), 1);
    // Together with the next check this shows that the cancel byte changed during the call: clear
    // at the start, set at the end.
    QVERIFY(!calls[0]["cancelAtStart"].toBool());
    QVERIFY(calls[0]["cancelAtEnd"].toBool());
    // The worker's thread has ended by now, so the test can let go of its record without taking
    // the lock.
    running.reset();
    expectBoxes({QStringLiteral("解压失败,请检查压缩包资源是否完整！错误编号:16\n操作已取消"),
                 QStringLiteral("压缩失败,请检查文件资源是否完整！错误编号:16\n操作已取消")});
}

void TestArchiveWorkers::shutDownCancelsEveryCallAndWaitsWithoutBlocking()
{
    EngineCalls& calls = EngineCalls::instance();
    QCOMPARE(calls.inFlight(), 0);

    // Nothing in flight: the callback comes at once, on the event loop.
    bool idleAtOnce = false;
    QObject context;
    calls.whenIdle(&context, [&]() { idleAtOnce = true; });
    // Even when nothing is running, the callback must not be called from inside whenIdle; it needs
    // a turn of the event loop.
    QVERIFY(!idleAtOnce);
    QTRY_VERIFY_WITH_TIMEOUT(idleAtOnce, 30000);

    // Two long calls in flight on two threads; the shut-down cancels both and hears when the last has returned.
    m_fake->setScript({{"waitForCancelMs", 30000}});
    SignalLog logs[2];
    bool done[2] = {false, false};
    auto* insert = new AddFile;
    auto* remove = new DeleteVnx;
    const Args a = defaults();
    // Built without runKind, which waits for one worker to end; here two must be in their calls at
    // the same moment.
    QThread* t1 = PrepareWorkerThread(insert, &AddFile::EndAddFailed,
                                      [a](AddFile* w) { w->Run(a.archive, a.paths, 0, a.password); });
    QThread* t2 = PrepareWorkerThread(remove, &DeleteVnx::EndDeleteFile,
                                      [a](DeleteVnx* w) { w->Run(a.archive, a.ids, a.password); });
    // `context` lives on the test thread, so the finished signals are queued to it and the flags
    // are written on the thread that reads them.
    QObject::connect(t1, &QThread::finished, &context, [&]() { done[0] = true; });
    QObject::connect(t2, &QThread::finished, &context, [&]() { done[1] = true; });
    t1->start();
    t2->start();
    // Both calls must have been counted before the cancel; otherwise one could start after it and
    // the test would not show that running calls are reached.
    QTRY_COMPARE_WITH_TIMEOUT(calls.inFlight(), 2, 30000);

    bool idle = false;
    // Registered while two calls are running, so it may fire only after the second has returned,
    // not after the first.
    calls.whenIdle(&context, [&]() { idle = true; });
    calls.cancelAll(); // returns at once; nothing here waits
    QVERIFY(!idle);
    QTRY_VERIFY_WITH_TIMEOUT(idle, 30000);
    QCOMPARE(calls.inFlight(), 0);
    // An idle engine does not mean finished threads. Waiting for both keeps the locals that the
    // slots refer to alive until the last signal has been handled.
    QTRY_VERIFY_WITH_TIMEOUT(done[0] && done[1], 30000);
    for (const QJsonObject& call : m_fake->calls())
        QCOMPARE(call["error"].toInt(), 16);
    QCOMPARE(m_fake->calls().size(), 2);

    // A call that starts while the program ends is asked to stop from its first moment.
    SignalLog late;
    QVERIFY(runKind(QStringLiteral("GetRule"), defaults(), &late));
    QVERIFY(m_fake->calls(QStringLiteral("Varnix_GetRule")).value(0)["cancelAtStart"].toBool());
    // Delivers the deleteLater requests still pending for any object, since the test returns here
    // without going back to an event loop of its own.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

// Runs on a QCoreApplication without a display, so message boxes can only be checked as recorded
// requests, never as real windows.
QTEST_GUILESS_MAIN(TestArchiveWorkers)
#include "tst_archive_workers.moc"
