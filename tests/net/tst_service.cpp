// The request pipeline against the real varnix-service over HTTPS (its certificate trusted through the CA-file
// setting), with the real seeded request hash: a login, then two user searches whose hashes are computed side by
// side and arrive in the opposite order; each is accepted with its own hash, and the blanks inside the search
// texts reach the service. A request with another body's hash is refused, so the service really checks it.
// Every wait is for an event; the time-outs are last guards, long enough for a slow, busy machine.
#include "MessageRecorder.h"
#include "NetTestUtil.h"
#include "ServiceProcess.h"

#include "core/net/RequestPipeline.h"
#include "core/net/RequestThread.h"
#include "core/platform/DeploymentSettings.h"

#include "vnxcrypto.h"

#include <QJsonArray>
#include <QRandomGenerator>
#include <QSemaphore>
#include <QThread>
#include <QtTest>

#include <atomic>
#include <vector>

using namespace varnix;
using namespace varnix::test;

namespace {

// The last guard of every wait: a login or a search takes well under a second on an idle machine.
constexpr int GuardMs = 60000;

bool AllRequestsEnded()
{
    return RunningRequestThreads() == 0 && RequestPipeline::RunningHashThreads() == 0;
}

QString SeededHash(const QByteArray& data)
{
    const auto seed = static_cast<uint8_t>(QRandomGenerator::global()->bounded(255));
    return QString::fromStdString(vnxcrypto::seededHashHex(seed, data.toStdString()));
}

// The login password as the client sends it: enciphered under the shipped string-cipher key, in hex.
QString EncipheredPassword(const QString& password, const QString& key)
{
    const QByteArray plain = password.toUtf8();
    const QByteArray keyBytes = key.toUtf8();
    uint8_t block[64];
    for (uint8_t& b : block)
        b = static_cast<uint8_t>(QRandomGenerator::global()->bounded(255));
    std::vector<uint8_t> out(plain.size() + vnxcrypto::kCipherOverhead + 64);
    size_t outLen = out.size();
    const int rc = vnxcrypto::encipher(block, sizeof block, reinterpret_cast<const uint8_t*>(keyBytes.constData()),
                                       size_t(keyBytes.size()), reinterpret_cast<const uint8_t*>(plain.constData()),
                                       size_t(plain.size()), out.data(), &outLen);
    if (rc != 0)
        return QString();
    return QString::fromStdString(vnxcrypto::toHex(out.data(), outLen));
}

struct Outcome
{
    QMutex mutex;
    int code = -1;
    QString msg;
    QStringList nickNames;
};

RequestHooks Collect(Outcome* outcome)
{
    RequestHooks hooks;
    hooks.result = [outcome](int code, const QJsonObject& reply) {
        QMutexLocker lock(&outcome->mutex);
        outcome->code = code;
        outcome->msg = reply.value(QStringLiteral("msg")).toString();
        for (const QJsonValue& row : reply.value(QStringLiteral("data")).toArray())
            outcome->nickNames.append(row.toObject().value(QStringLiteral("nickName")).toString());
    };
    return hooks;
}

} // namespace

class ServiceTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanup();
    void twoHashedRequestsInFlightEachWithItsOwnHash();
    void aHashOfAnotherBodyIsRefused();
    void theEnginesHashIsAccepted();

private:
    ServiceProcess m_service {{QStringLiteral("--pwhash-cost"), QStringLiteral("min")}};
    MessageRecorder m_boxes;
    RequestPipeline m_pipeline;
};

void ServiceTest::initTestCase()
{
    QVERIFY2(m_service.start(), qPrintable(m_service.output()));
    QVERIFY(m_service.addUser(QStringLiteral("alice"), QStringLiteral("alice-pw-1"), QStringLiteral("Alice Smith"),
                              QStringLiteral("A-001"))
            > 0);
    QVERIFY(m_service.addUser(QStringLiteral("bob"), QStringLiteral("bob-pw-22"), QStringLiteral("Bob Jones"),
                              QStringLiteral("B-002"))
            > 0);

    DeploymentSettings settings = DeploymentSettings::current();
    settings.caFile = m_service.caFile();
    settings.requestTimeoutMs = GuardMs;
    DeploymentSettings::setCurrent(settings);

    m_pipeline.setHashFunction(&SeededHash);
    m_pipeline.setServerBase(m_service.baseUrl());
    m_pipeline.setNetworkOnline(true);

    QMutex mutex;
    QString token;
    connect(
        &m_pipeline, &RequestPipeline::LoginToken, this,
        [&](const QString& value) {
            QMutexLocker lock(&mutex);
            token = value;
        },
        Qt::DirectConnection);
    const QString password = EncipheredPassword(QStringLiteral("alice-pw-1"), settings.cipherKey);
    QVERIFY(!password.isEmpty());
    QVERIFY(m_pipeline.SendLogin(QJsonObject {{"userName", "alice"}, {"password", password}}, QStringLiteral("alice")));
    QTRY_VERIFY_WITH_TIMEOUT(AllRequestsEnded(), GuardMs);
    QMutexLocker lock(&mutex);
    QVERIFY2(!token.isEmpty(), qPrintable(m_boxes.texts().join(QLatin1Char('\n'))));
    m_pipeline.setToken(token);
    m_pipeline.setLoggedIn(true);
    disconnect(&m_pipeline, &RequestPipeline::LoginToken, this, nullptr);
}

void ServiceTest::cleanup()
{
    QTRY_VERIFY_WITH_TIMEOUT(AllRequestsEnded(), GuardMs);
    m_boxes.clear();
}

void ServiceTest::twoHashedRequestsInFlightEachWithItsOwnHash()
{
    // The first search's hash is held until the second search has been hashed, sent and answered: the hashes
    // arrive in the opposite order, and the second request went out while the first still waited.
    QSemaphore secondAnswered;
    std::atomic<bool> heldInOrder {false};
    m_pipeline.setHashFunction([&](const QByteArray& data) {
        if (data.contains("Alice"))
            heldInOrder = secondAnswered.tryAcquire(1, GuardMs);
        return SeededHash(data);
    });
    Outcome first;
    Outcome second;
    const auto search = [](const char* text) {
        return QJsonObject {{"searchValue", text}, {"pageNum", 1}, {"pageSize", 10}};
    };
    RequestHooks secondHooks = Collect(&second);
    const auto collectSecond = secondHooks.result;
    secondHooks.result = [&](int code, const QJsonObject& reply) {
        collectSecond(code, reply);
        secondAnswered.release();
    };
    QVERIFY(m_pipeline.SendGetUserList(search("Alice Smith"), Collect(&first)));
    QVERIFY(m_pipeline.SendGetUserList(search("Bob Jones"), secondHooks));
    QTRY_VERIFY_WITH_TIMEOUT(AllRequestsEnded(), GuardMs);
    QVERIFY2(heldInOrder, "the second search was not answered while the first one's hash waited");

    QMutexLocker lockFirst(&first.mutex);
    QMutexLocker lockSecond(&second.mutex);
    QCOMPARE(first.code, 200);
    QCOMPARE(second.code, 200);
    // Blanks inside the texts arrived: "Alice Smith" finds Alice only, "Bob Jones" Bob only.
    QCOMPARE(first.nickNames, QStringList {QStringLiteral("Alice Smith")});
    QCOMPARE(second.nickNames, QStringList {QStringLiteral("Bob Jones")});
    QCOMPARE(m_boxes.count(), 0);
    m_pipeline.setHashFunction(&SeededHash);
}

void ServiceTest::aHashOfAnotherBodyIsRefused()
{
    m_pipeline.setHashFunction([](const QByteArray&) { return SeededHash("{\"searchValue\":\"other\"}"); });
    Outcome outcome;
    QVERIFY(m_pipeline.SendGetUserList(QJsonObject {{"searchValue", "Alice"}, {"pageNum", 1}, {"pageSize", 10}},
                                       Collect(&outcome)));
    QTRY_VERIFY_WITH_TIMEOUT(AllRequestsEnded(), GuardMs);
    QVERIFY(m_boxes.waitForBoxes(1, GuardMs));
    QMutexLocker lock(&outcome.mutex);
    QCOMPARE(outcome.code, 500);
    QCOMPARE(m_boxes.texts(), QStringList {QStringLiteral("hash校验失败")});
    m_pipeline.setHashFunction(&SeededHash);
}

void ServiceTest::theEnginesHashIsAccepted()
{
    // The production hash: the engine library of the program folder through its hash worker.
    m_pipeline.setHashFunction(nullptr);
    Outcome outcome;
    QVERIFY(m_pipeline.SendGetUserList(QJsonObject {{"searchValue", "B-002"}, {"pageNum", 1}, {"pageSize", 10}},
                                       Collect(&outcome)));
    QTRY_VERIFY_WITH_TIMEOUT(AllRequestsEnded(), GuardMs);
    QMutexLocker lock(&outcome.mutex);
    QVERIFY2(outcome.code == 200, qPrintable(QStringLiteral("code %1 %2").arg(outcome.code).arg(outcome.msg)));
    QCOMPARE(outcome.nickNames, QStringList {QStringLiteral("Bob Jones")});
    m_pipeline.setHashFunction(&SeededHash);
}

QTEST_GUILESS_MAIN(ServiceTest)
#include "tst_service.moc"
