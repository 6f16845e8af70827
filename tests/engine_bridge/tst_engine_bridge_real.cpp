// The workers against the real engine from the program folder: a pack, its rule and mark, its catalog and an
// unpack, and the hash and cipher. Skipped, with the reason, while the engine or one of its exports is missing.
#include "WorkerHarness.h"

#include "MessageRecorder.h"
#include "TempFolders.h"

#include "core/engine/ArchiveWorkers.h"
#include "core/engine/CryptoWorkers.h"
#include "core/engine/EngineLibrary.h"
#include "core/engine/Progress.h"
#include "core/platform/DeploymentSettings.h"

#include <QDir>
#include <QFile>
#include <QLibrary>
#include <QMutex>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

using namespace varnix;
using namespace varnix::test;

// This has to be a macro, because QSKIP leaves the function it is written in; inside a helper
// function it would not end the test. It belongs at the top of a test, before any worker runs, and
// the do-while makes it a single statement.
#define REQUIRE_EXPORTS(...)                                                                                           \
    do {                                                                                                               \
        const QString missing = missingExport({__VA_ARGS__});                                                          \
        if (!missing.isEmpty())                                                                                        \
            QSKIP(qPrintable(missing));                                                                                \
    } while (0)

namespace {

// Why the real engine cannot serve a test, or empty when it can.
QString missingExport(std::initializer_list<const char*> exports)
{
    // The checks go from coarse to fine, file, loading, then each export, so the skip message
    // names the first obstacle found.
    const QString path = EngineLibraryFile();
    if (!QFile::exists(path))
        return QStringLiteral("the real engine is not built yet: no ") + path;
    // The destructor of QLibrary does not unload, so an engine that loads here stays in the
    // process after this function returns.
    QLibrary library(path);
    if (!library.load())
        return QStringLiteral("the real engine does not load: ") + library.errorString();
    for (const char* name : exports) {
        if (!library.resolve(name))
            return QStringLiteral("the real engine has no ") + QLatin1String(name) + QStringLiteral(" yet");
    }
    return QString();
}

// A file that cannot be opened reads as empty. The callers compare with contents that are not
// empty, so a file that was not unpacked shows up as a mismatch.
QByteArray readFile(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Runs a catalog worker to its end and returns the level it sent. If no map arrived the result is
// an empty map, in which idOf then finds nothing and returns -1.
CatalogMap listFolder(const QString& archive, const QString& password, quint32 folder)
{
    SignalLog log;
    RunWorker(
        new GetVnxFileCatalog, &GetVnxFileCatalog::EndGetVnxFileCatalog,
        [&](GetVnxFileCatalog* w) { w->Run(archive, password, folder); },
        [&](GetVnxFileCatalog* w) {
            QObject::connect(w, &GetVnxFileCatalog::CatalogMsg,
                             [&](CatalogMap map) { log.add(QStringLiteral("map"), {QVariant::fromValue(map)}); });
        });
    return log.args(QStringLiteral("map")).value(0).value<CatalogMap>();
}

// The id of the entry named `name` in a folder level, or -1.
int idOf(const CatalogMap& map, const QString& name)
{
    // Each value is a row of texts with the name at index 1. The map is ordered by id, so if a
    // name occurred twice the lowest id would be returned.
    for (auto it = map.cbegin(); it != map.cend(); ++it) {
        if (it.value().value(1) == name)
            return it.key();
    }
    return -1;
}

// The file is flushed and closed when f goes out of scope, so its content is complete on disk
// before the caller starts a worker on it.
void writeFile(const QString& path, const QByteArray& content)
{
    QFile f(path);
    if (f.open(QIODevice::WriteOnly))
        f.write(content);
}

} // namespace

class TestEngineBridgeReal : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void packRuleCatalogUnpack();
    void editsThroughTheWorkers();
    void hash();
    void cipher();

private:
    MessageRecorder* m_boxes = nullptr;
};

void TestEngineBridgeReal::initTestCase()
{
    // Created before the first worker runs, so that each test can either demand that no box came
    // or wait for the one it expects.
    m_boxes = new MessageRecorder;
    DeploymentSettings::setCurrent(DeploymentSettings()); // the shipped values: the engine beside the program
}

void TestEngineBridgeReal::packRuleCatalogUnpack()
{
    REQUIRE_EXPORTS("Varnix_Create", "Varnix_GetRule", "Varnix_BrowseCatalog", "Varnix_Unpack");
    QTemporaryDir dir;
    // The folder, a subfolder, a file, the archive and the password all contain characters outside
    // ASCII, so a wrong text form on the way to the engine would break the comparisons below.
    const QString source = dir.filePath(QStringLiteral("资料"));
    QDir().mkpath(source + QStringLiteral("/子目录"));
    // The two files hold 11,000 and 70,003 bytes. The second ends in different bytes from its long
    // run of x, so a lost or shifted tail would be noticed.
    const QByteArray a = QByteArrayLiteral("first file\n").repeated(1000);
    const QByteArray b = QByteArray(70000, 'x') + QByteArrayLiteral("end");
    for (auto [name, content] : {std::pair<QString, QByteArray> {QStringLiteral("/说明.txt"), a},
                                 std::pair<QString, QByteArray> {QStringLiteral("/子目录/data.bin"), b}}) {
        // Each file is closed at the end of its loop pass, before the pack reads it.
        QFile f(source + name);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(content);
    }
    const QString archive = dir.filePath(QStringLiteral("档案.vnx"));
    const QString password = QStringLiteral("密码secret");

    // Pack, with a progress poller on the record as the main window starts one.
    SignalLog pack;
    QThread* pollerThread = nullptr;
    // The poller's handler appends to values in the poller thread while the test thread reads the
    // list, so both sides take this mutex as long as that thread runs.
    QMutex valuesMutex;
    QList<int> values;
    QVERIFY(RunWorker(
        new Compress, &Compress::CompressSuccess,
        [&](Compress* w) { w->Run(archive, 1001, 0, password, QStringLiteral("user"), {source}); },
        [&](Compress* w) {
            QObject::connect(w, &Compress::SendCompressVars, [&](EngineRecordPtr record) {
                pollerThread = new QThread;
                auto* poller = new Progress;
                poller->moveToThread(pollerThread);
                // started is emitted in the new thread, so a direct connection runs Start there,
                // before that thread's event loop begins. The record pointer is captured by value
                // because this handler's argument is gone by then.
                QObject::connect(
                    pollerThread, &QThread::started, poller, [poller, record]() { poller->Start(record); },
                    Qt::DirectConnection);
                QObject::connect(poller, &Progress::sendProgressValue, [&](int v) {
                    QMutexLocker lock(&valuesMutex);
                    values.append(v);
                });
                // The poller lives in the thread that is ending, and Qt carries out deferred
                // deletions for such objects as the thread finishes.
                QObject::connect(pollerThread, &QThread::finished, poller, &QObject::deleteLater);
                // The QThread object belongs to the thread that created it, here the one the
                // signal was emitted in, and only that thread may give it away. The test's own
                // thread outlives the pack worker and later stops and deletes the object.
                pollerThread->moveToThread(QCoreApplication::instance()->thread());
                pollerThread->start();
            });
            QObject::connect(w, &Compress::EndCompress, [&](QString n, QString s, QString m) {
                pack.add(QStringLiteral("EndCompress"), {n, s, m});
            });
            QObject::connect(w, &Compress::sendyichang, [&]() { pack.add(QStringLiteral("sendyichang")); });
        }));
    // Lets queued box requests arrive first, because the next check is about there being none. If
    // there are some, their texts become the failure message.
    QCoreApplication::processEvents();
    QVERIFY2(m_boxes->texts().isEmpty(), qPrintable(m_boxes->texts().join(QLatin1Char('\n'))));
    QCOMPARE(pack.names(), QStringList {"EndCompress"});
    const QVariantList end = pack.args(QStringLiteral("EndCompress"));
    QCOMPARE(end[0].toString(), QStringLiteral("档案.vnx"));
    QCOMPARE(end[1].toString(), QString::number(QFileInfo(archive).size()));
    // QFileInfo reports size 0 for a file that does not exist, so the comparison above could match
    // on "0" without an archive. This line rules that out.
    QVERIFY(end[1].toLongLong() > 0);
    const QString mark = end[2].toString();
    // The mark is 32 bytes written as 64 upper-case digits. The check after it also refuses a mark
    // that was left all zero.
    QVERIFY(QRegularExpression(QStringLiteral("^[0-9A-F]{64}$")).match(mark).hasMatch());
    QVERIFY(mark != QString(64, QLatin1Char('0')));
    // The counters end equal, so the poller reports 100 once and falls silent.
    QVERIFY(pollerThread);
    // The macro evaluates its expression again and again for up to 30 seconds, so the lambda takes
    // the lock only for one look at the list and the poller can append in between.
    QTRY_VERIFY_WITH_TIMEOUT(
        [&]() {
            QMutexLocker lock(&valuesMutex);
            return !values.isEmpty() && values.last() == 100;
        }(),
        30000);
    // The order matters: quit ends the event loop, wait returns once the thread is finished, and
    // only then may the object be deleted. After that nothing appends any more, so values is read
    // without the lock below.
    pollerThread->quit();
    pollerThread->wait();
    delete pollerThread;
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QCOMPARE(values.count(100), 1);

    // Rule and mark, as the unpack flow reads them first.
    SignalLog rule;
    QVERIFY(RunWorker(
        new GetRule, &GetRule::EndGetRule, [&](GetRule* w) { w->Run(archive, dir.path(), password); },
        [&](GetRule* w) {
            QObject::connect(w, &GetRule::SendRuleAndFileId, [&](int r, QString m) {
                rule.add(QStringLiteral("rule"), {r, m});
            });
        }));
    // Rule and mark must both match what the pack reported: the rule as the number 1001, the mark
    // as the same text EndCompress carried.
    QCOMPARE(rule.args(QStringLiteral("rule")), (QVariantList {1001, mark}));

    // The root level lists the packed folder.
    SignalLog catalog;
    QVERIFY(RunWorker(
        new GetVnxFileCatalog, &GetVnxFileCatalog::EndGetVnxFileCatalog,
        [&](GetVnxFileCatalog* w) { w->Run(archive, password, 0); },
        [&](GetVnxFileCatalog* w) {
            QObject::connect(w, &GetVnxFileCatalog::CatalogMsg, [&](QMap<int, QVector<QString>> map) {
                catalog.add(QStringLiteral("map"), {QVariant::fromValue(map)});
            });
        }));
    const auto root = catalog.args(QStringLiteral("map")).value(0).value<CatalogMap>();
    QCOMPARE(root.size(), 1);
    // A row holds type, name, size and time in that order. Type 0 is a folder, and the time is 8
    // bytes, hence 16 digits.
    QCOMPARE(root.first().at(0), QStringLiteral("0"));
    QCOMPARE(root.first().at(1), QStringLiteral("资料"));
    QCOMPARE(root.first().at(3).size(), 16);

    // The whole archive comes out as it went in, with the same mark.
    const QString output = dir.filePath(QStringLiteral("输出"));
    QDir().mkpath(output);
    SignalLog unpack;
    // Id 0 is the root, so this list of one id unpacks the whole tree. The files land below the
    // packed folder's own name inside the output folder.
    QVERIFY(RunWorker(
        new DeCompress, &DeCompress::DecompressSuccess, [&](DeCompress* w) { w->Run(archive, output, password, {0}); },
        [&](DeCompress* w) {
            QObject::connect(w, &DeCompress::EndDeCompress, [&](QString n, QString s, QString m) {
                unpack.add(QStringLiteral("EndDeCompress"), {n, s, m});
            });
            QObject::connect(w, &DeCompress::sendyichang, [&]() { unpack.add(QStringLiteral("sendyichang")); });
        }));
    QCoreApplication::processEvents();
    QVERIFY2(m_boxes->texts().isEmpty(), qPrintable(m_boxes->texts().join(QLatin1Char('\n'))));
    QCOMPARE(unpack.names(), QStringList {"EndDeCompress"});
    QCOMPARE(unpack.args(QStringLiteral("EndDeCompress")).value(2).toString(), mark);
    QCOMPARE(readFile(output + QStringLiteral("/资料/说明.txt")), a);
    QCOMPARE(readFile(output + QStringLiteral("/资料/子目录/data.bin")), b);

    // A wrong password reaches the user as the rule reading's error box.
    SignalLog wrong;
    QVERIFY(RunWorker(
        new GetRule, &GetRule::EndGetRule, [&](GetRule* w) { w->Run(archive, dir.path(), QStringLiteral("wrong")); },
        [&](GetRule* w) {
            QObject::connect(w, &GetRule::FailedGetRule, [&]() { wrong.add(QStringLiteral("FailedGetRule")); });
        }));
    QCOMPARE(wrong.names(), QStringList {"FailedGetRule"});
    // The box may come after the worker has ended, so it is waited for. Only the beginning of its
    // text is compared, because the error number follows it.
    QVERIFY(m_boxes->waitForBoxes(1));
    QVERIFY(m_boxes->texts().first().startsWith(QStringLiteral("权限获取失败,请检查密码是否正确！错误编号:")));
    // The recorder is shared by the tests and later ones demand that there are no boxes, so the
    // expected one is removed here.
    m_boxes->clear();
}

void TestEngineBridgeReal::editsThroughTheWorkers()
{
    REQUIRE_EXPORTS("Varnix_Create", "Varnix_Insert", "Varnix_Rename", "Varnix_Delete", "Varnix_BrowseCatalog");
    QTemporaryDir dir;
    writeFile(dir.filePath(QStringLiteral("one.txt")), QByteArrayLiteral("one"));
    writeFile(dir.filePath(QStringLiteral("加入.txt")), QByteArrayLiteral("added"));
    const QString archive = dir.filePath(QStringLiteral("edits.vnx"));
    const QString password = QStringLiteral("pw123456");
    QVERIFY(RunWorker(
        new Compress, &Compress::CompressSuccess,
        [&](Compress* w) { w->Run(archive, 0, 0, password, QString(), {dir.filePath(QStringLiteral("one.txt"))}); },
        [](Compress*) {}));
    QCOMPARE(idOf(listFolder(archive, password, 0), QStringLiteral("one.txt")) >= 0, true);

    // Insert into the root, rename what was inserted, delete the first entry.
    SignalLog add;
    // EndAddFailed is the end signal given to RunWorker although this insert is meant to succeed.
    // That RunWorker returns true therefore says nothing about the outcome; the logged EndAddfile
    // does.
    QVERIFY(RunWorker(
        new AddFile, &AddFile::EndAddFailed,
        [&](AddFile* w) { w->Run(archive, {dir.filePath(QStringLiteral("加入.txt"))}, 0, password); },
        [&](AddFile* w) {
            QObject::connect(w, &AddFile::EndAddfile, [&]() { add.add(QStringLiteral("EndAddfile")); });
        }));
    QCOMPARE(add.names(), QStringList {"EndAddfile"});
    CatalogMap root = listFolder(archive, password, 0);
    const int added = idOf(root, QStringLiteral("加入.txt"));
    // 0 is the root folder and -1 means not found, so a real entry has an id above 0.
    QVERIFY(added > 0);
    // The size is a decimal text: "added" has 5 bytes.
    QCOMPARE(root.value(added).value(2), QStringLiteral("5"));

    QVERIFY(RunWorker(
        new RenameVnxFile, &RenameVnxFile::EndRenameFile,
        [&](RenameVnxFile* w) { w->Run(archive, password, quint32(added), QStringLiteral("改名.txt")); },
        [](RenameVnxFile*) {}));
    root = listFolder(archive, password, 0);
    // A rename must keep the entry's id, so the new name is looked up and compared with the id the
    // insert gave.
    QCOMPARE(idOf(root, QStringLiteral("改名.txt")), added);

    // The id to delete is looked up in the listing read after the rename, not remembered from an
    // earlier state of the archive.
    QVERIFY(RunWorker(
        new DeleteVnx, &DeleteVnx::EndDeleteFile,
        [&](DeleteVnx* w) { w->Run(archive, {idOf(root, QStringLiteral("one.txt"))}, password); }, [](DeleteVnx*) {}));
    root = listFolder(archive, password, 0);
    QCOMPARE(root.size(), 1);
    // Deleting one entry must not renumber the others: the inserted file still has the id it was
    // given.
    QCOMPARE(idOf(root, QStringLiteral("改名.txt")), added);
    QCoreApplication::processEvents();
    QVERIFY2(m_boxes->texts().isEmpty(), qPrintable(m_boxes->texts().join(QLatin1Char('\n'))));
}

void TestEngineBridgeReal::hash()
{
    REQUIRE_EXPORTS("Varnix_VNXHA");
    const QByteArray body = QByteArrayLiteral("{\"username\":\"a\"}");
    // With a fixed seed the digest has to be repeatable, and the neighbouring seed 18 has to give
    // another one for the same body.
    const EngineTextResult first = ComputeEngineHash(body, 17);
    QCOMPARE(int(first.status), int(EngineCallStatus::Ok));
    QVERIFY(QRegularExpression(QStringLiteral("^[0-9a-f]{32}$")).match(first.text).hasMatch());
    QCOMPARE(ComputeEngineHash(body, 17).text, first.text);
    QVERIFY(ComputeEngineHash(body, 18).text != first.text);
    // An empty body with seed 0 is the input most likely to leave a digest buffer untouched, so
    // the result must not be all zeros.
    QVERIFY(ComputeEngineHash(QByteArray(), 0).text != QString(32, QLatin1Char('0')));

    SignalLog log;
    QVERIFY(RunWorker(
        new HashCompute, &HashCompute::EndHash, [&](HashCompute* w) { w->Run(body); },
        [&](HashCompute* w) {
            QObject::connect(w, &HashCompute::sendHashValue, [&](QString h) { log.add(QStringLiteral("h"), {h}); });
        }));
    const QString fromWorker = log.args(QStringLiteral("h")).value(0).toString();
    bool matchesASeed = false;
    // The worker does not report which seed it used, so all 255 possible ones, 0 to 254, are tried
    // until one reproduces its text. That ties the worker to the synchronous form without fixing
    // the seed.
    for (int seed = 0; seed < 255 && !matchesASeed; ++seed)
        matchesASeed = ComputeEngineHash(body, quint8(seed)).text == fromWorker;
    QVERIFY(matchesASeed);
}

void TestEngineBridgeReal::cipher()
{
    REQUIRE_EXPORTS("Varnix_VNXSE");
    for (const QString& plain : {QStringLiteral("王小明"), QStringLiteral("1"), QString()}) {
        SignalLog enc;
        QVERIFY(RunWorker(
            new Encryption, &Encryption::EndEncryption, [&](Encryption* w) { w->Run(plain); },
            [&](Encryption* w) {
                QObject::connect(w, &Encryption::sendEncryptionString,
                                 [&](QString s) { enc.add(QStringLiteral("c"), {s}); });
            }));
        const QString cipher = enc.args(QStringLiteral("c")).value(0).toString();
        QVERIFY(QRegularExpression(QStringLiteral("^([0-9a-f]{2})+$")).match(cipher).hasMatch());
        QVERIFY(EncipherText(plain, DeploymentSettings::current().cipherKey).text != cipher); // fresh nonce each time

        SignalLog dec;
        QVERIFY(RunWorker(
            new decryption, &decryption::EndDecryption, [&](decryption* w) { w->Run(cipher); },
            [&](decryption* w) {
                QObject::connect(w, &decryption::sendDecryptionString,
                                 [&](QString s) { dec.add(QStringLiteral("p"), {s}); });
            }));
        QCOMPARE(dec.args(QStringLiteral("p")).value(0).toString(), plain);
    }

    // Four texts that are no cipher text. The last has 52 hexadecimal digits, so it converts
    // cleanly to 26 bytes and can only be refused for its content.
    for (const QString& stored : {QStringLiteral("0"), QStringLiteral("NULL"), QStringLiteral("eyJhbGciOiJIUzI1NiJ9"),
                                  QStringLiteral("0123456789abcdef0123456789abcdef0123456789abcdef0123")}) {
        SignalLog dec;
        QVERIFY(RunWorker(
            new decryption, &decryption::EndDecryption, [&](decryption* w) { w->Run(stored); },
            [&](decryption* w) {
                QObject::connect(w, &decryption::sendDecryptionString,
                                 [&](QString) { dec.add(QStringLiteral("sendDecryptionString")); });
                QObject::connect(w, &decryption::jiemiFailed, [&]() { dec.add(QStringLiteral("jiemiFailed")); });
            }));
        // Only the result and failure signals are logged here, so a list with the failure alone
        // also proves that no text was sent. The message names the stored text, since the loop has
        // no data rows to identify it.
        QVERIFY2(dec.names() == QStringList {"jiemiFailed"}, qPrintable(stored));
    }
    QCoreApplication::processEvents();
    // Failed decipherments are reported by signal only. The count is zero because the pack test
    // clears the recorder after its expected box.
    QCOMPARE(m_boxes->count(), 0);
}

QTEST_GUILESS_MAIN(TestEngineBridgeReal)
#include "tst_engine_bridge_real.moc"
