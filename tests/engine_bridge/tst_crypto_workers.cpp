// The hash and cipher workers and their synchronous forms against the fake engine: the bytes handed over, the
// text forms of the results, the failure signal, and threads that end when the engine is missing.
#include "WorkerHarness.h"

#include "FakeEngineControl.h"
#include "MessageRecorder.h"

#include "core/engine/CryptoWorkers.h"
#include "core/engine/EngineCalls.h"
#include "core/platform/DeploymentSettings.h"

#include <QRegularExpression>
#include <QTest>

using namespace varnix;
using namespace varnix::test;

namespace {

// The bytes go into the run lambda by value, while the log is passed as a pointer, so it has to
// outlive the call. The result is RunWorker's: true once the worker's thread has ended.
bool runHash(const QByteArray& data, SignalLog* log)
{
    return RunWorker(
        new HashCompute, &HashCompute::EndHash, [data](HashCompute* w) { w->Run(data); },
        [log](HashCompute* w) {
            QObject::connect(w, &HashCompute::sendHashValue,
                             [log](QString hash) { log->add(QStringLiteral("sendHashValue"), {hash}); });
            // The end signal is logged as well as handed to RunWorker, so callers can check that
            // it comes last and that nothing else was sent.
            QObject::connect(w, &HashCompute::EndHash, [log]() { log->add(QStringLiteral("EndHash")); });
        });
}

bool runEncipher(const QString& text, SignalLog* log, const QString& key = QString())
{
    // A key is set before RunWorker starts anything, so it is in place when Run is called. An
    // empty key leaves the worker on its default, which cipherKeyIsHandedOverAsUtf8 compares with
    // the cipher key of the current deployment settings.
    auto* worker = new Encryption;
    if (!key.isEmpty())
        worker->setKey(key);
    return RunWorker(
        worker, &Encryption::EndEncryption, [text](Encryption* w) { w->Run(text); },
        [log](Encryption* w) {
            QObject::connect(w, &Encryption::sendEncryptionString,
                             [log](QString s) { log->add(QStringLiteral("sendEncryptionString"), {s}); });
            // Success and failure get different names in the log, so one comparison of the name
            // list shows which of the two came and that the other did not.
            QObject::connect(w, &Encryption::jiamiFailed, [log]() { log->add(QStringLiteral("jiamiFailed")); });
            QObject::connect(w, &Encryption::EndEncryption, [log]() { log->add(QStringLiteral("EndEncryption")); });
        });
}

bool runDecipher(const QString& text, SignalLog* log, const QString& key = QString())
{
    // Works like runEncipher, with the text taken as the stored cipher form. Passing a key other
    // than the one used for enciphering is how the tests provoke a failure.
    auto* worker = new decryption;
    if (!key.isEmpty())
        worker->setKey(key);
    return RunWorker(
        worker, &decryption::EndDecryption, [text](decryption* w) { w->Run(text); },
        [log](decryption* w) {
            QObject::connect(w, &decryption::sendDecryptionString,
                             [log](QString s) { log->add(QStringLiteral("sendDecryptionString"), {s}); });
            QObject::connect(w, &decryption::jiemiFailed, [log]() { log->add(QStringLiteral("jiemiFailed")); });
            QObject::connect(w, &decryption::EndDecryption, [log]() { log->add(QStringLiteral("EndDecryption")); });
        });
}

} // namespace

class TestCryptoWorkers : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanupTestCase();

    void hashText();
    void hashOfNothingStillCallsTheEngine();
    void cipherRoundTrip();
    void cipherKeyIsHandedOverAsUtf8();
    void notACipherTextFails_data();
    void notACipherTextFails();
    void failingEncipherment();
    void missingEngineEndsTheThreadsSilently_data();
    void missingEngineEndsTheThreadsSilently();

private:
    // One fake engine and one recorder serve the whole run. Script and call list are therefore
    // shared between tests, and init has to reset them.
    FakeEngine* m_fake = nullptr;
    MessageRecorder* m_boxes = nullptr;
};

void TestCryptoWorkers::initTestCase()
{
    m_fake = new FakeEngine;
    m_boxes = new MessageRecorder;
}

// Qt Test runs this before each test function and before each data row. It brings back the
// complete fake library after a row that switched to a lacking one, and it lets the tests count
// calls from zero.
void TestCryptoWorkers::init()
{
    FakeEngine::use();
    m_fake->setScript(QJsonObject());
    m_fake->clearCalls();
}

void TestCryptoWorkers::cleanupTestCase()
{
    // Events still queued are delivered first, so a box requested late is counted before the check
    // below.
    QCoreApplication::processEvents();
    QCOMPARE(m_boxes->count(), 0); // these workers never show a box
}

void TestCryptoWorkers::hashText()
{
    // A fixed digest makes the worker's text predictable although its seed is not. The script is
    // cleared further down so that the fake computes a digest from the seed again.
    m_fake->setScript({{"digest", "0a1b2c3d4e5f60718293a4b5c6d7e8f9"}});
    SignalLog log;
    const QByteArray body = QByteArrayLiteral("{\"a\":\"John Smith\"}");
    QVERIFY(runHash(body, &log));
    // The extra parentheses keep the comma inside the braces from being read as a separator of
    // macro arguments.
    QCOMPARE(log.names(), (QStringList {"sendHashValue", "EndHash"}));
    QCOMPARE(log.args(QStringLiteral("sendHashValue")).value(0).toString(),
             QStringLiteral("0a1b2c3d4e5f60718293a4b5c6d7e8f9"));
    const QList<QJsonObject> calls = m_fake->calls(QStringLiteral("Varnix_VNXHA"));
    QCOMPARE(calls.size(), 1);
    QCOMPARE(FakeEngine::hexField(calls[0]["data"]), body);
    QCOMPARE(calls[0]["len"].toInt(), body.size());
    QCOMPARE(calls[0]["outLen"].toInt(), 16);
    // The worker chooses the seed itself, so only its range can be checked: 0 to 254, with 255
    // left out.
    QVERIFY(calls[0]["seed"].toInt() >= 0 && calls[0]["seed"].toInt() <= 254);

    // The synchronous form gives the same text for the same seed.
    m_fake->setScript(QJsonObject());
    const EngineTextResult sync = ComputeEngineHash(body, 7);
    QCOMPARE(int(sync.status), int(EngineCallStatus::Ok));
    // With seed 7, byte 0 is 7 xor 0 = 07, byte 7 is 7 xor 7 = 00, byte 8 is 7 xor 8 = 0f and byte
    // 15 is 7 xor 15 = 08.
    QCOMPARE(sync.text, QStringLiteral("07060504030201000f0e0d0c0b0a0908")); // the fake's digest: seed xor i
}

void TestCryptoWorkers::hashOfNothingStillCallsTheEngine()
{
    SignalLog log;
    QVERIFY(runHash(QByteArray(), &log));
    QCOMPARE(log.names(), (QStringList {"sendHashValue", "EndHash"}));
    // No digest is scripted here, so the text depends on the worker's seed. Only its form is
    // fixed: 16 bytes as 32 lower-case digits.
    QVERIFY(QRegularExpression(QStringLiteral("^[0-9a-f]{32}$"))
                .match(log.args(QStringLiteral("sendHashValue")).value(0).toString())
                .hasMatch());
    const QList<QJsonObject> calls = m_fake->calls(QStringLiteral("Varnix_VNXHA"));
    QCOMPARE(calls.size(), 1);
    QCOMPARE(calls[0]["len"].toInt(), 0);
    // Even with length 0 the engine must be given a data pointer that is not null.
    QVERIFY(calls[0]["dataPresent"].toBool());
}

void TestCryptoWorkers::cipherRoundTrip()
{
    // The empty text is part of the round trip: its cipher text still has to hold at least one
    // pair of digits, and deciphering it has to give the empty text back.
    for (const QString& plain : {QStringLiteral("张三 user@example.com"), QString(), QStringLiteral("1")}) {
        SignalLog enc;
        QVERIFY(runEncipher(plain, &enc));
        QCOMPARE(enc.names(), (QStringList {"sendEncryptionString", "EndEncryption"}));
        const QString cipher = enc.args(QStringLiteral("sendEncryptionString")).value(0).toString();
        QVERIFY(QRegularExpression(QStringLiteral("^([0-9a-f]{2})+$")).match(cipher).hasMatch());

        SignalLog dec;
        QVERIFY(runDecipher(cipher, &dec));
        QCOMPARE(dec.names(), (QStringList {"sendDecryptionString", "EndDecryption"}));
        QCOMPARE(dec.args(QStringLiteral("sendDecryptionString")).value(0).toString(), plain);
    }
    // Enciphering hands over a 64-byte block of values 0 to 254 and the input without a zero byte; deciphering a
    // block of zeros.
    const QList<QJsonObject> calls = m_fake->calls(QStringLiteral("Varnix_VNXSE"));
    // Three texts with two calls each. Even indexes are encipherments (mode 0) and odd ones
    // decipherments (mode 1), so calls[2] belongs to the empty text.
    QCOMPARE(calls.size(), 6);
    const QByteArray block = FakeEngine::hexField(calls[0]["block"]);
    QCOMPARE(block.size(), 64);
    QVERIFY(!block.contains(char(255)));
    // The length counts UTF-8 bytes, not characters: the two Chinese characters take 6 bytes and
    // the 17 others one each, so 23 bytes for 19 characters.
    QCOMPARE(calls[0]["inLen"].toInt(), QStringLiteral("张三 user@example.com").toUtf8().size());
    QCOMPARE(calls[0]["mode"].toInt(), 0);
    QCOMPARE(FakeEngine::hexField(calls[1]["block"]), QByteArray(64, '\0'));
    QCOMPARE(calls[1]["mode"].toInt(), 1);
    QCOMPARE(calls[2]["inLen"].toInt(), 0); // the empty text
}

void TestCryptoWorkers::cipherKeyIsHandedOverAsUtf8()
{
    SignalLog enc;
    QVERIFY(runEncipher(QStringLiteral("x"), &enc));
    // value(0) gives an empty object when no call was recorded, so a worker that never reached the
    // engine fails the comparison instead of reading past the list.
    QCOMPARE(FakeEngine::hexField(m_fake->calls().value(0)["key"]), DeploymentSettings::current().cipherKey.toUtf8());
    QCOMPARE(m_fake->calls().value(0)["keyLen"].toInt(), 21);

    // A text enciphered under one key does not decipher under another.
    const QString cipher = enc.args(QStringLiteral("sendEncryptionString")).value(0).toString();
    SignalLog other;
    QVERIFY(runDecipher(cipher, &other, QStringLiteral("另一个密钥")));
    // With the wrong key no text is sent at all. The failure signal takes its place, and the end
    // signal still follows.
    QCOMPARE(other.names(), (QStringList {"jiemiFailed", "EndDecryption"}));
    QCOMPARE(FakeEngine::hexField(m_fake->calls().value(1)["key"]), QStringLiteral("另一个密钥").toUtf8());

    // The synchronous forms with a key of their own.
    const EngineTextResult sealed = EncipherText(QStringLiteral("令牌"), QStringLiteral("install-key"));
    QCOMPARE(int(sealed.status), int(EngineCallStatus::Ok));
    QCOMPARE(DecipherText(sealed.text, QStringLiteral("install-key")).text, QStringLiteral("令牌"));
    // A wrong key is reported as Failed, which callers can tell from the EngineMissing status that
    // missingEngineEndsTheThreadsSilently expects.
    QCOMPARE(int(DecipherText(sealed.text, QStringLiteral("shipped")).status), int(EngineCallStatus::Failed));
}

void TestCryptoWorkers::notACipherTextFails_data()
{
    QTest::addColumn<QString>("stored");
    QTest::addColumn<QByteArray>("handedOver");
    // A lone digit still becomes one byte, and a pair that is not hexadecimal is dropped. None of
    // the pairs in "NULL" or in the token row is hexadecimal, so both of those leave no bytes.
    QTest::newRow("0") << QStringLiteral("0") << QByteArray(1, '\0');
    QTest::newRow("NULL") << QStringLiteral("NULL") << QByteArray();
    QTest::newRow("plain token") << QStringLiteral("eyJhbGciOiJIUzI1NiJ9") << HexPairsToBytes("eyJhbGciOiJIUzI1NiJ9");
}

void TestCryptoWorkers::notACipherTextFails()
{
    QFETCH(QString, stored);
    QFETCH(QByteArray, handedOver);
    SignalLog log;
    QVERIFY(runDecipher(stored, &log));
    QCOMPARE(log.names(), (QStringList {"jiemiFailed", "EndDecryption"}));
    const QJsonObject call = m_fake->calls().value(0);
    QCOMPARE(call["inLen"].toInt(), handedOver.size());
    QCOMPARE(FakeEngine::hexField(call["in"]), handedOver);
}

void TestCryptoWorkers::failingEncipherment()
{
    // The script maps an export name to the number its calls return. Any number but 0 has to
    // surface as jiamiFailed, with the end signal after it.
    m_fake->setScript({{"errors", QJsonObject {{"Varnix_VNXSE", 1}}}});
    SignalLog log;
    QVERIFY(runEncipher(QStringLiteral("abc"), &log));
    QCOMPARE(log.names(), (QStringList {"jiamiFailed", "EndEncryption"}));
}

void TestCryptoWorkers::missingEngineEndsTheThreadsSilently_data()
{
    QTest::addColumn<QString>("library");
    QTest::newRow("library missing") << FakeEngine::missingLibraryPath();
    QTest::newRow("hash export missing") << FakeEngine::libraryWithout(QStringLiteral("Varnix_VNXHA"));
    QTest::newRow("cipher export missing") << FakeEngine::libraryWithout(QStringLiteral("Varnix_VNXSE"));
}

void TestCryptoWorkers::missingEngineEndsTheThreadsSilently()
{
    QFETCH(QString, library);
    FakeEngine::use(library);
    // The path of a library lacking an export contains that export's name, so the test is turned
    // round: a path with VNXSE lacks only the cipher, which leaves the hash working. The path of
    // the absent library holds neither name, so both flags are true.
    const bool hashMissing = !library.contains(QLatin1String("VNXSE"));
    const bool cipherMissing = !library.contains(QLatin1String("VNXHA"));

    // Each thread ends (RunWorker returns true) and only the End signal comes where the engine is missing.
    SignalLog hash, enc, dec;
    QVERIFY(runHash(QByteArrayLiteral("data"), &hash));
    QVERIFY(runEncipher(QStringLiteral("abc"), &enc));
    QVERIFY(runDecipher(QStringLiteral("fe00"), &dec));
    // A working engine yields two names, a result or a failure and then the end signal, so a size
    // of 1 means that only the end came. Whether "fe00" deciphers therefore makes no difference
    // here.
    QCOMPARE(hash.names().size() == 1, hashMissing);
    QCOMPARE(enc.names().size() == 1, cipherMissing);
    QCOMPARE(dec.names().size() == 1, cipherMissing);
    QCOMPARE(hash.names().last(), QStringLiteral("EndHash"));
    QCOMPARE(enc.names().last(), QStringLiteral("EndEncryption"));
    QCOMPARE(dec.names().last(), QStringLiteral("EndDecryption"));
    if (cipherMissing) {
        QCOMPARE(int(EncipherText(QStringLiteral("a"), QStringLiteral("k")).status),
                 int(EngineCallStatus::EngineMissing));
        QCOMPARE(int(DecipherText(QStringLiteral("fe00"), QStringLiteral("k")).status),
                 int(EngineCallStatus::EngineMissing));
    }
    // Calls that found no engine must leave the count of running calls balanced too, otherwise it
    // would stay above zero after the threads have ended.
    QCOMPARE(EngineCalls::instance().inFlight(), 0);
}

// The guiless main creates a QCoreApplication, so the tests have an event loop but need no
// display. The moc include below is needed because the Q_OBJECT class is defined in this source
// file.
QTEST_GUILESS_MAIN(TestCryptoWorkers)
#include "tst_crypto_workers.moc"
