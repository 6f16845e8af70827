// The request pipeline against the canned server, with a deterministic stand-in for the engine's hash: each
// request's body form, headers and hash, the purpose signals, which result signals each request reaches, the
// preconditions, hashes that arrive out of order, a missing engine, and that every thread ends.
#include "CannedHttpServer.h"
#include "MessageRecorder.h"
#include "NetTestUtil.h"
#include "PostedEvents.h"

#include "core/net/RequestBody.h"
#include "core/net/RequestPipeline.h"
#include "core/net/RequestThread.h"
#include "core/platform/DeploymentSettings.h"

#include <QJsonArray>
#include <QPointer>
#include <QSemaphore>
#include <QThread>
#include <QtTest>

#include <atomic>

using namespace varnix;
using namespace varnix::test;

// Lets Endpoint be the type of a test table column. It must stand outside any namespace and before
// the first addColumn or QFETCH that uses the type.
Q_DECLARE_METATYPE(varnix::Endpoint)

namespace {

// The last guard of every wait; each wait is for an event that comes in milliseconds on an idle machine.
constexpr int GuardMs = 30000;

// The pipeline holds this token as its own, while kGivenToken is passed along with a single Send.
// Two different values show which of them a request put into its header.
const QString kSessionToken = QStringLiteral("sess-token");
const QString kGivenToken = QStringLiteral("given-token");

// Logs the name of each listed signal and drops its arguments. The connections are direct, so an
// entry is made on the emitting thread at the moment of emission, and the order in the log is the
// order of the signals.
void RecordPipeline(RequestPipeline* p, EventLog* log)
{
    // Generic because the signals have different signatures. The inner lambda takes no arguments,
    // which Qt allows for a signal with any parameters.
    auto on = [p, log](auto signal, const char* name) {
        QObject::connect(
            p, signal, p, [log, name]() { log->add(QString::fromLatin1(name)); }, Qt::DirectConnection);
    };
    // A signal missing from this list is never logged, so a test that expects an empty log would
    // not notice it. Add new pipeline signals here.
    on(&RequestPipeline::CompressOrDeCompressMsg, "CompressOrDeCompressMsg");
    on(&RequestPipeline::LoginHashComplete, "LoginHashComplete");
    on(&RequestPipeline::SelectUserMsg, "SelectUserMsg");
    on(&RequestPipeline::GetVersionHashComplete, "GetVersionHashComplete");
    on(&RequestPipeline::RequestYanzhengmaHashComplete, "RequestYanzhengmaHashComplete");
    on(&RequestPipeline::ConfirDelete, "ConfirDelete");
    on(&RequestPipeline::iscanDecompress, "iscanDecompress");
    on(&RequestPipeline::SelectNewUserList, "SelectNewUserList");
    on(&RequestPipeline::GetUserSuggests, "GetUserSuggests");
    on(&RequestPipeline::SelectNewestFiveMsg, "SelectNewestFiveMsg");
    on(&RequestPipeline::DeviceIdReady, "DeviceIdReady");
    on(&RequestPipeline::SecretLogAddResult, "SecretLogAddResult");
    on(&RequestPipeline::LoginResult, "LoginResult");
    on(&RequestPipeline::LoginToken, "LoginToken");
    on(&RequestPipeline::LoginData, "LoginData");
    on(&RequestPipeline::LoginEnded, "LoginEnded");
    on(&RequestPipeline::UserListReply, "UserListReply");
    on(&RequestPipeline::VersionResult, "VersionResult");
    on(&RequestPipeline::VersionReply, "VersionReply");
    on(&RequestPipeline::VerificationCodeResult, "VerificationCodeResult");
    on(&RequestPipeline::SignOutResult, "SignOutResult");
    on(&RequestPipeline::CanDecompressResult, "CanDecompressResult");
    on(&RequestPipeline::FeedbackResult, "FeedbackResult");
    on(&RequestPipeline::RecordListResult, "RecordListResult");
    on(&RequestPipeline::RecordListReply, "RecordListReply");
    on(&RequestPipeline::LogoutResult, "LogoutResult");
    on(&RequestPipeline::NoticeReply, "NoticeReply");
    on(&RequestPipeline::LatelyUserListResult, "LatelyUserListResult");
    on(&RequestPipeline::LatelyUserListReply, "LatelyUserListReply");
    on(&RequestPipeline::LoginExpired, "LoginExpired");
}

// Turns a list separated by blanks into the form EventLog returns. Empty parts are skipped, so an
// empty text gives an empty list and not a list with one empty name.
QStringList Split(const char* names)
{
    return QString::fromLatin1(names).split(QLatin1Char(' '), Qt::SkipEmptyParts);
}

} // namespace

// Every test, and every row of a table, gets its own server, pipeline and message recorder from
// init, and cleanup takes them down again. Requests run through a hash thread, where a hash is
// needed, and a request thread, so tests call waitIdle before they claim that something did not
// happen.
class PipelineTest : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void eachRequestTravelsAsItsRowSays_data();
    void eachRequestTravelsAsItsRowSays();
    void preconditions_data();
    void preconditions();
    void eachRequestCarriesItsOwnHashWhenHashesArriveOutOfOrder();
    void deviceIdAndVersionSideBySide();
    void missingEngineSendsNothingAndALaterSearchGoesOut();
    void loginWithoutUserNameIsNotSent();
    void purposeWithoutRequest();
    void hooksRunPerRequestAndDoneAfterAFailure();
    void doneEndsEveryRequestThatWasSent_data();
    void doneEndsEveryRequestThatWasSent();
    void hooksBoundToAContext_data();
    void hooksBoundToAContext();
    void sentFromAWorkerThreadThatEndsAtOnce();

private:
    void waitIdle();

    // These three are created in init and deleted in cleanup, so a test must not keep them beyond
    // its own row.
    MessageRecorder* m_boxes = nullptr;
    CannedHttpServer* m_server = nullptr;
    RequestPipeline* m_pipeline = nullptr;
    // A member, not created per row, so it outlives the pipeline whose signals write to it. Tests
    // with two rounds clear it in between.
    EventLog m_log;
};

void PipelineTest::init()
{
    m_boxes = new MessageRecorder;
    DeploymentSettings settings = DeploymentSettings::current();
    // The request timeout is raised to the limit of the test's own waits, so that a slow machine
    // does not turn a late reply into a network failure. The other settings keep their current
    // values.
    settings.requestTimeoutMs = GuardMs;
    settings.caFile.clear();
    DeploymentSettings::setCurrent(settings);
    m_server = new CannedHttpServer;
    QVERIFY(m_server->start());
    m_pipeline = new RequestPipeline;
    m_pipeline->setHashFunction([](const QByteArray& data) { return Md5Hex(data); });
    m_pipeline->setServerBase(m_server->serviceBase());
    m_pipeline->setToken(kSessionToken);
    // Online and logged in is the starting point, so that requests pass their preconditions. Tests
    // of the preconditions change these flags afterwards.
    m_pipeline->setNetworkOnline(true);
    m_pipeline->setLoggedIn(true);
    m_log.clear();
    RecordPipeline(m_pipeline, &m_log);
}

// Waits until no hash or request thread runs, then lets posted events run. The waiting macro keeps
// processing events, which the canned server needs in order to answer on this thread.
void PipelineTest::waitIdle()
{
    QTRY_VERIFY_WITH_TIMEOUT(RequestPipeline::RunningHashThreads() == 0 && RunningRequestThreads() == 0, GuardMs);
    // What the ended threads posted (boxes, DeviceIdReady, bound hooks) has run, and what that posted in turn.
    QVERIFY(RunPostedEvents(3));
}

void PipelineTest::cleanup()
{
    // Nothing may be deleted while a thread can still use it. The pipeline goes first, then the
    // server it talks to, and the recorder last, so that boxes are caught up to the end.
    waitIdle();
    delete m_pipeline;
    delete m_server;
    delete m_boxes;
}

// One row per endpoint. Where hashed is true, both lists start with the purpose signal that
// announces the hash. Rows without a hash have no such signal.
void PipelineTest::eachRequestTravelsAsItsRowSays_data()
{
    QTest::addColumn<Endpoint>("endpoint");
    QTest::addColumn<QJsonObject>("body");
    QTest::addColumn<QByteArray>("path");
    QTest::addColumn<bool>("indented");
    QTest::addColumn<bool>("hashed");
    QTest::addColumn<QByteArray>("authorization");
    QTest::addColumn<QStringList>("on200");
    QTest::addColumn<QStringList>("on501");

    // The pipeline's own token as a header value. An empty authorization in a row means that the
    // header must be absent.
    const QByteArray session = "Bearer sess-token";
    const QJsonObject none;
    // The only row that is both indented and hashed, so it shows that the line breaks sent in the
    // body do not count in the hash. It is also the only one that uses the token given with the
    // call.
    QTest::newRow("secretLog/add") << Endpoint::SecretLogAdd << QJsonObject {{"fileName", "a b.vnx"}, {"type", "0"}}
                                   << QByteArray("server/secretLog/add") << true << true
                                   << QByteArray("Bearer given-token")
                                   << Split("CompressOrDeCompressMsg SecretLogAddResult")
                                   << Split("CompressOrDeCompressMsg SecretLogAddResult LoginExpired");
    // Login carries no token, and code 501 does not count as an expired session here: the list has
    // no LoginExpired, but LoginEnded still comes. LoginToken and LoginData appear only with the
    // first answer, which holds data.
    QTest::newRow("login") << Endpoint::Login << QJsonObject {{"username", "张 三"}, {"password", "00ff"}}
                           << QByteArray("server/user/login") << false << true << QByteArray()
                           << Split("LoginHashComplete LoginResult LoginToken LoginData LoginEnded")
                           << Split("LoginHashComplete LoginResult LoginEnded");
    // This request has a reply signal but no result signal, so with 501 only the purpose signal
    // and LoginExpired remain.
    QTest::newRow("getUserList") << Endpoint::GetUserList
                                 << QJsonObject {{"keyword", "John Smith"}, {"pageNum", 1}, {"pageSize", 10}}
                                 << QByteArray("server/user/getUserList") << false << true << session
                                 << Split("SelectUserMsg UserListReply") << Split("SelectUserMsg LoginExpired");
    // With 501 the result is still reported, but neither the reply nor LoginExpired follows.
    QTest::newRow("getCurrentVersion") << Endpoint::GetCurrentVersion << QJsonObject {{"clientType", "linux"}}
                                       << QByteArray("server/version/getCurrentVersion") << false << true << session
                                       << Split("GetVersionHashComplete VersionResult VersionReply")
                                       << Split("GetVersionHashComplete VersionResult");
    QTest::newRow("sendVerificationCode") << Endpoint::SendVerificationCode << QJsonObject {{"type", "1"}}
                                          << QByteArray("server/user/sendVerificationCode") << false << true << session
                                          << Split("RequestYanzhengmaHashComplete VerificationCodeResult")
                                          << Split("RequestYanzhengmaHashComplete VerificationCodeResult "
                                                   "LoginExpired");
    QTest::newRow("signOut") << Endpoint::SignOut << QJsonObject {{"verificationCode", "0123"}}
                             << QByteArray("server/user/signOut") << false << true << session
                             << Split("ConfirDelete SignOutResult") << Split("ConfirDelete SignOutResult LoginExpired");
    // The empty and the non-ASCII values check that the body reaches the server byte for byte as
    // Qt writes it, and that the hash is taken over those same bytes.
    QTest::newRow("judgmentDecrypt") << Endpoint::JudgmentDecrypt
                                     << QJsonObject {{"fileId", "AB"}, {"mac", ""}, {"vnxHash", "未计算"}}
                                     << QByteArray("server/secretLog/judgmentDecrypt") << false << true << session
                                     << Split("iscanDecompress CanDecompressResult")
                                     << Split("iscanDecompress CanDecompressResult LoginExpired");
    QTest::newRow("feedback/add") << Endpoint::Feedback
                                  << QJsonObject {{"content", "it is slow"}, {"types", QJsonArray {"0", "2"}}}
                                  << QByteArray("server/feedback/add") << false << true << session
                                  << Split("GetUserSuggests FeedbackResult")
                                  << Split("GetUserSuggests FeedbackResult LoginExpired");
    // Result and reply are separate steps: the result comes with either code, the reply only with
    // 200.
    QTest::newRow("secretLog/list") << Endpoint::SecretLogList << QJsonObject {{"type", "0"}}
                                    << QByteArray("server/secretLog/list") << false << true << session
                                    << Split("SelectNewestFiveMsg RecordListResult RecordListReply")
                                    << Split("SelectNewestFiveMsg RecordListResult LoginExpired");
    // An empty object still gives a body, braces with a line break between them, because the
    // indented form is used.
    QTest::newRow("logout") << Endpoint::Logout << none << QByteArray("server/user/logout") << true << false << session
                            << Split("LogoutResult") << Split("LogoutResult LoginExpired");
    // Sent without a token and without a hash. With 501 not even an expiry signal comes.
    QTest::newRow("notice/list") << Endpoint::NoticeList << none << QByteArray("server/notice/list") << true << false
                                 << QByteArray() << Split("NoticeReply") << QStringList();
    QTest::newRow("getLatelyUserList") << Endpoint::GetLatelyUserList << none
                                       << QByteArray("server/user/getLatelyUserList") << true << false << session
                                       << Split("LatelyUserListResult LatelyUserListReply")
                                       << Split("LatelyUserListResult LoginExpired");
    // Emits no signal with either answer, so this row rests on the recorded requests and the
    // message box alone.
    QTest::newRow("addMac") << Endpoint::AddMac << QJsonObject {{"mac", "AA:BB:CC:DD:EE:FF"}, {"name", "my pc"}}
                            << QByteArray("server/user/addMac") << true << false << QByteArray() << QStringList()
                            << QStringList();
}

// Sends the same request twice, answered first with code 200 and then with 501, and compares the
// signals after each round. What was sent is checked at the end for both, since the answer must
// not influence it.
void PipelineTest::eachRequestTravelsAsItsRowSays()
{
    QFETCH(Endpoint, endpoint);
    QFETCH(QJsonObject, body);
    QFETCH(QByteArray, path);
    QFETCH(bool, indented);
    QFETCH(bool, hashed);
    QFETCH(QByteArray, authorization);
    QFETCH(QStringList, on200);
    QFETCH(QStringList, on501);

    const QByteArray expectedBody
        = QJsonDocument(body).toJson(indented ? QJsonDocument::Indented : QJsonDocument::Compact);
    // First an ordinary answer, then the login-expired answer: the signals each reaches are the request's own.
    m_server->enqueue(CannedReply::json(R"({"code":200,"msg":"ok","data":{"token":"tk"}})"));
    // The token and the user name go to every endpoint, so that the rows also show which requests
    // ignore them. The name must not be empty, because a login without one is never sent.
    QVERIFY(m_pipeline->Send(endpoint, body, {}, kGivenToken, QStringLiteral("someone")));
    // The arrival alone is not enough: the reply must also be read and its signals emitted, which
    // waitIdle waits for.
    QVERIFY(m_server->waitForRequests(1));
    waitIdle();
    QCOMPARE(m_log.events(), on200);

    m_log.clear();
    m_server->enqueue(CannedReply::json(R"({"code":501,"msg":"expired"})"));
    QVERIFY(m_pipeline->Send(endpoint, body, {}, kGivenToken, QStringLiteral("someone")));
    QVERIFY(m_server->waitForRequests(2));
    waitIdle();
    QCOMPARE(m_log.events(), on501);
    // Counts both rounds together, so the 200 answer must show no box and the 501 answer exactly
    // one. This includes requests that emit no LoginExpired; only login stays silent.
    QCOMPARE(m_boxes->count(), endpoint == Endpoint::Login ? 0 : 1);

    for (const RecordedRequest& request : m_server->requests()) {
        QCOMPARE(request.path, QByteArray("/varnix/") + path);
        QCOMPARE(request.body, expectedBody);
        QCOMPARE(request.header("Authorization"), authorization);
        // Comparing the value cannot tell a missing header from an empty one, so its presence is
        // checked separately.
        QCOMPARE(request.hasHeader("Authorization"), !authorization.isEmpty());
        QCOMPARE(request.hasHeader("hash"), hashed);
        if (hashed) // over the body with its blanks and line feeds removed, as the service checks it
            QCOMPARE(QString::fromLatin1(request.header("hash")), Md5Hex(StripBlanks(expectedBody)));
    }
}

// Each row sets the two flags and says whether Send may go ahead. In the offline rows loggedIn
// stays true, so only the missing network can be the reason for the refusal.
void PipelineTest::preconditions_data()
{
    QTest::addColumn<Endpoint>("endpoint");
    QTest::addColumn<bool>("online");
    QTest::addColumn<bool>("loggedIn");
    QTest::addColumn<bool>("sent");

    QTest::newRow("login offline") << Endpoint::Login << false << true << false;
    QTest::newRow("version offline") << Endpoint::GetCurrentVersion << false << true << false;
    QTest::newRow("permission question offline") << Endpoint::JudgmentDecrypt << false << true << false;
    QTest::newRow("device registration offline") << Endpoint::AddMac << false << true << false;
    // The opposite case: online, so only the missing login can stop these four.
    QTest::newRow("user search logged out") << Endpoint::GetUserList << true << false << false;
    QTest::newRow("feedback logged out") << Endpoint::Feedback << true << false << false;
    QTest::newRow("record list logged out") << Endpoint::SecretLogList << true << false << false;
    QTest::newRow("recent users logged out") << Endpoint::GetLatelyUserList << true << false << false;
    // Both flags are false and the request still goes out, so this endpoint checks neither of
    // them.
    QTest::newRow("record offline, logged out: still sent") << Endpoint::SecretLogAdd << false << false << true;
    QTest::newRow("account cancellation ignores the online flag") << Endpoint::SignOut << false << false << true;
    QTest::newRow("version logged out") << Endpoint::GetCurrentVersion << true << false << true;
    QTest::newRow("notices offline") << Endpoint::NoticeList << false << false << true;
}

void PipelineTest::preconditions()
{
    QFETCH(Endpoint, endpoint);
    QFETCH(bool, online);
    QFETCH(bool, loggedIn);
    QFETCH(bool, sent);

    m_pipeline->setNetworkOnline(online);
    m_pipeline->setLoggedIn(loggedIn);
    // Queued for every row. Where Send refuses, it simply stays unused.
    m_server->enqueue(CannedReply::json(R"({"code":200})"));
    // Send gives its verdict at once, before any thread has finished, so the caller learns of a
    // refusal from the return value.
    QCOMPARE(m_pipeline->Send(endpoint, QJsonObject {{"a", "b"}}, {}, QString(), QStringLiteral("u")), sent);
    if (sent)
        QVERIFY(m_server->waitForRequests(1));
    waitIdle();
    // Counted after waitIdle, so that a request sent by mistake would have had time to arrive.
    QCOMPARE(m_server->requestCount(), sent ? 1 : 0);
    if (!sent)
        QVERIFY(m_log.events().isEmpty()); // not even a hash was computed
    // A refusal is silent: telling the user is left to the caller.
    QCOMPARE(m_boxes->count(), 0);
}

void PipelineTest::eachRequestCarriesItsOwnHashWhenHashesArriveOutOfOrder()
{
    // The first body's hash is held until the second request has reached the server, so the second request goes
    // out first and the first hash arrives last.
    QSemaphore secondArrived;
    // Written on a hash thread and read here, hence atomic. It becomes true only if the held hash
    // was released in time, so a wait that ran out fails the test instead of passing unnoticed.
    std::atomic<bool> held {false};
    // The function refers to local variables, so the hash threads must have ended before these go
    // out of scope. waitIdle below sees to that.
    m_pipeline->setHashFunction([&](const QByteArray& data) {
        // Only the first body contains this word, so the second hash is never held up.
        if (data.contains("slow"))
            held = secondArrived.tryAcquire(1, GuardMs);
        return Md5Hex(data);
    });
    m_server->enqueue(CannedReply::json(R"({"code":200})"));
    m_server->enqueue(CannedReply::json(R"({"code":200})"));
    const QJsonObject first {{"keyword", "slow one"}, {"pageNum", 1}};
    const QJsonObject second {{"keyword", "fast one"}, {"pageNum", 1}};
    QVERIFY(m_pipeline->SendGetUserList(first));
    QVERIFY(m_pipeline->SendGetUserList(second));
    // The request that arrives here can only be the second one, as the first still waits for its
    // hash.
    QVERIFY(m_server->waitForRequests(1, GuardMs));
    secondArrived.release();
    QVERIFY(m_server->waitForRequests(2, GuardMs));
    waitIdle();
    QVERIFY(held);
    QCOMPARE(m_server->requestCount(), 2); // each once

    // Listed by arrival, so index 0 is the request that was sent second.
    const QList<RecordedRequest> requests = m_server->requests();
    QCOMPARE(requests.at(0).body, CompactJson(second));
    QCOMPARE(requests.at(1).body, CompactJson(first));
    // Each hash is checked against the body it travelled with. If requests took the most recent
    // hash from one shared place, a late hash could end up on the wrong body.
    for (const RecordedRequest& request : requests)
        QCOMPARE(QString::fromLatin1(request.header("hash")), Md5Hex(StripBlanks(request.body)));
    // lastHash follows the order of completion, not of sending, so it holds the hash of the first
    // body, which finished last.
    QCOMPARE(m_pipeline->lastHash(), Md5Hex(StripBlanks(CompactJson(first))));
}

// Computes a device identifier while a version request is under way. Neither may take the other's
// hash: the identifier must come through DeviceIdReady and the request must carry the hash of its
// own body.
void PipelineTest::deviceIdAndVersionSideBySide()
{
    const QByteArray deviceFacts = "user linux AA:BB 0000 2026-01-01 00:00:00";
    // The device identifier's hash is held until the version request has reached the server: the version hash
    // arrives first.
    QSemaphore versionArrived;
    std::atomic<bool> held {false};
    m_pipeline->setHashFunction([&](const QByteArray& data) {
        if (data == deviceFacts)
            held = versionArrived.tryAcquire(1, GuardMs);
        return Md5Hex(data);
    });
    QThread* deliveredOn = nullptr;
    QString deviceId;
    // Direct, so the lambda runs on whichever thread emits the signal and deliveredOn shows that
    // thread. A queued connection would always run here and prove nothing.
    connect(
        m_pipeline, &RequestPipeline::DeviceIdReady, this,
        [&](const QString& value) {
            deliveredOn = QThread::currentThread();
            deviceId = value;
        },
        Qt::DirectConnection);
    m_server->enqueue(CannedReply::json(R"({"code":200,"msg":"ok","data":{}})"));

    // Started before the version request but finished after it, because its hash waits for the
    // semaphore.
    m_pipeline->ComputeHash(deviceFacts, PurposeDeviceId);
    const QJsonObject version {{"clientType", "linux"}};
    QVERIFY(m_pipeline->SendGetCurrentVersion(version));
    QVERIFY(m_server->waitForRequests(1, GuardMs));
    // The identifier cannot be known yet, as its hash is still held until the release on the next
    // line.
    QVERIFY(deviceId.isEmpty());
    versionArrived.release();
    QTRY_VERIFY_WITH_TIMEOUT(!deviceId.isEmpty(), GuardMs);
    waitIdle();
    QVERIFY(held);

    // The facts contain blanks and are hashed as they stand. Removing blanks applies to request
    // bodies, not to ComputeHash.
    QCOMPARE(deviceId, Md5Hex(deviceFacts));
    QCOMPARE(deliveredOn, QThread::currentThread()); // the GUI thread
    // No StripBlanks is needed here, since this compact body has no blanks to remove.
    QCOMPARE(QString::fromLatin1(m_server->requests().first().header("hash")), Md5Hex(CompactJson(version)));
    QCOMPARE(m_pipeline->lastHash(), Md5Hex(deviceFacts));
}

// An empty string from the hash function means that no hash could be computed. Send has already
// returned true by then, yet no request goes out, no purpose signal comes, no box appears and
// lastHash stays empty.
void PipelineTest::missingEngineSendsNothingAndALaterSearchGoesOut()
{
    std::atomic<int> calls {0};
    m_pipeline->setHashFunction([&calls](const QByteArray&) {
        ++calls;
        return QString();
    });
    QVERIFY(m_pipeline->SendGetUserList(QJsonObject {{"keyword", "a"}}));
    // Waits until the function has really been called. Otherwise a request count of zero could
    // just mean that the hash thread had not started.
    QTRY_COMPARE_WITH_TIMEOUT(calls.load(), 1, GuardMs);
    waitIdle();
    QCOMPARE(m_server->requestCount(), 0);
    QCOMPARE(m_boxes->count(), 0);
    QVERIFY(m_log.events().isEmpty());
    QVERIFY(m_pipeline->lastHash().isEmpty());

    // A failed hash must not block the pipeline: once a working function is set, the next search
    // goes out.
    m_pipeline->setHashFunction([](const QByteArray& data) { return Md5Hex(data); });
    m_server->enqueue(CannedReply::json(R"({"code":200})"));
    QVERIFY(m_pipeline->SendGetUserList(QJsonObject {{"keyword", "b"}}));
    QVERIFY(m_server->waitForRequests(1));
    // The first request to arrive holds "b", so the failed search for "a" was dropped and not sent
    // later.
    QCOMPARE(m_server->requests().first().body, QByteArray(R"({"keyword":"b"})"));
}

// The user name passed beside the body decides. The call returns true and the hash is computed and
// announced, but then the login stops before reaching the server.
void PipelineTest::loginWithoutUserNameIsNotSent()
{
    QVERIFY(m_pipeline->SendLogin(QJsonObject {{"username", ""}, {"password", "00"}}, QString()));
    QTRY_COMPARE_WITH_TIMEOUT(m_log.events(), Split("LoginHashComplete"), GuardMs);
    waitIdle();
    QCOMPARE(m_server->requestCount(), 0);
}

// ComputeHash can be used without a request: a known purpose emits its signal, and the result is
// kept in lastHash. Nothing is sent to the server.
void PipelineTest::purposeWithoutRequest()
{
    m_pipeline->ComputeHash("eight", PurposeNewUserList);
    QTRY_COMPARE_WITH_TIMEOUT(m_log.events(), Split("SelectNewUserList"), GuardMs);
    waitIdle();
    QCOMPARE(m_pipeline->lastHash(), Md5Hex("eight"));

    m_log.clear();
    // Neither number has a signal in this pipeline. The hash is still computed and stored, and the
    // log stays empty.
    m_pipeline->ComputeHash("eleven", 11);
    m_pipeline->ComputeHash("minus", -1);
    waitIdle();
    // The two hashes run at the same time and either may finish last, so both values are accepted.
    QTRY_VERIFY_WITH_TIMEOUT(m_pipeline->lastHash() == Md5Hex("eleven") || m_pipeline->lastHash() == Md5Hex("minus"),
                             GuardMs);
    QVERIFY(m_log.events().isEmpty());
    QCOMPARE(m_server->requestCount(), 0);
}

// Gives two requests to the same endpoint hooks of their own. Each log may hold only the events of
// its own request, and the failed request must still report done.
void PipelineTest::hooksRunPerRequestAndDoneAfterAFailure()
{
    EventLog first;
    EventLog second;
    RequestHooks hooksA;
    hooksA.result = [&first](int code, const QJsonObject& reply) {
        first.add(QStringLiteral("result %1 %2").arg(code).arg(reply.value("msg").toString()));
    };
    hooksA.msg = [&first](const QJsonObject&) { first.add(QStringLiteral("msg")); };
    hooksA.end = [&first]() { first.add(QStringLiteral("end")); };
    hooksA.done = [&first]() { first.add(QStringLiteral("done")); };
    // The msg hook is left unset here, which is allowed: a request needs only the hooks its caller
    // cares about.
    RequestHooks hooksB;
    hooksB.result = [&second](int code, const QJsonObject&) { second.add(QStringLiteral("result %1").arg(code)); };
    hooksB.end = [&second]() { second.add(QStringLiteral("end")); };
    hooksB.done = [&second]() { second.add(QStringLiteral("done")); };

    m_server->enqueue(CannedReply::json(R"({"code":200,"msg":"mine"})"));
    QVERIFY(m_pipeline->SendSecretLogList(QJsonObject {{"type", "0"}}, hooksA));
    QVERIFY(m_server->waitForRequests(1));
    waitIdle();
    // An HTTP error status counts as a failed connection, so the reply is not read and neither
    // result nor end runs.
    m_server->enqueue(CannedReply::status(502, "{}"));
    QVERIFY(m_pipeline->SendSecretLogList(QJsonObject {{"type", "1"}}, hooksB));
    QVERIFY(m_server->waitForRequests(2));
    waitIdle();

    QCOMPARE(first.events(), (QStringList {"result 200 mine", "msg", "end", "done"}));
    QCOMPARE(second.events(), QStringList {"done"}); // a network failure: no result, no end, but the request is over
    // Looked at after both requests, so the successful one showed no box and the failed one showed
    // this single text.
    QCOMPARE(m_boxes->texts(), QStringList {QStringLiteral("服务器连接失败，请联系相关人员解决！")});
}

// Covers each way a request can finish. The rule for callers: if Send returned true, done comes
// exactly once, and end comes before it only if a reply was read.
void PipelineTest::doneEndsEveryRequestThatWasSent_data()
{
    QTest::addColumn<Endpoint>("endpoint");
    QTest::addColumn<QString>("userName");
    QTest::addColumn<bool>("engineMissing");
    QTest::addColumn<QString>("base"); // empty: the canned server
    QTest::addColumn<bool>("online");
    QTest::addColumn<int>("requests"); // that reach the server
    QTest::addColumn<QStringList>("hooks");

    const auto list = Endpoint::SecretLogList;
    const QStringList ended {"end", "done"};
    const QStringList doneOnly {"done"};
    QTest::newRow("reply read") << list << QString() << false << QString() << true << 1 << ended;
    // The test function answers with status 502 for this endpoint and with 200 for the others, so
    // another row with Feedback would also be a failure row.
    QTest::newRow("network failure") << Endpoint::Feedback << QString() << false << QString() << true << 1 << doneOnly;
    // The pipeline turns the address down itself, so nothing reaches the canned server, but done
    // still comes.
    QTest::newRow("address refused before sending")
        << list << QString() << false << QStringLiteral("http://example.com/varnix/") << true << 0 << doneOnly;
    QTest::newRow("hash cannot be computed") << list << QString() << true << QString() << true << 0 << doneOnly;
    QTest::newRow("login: reply read") << Endpoint::Login << QStringLiteral("u") << false << QString() << true << 1
                                       << ended;
    QTest::newRow("login: empty user name")
        << Endpoint::Login << QString() << false << QString() << true << 0 << doneOnly;
    QTest::newRow("login: hash cannot be computed")
        << Endpoint::Login << QStringLiteral("u") << true << QString() << true << 0 << doneOnly;
    QTest::newRow("without hash: reply read")
        << Endpoint::Logout << QString() << false << QString() << true << 1 << ended;
    // This endpoint sends no hash, so a function that gives none does not stop it.
    QTest::newRow("without hash, engine missing: no hash needed")
        << Endpoint::NoticeList << QString() << true << QString() << true << 1 << ended;
    // When Send returns false no hook runs at all, so a caller that waits for done must look at
    // the return value first.
    QTest::newRow("precondition fails: not sent, no done")
        << Endpoint::Login << QStringLiteral("u") << false << QString() << false << 0 << QStringList();
}

void PipelineTest::doneEndsEveryRequestThatWasSent()
{
    QFETCH(Endpoint, endpoint);
    QFETCH(QString, userName);
    QFETCH(bool, engineMissing);
    QFETCH(QString, base);
    QFETCH(bool, online);
    QFETCH(int, requests);
    QFETCH(QStringList, hooks);

    if (engineMissing)
        m_pipeline->setHashFunction([](const QByteArray&) { return QString(); });
    if (!base.isEmpty())
        m_pipeline->setServerBase(base);
    m_pipeline->setNetworkOnline(online);
    m_server->enqueue(endpoint == Endpoint::Feedback ? CannedReply::status(502, "{}")
                                                     : CannedReply::json(R"({"code":200,"msg":"ok"})"));
    // Shared with the hooks, so the log lives as long as any of them, even if a failed check
    // leaves this function early.
    auto events = std::make_shared<EventLog>();
    RequestHooks requestHooks;
    requestHooks.end = [events]() { events->add(QStringLiteral("end")); };
    requestHooks.done = [events]() { events->add(QStringLiteral("done")); };

    const bool sent = m_pipeline->Send(endpoint, QJsonObject {{"k", "v"}}, requestHooks, QString(), userName);
    // An empty list of hooks marks the refused row, so the same column also gives the expected
    // return value.
    QCOMPARE(sent, !hooks.isEmpty());
    if (sent)
        QTRY_VERIFY_WITH_TIMEOUT(events->events().contains(QStringLiteral("done")), GuardMs);
    // Whatever the ended threads posted has run: a second "done" would be here now.
    waitIdle();
    // The whole list is compared, so a wrong order or a repeated entry fails as well as a missing
    // one.
    QCOMPARE(events->events(), hooks);
    QCOMPARE(m_server->requestCount(), requests);
}

// Hooks bound to a context object run on that object's thread and are dropped once it is deleted.
// The rows repeat four ways a request can finish, first with the context alive and then with it
// gone.
void PipelineTest::hooksBoundToAContext_data()
{
    QTest::addColumn<Endpoint>("endpoint");
    QTest::addColumn<bool>("engineMissing");
    QTest::addColumn<int>("httpStatus");
    QTest::addColumn<bool>("contextDeleted"); // right after the send, before any event is processed
    QTest::addColumn<QStringList>("hooks");

    const auto list = Endpoint::SecretLogList;
    QTest::newRow("reply read") << list << false << 200 << false << Split("result msg end done");
    // Login reports token and data where the other request reports msg.
    QTest::newRow("login reply read") << Endpoint::Login << false << 200 << false
                                      << Split("result token data end done");
    QTest::newRow("network failure") << list << false << 502 << false << Split("done");
    QTest::newRow("hash cannot be computed") << list << true << 200 << false << Split("done");
    // With the context gone not even done runs, so code that must run in any case cannot be placed
    // in a bound hook.
    QTest::newRow("window closed while the reply comes") << list << false << 200 << true << QStringList();
    QTest::newRow("window closed, login reply") << Endpoint::Login << false << 200 << true << QStringList();
    QTest::newRow("window closed, network failure") << list << false << 502 << true << QStringList();
    QTest::newRow("window closed, hash cannot be computed") << list << true << 200 << true << QStringList();
}

void PipelineTest::hooksBoundToAContext()
{
    QFETCH(Endpoint, endpoint);
    QFETCH(bool, engineMissing);
    QFETCH(int, httpStatus);
    QFETCH(bool, contextDeleted);
    QFETCH(QStringList, hooks);

    if (engineMissing)
        m_pipeline->setHashFunction([](const QByteArray&) { return QString(); });
    // The body is the same in every row. With 502 the status alone makes it a failure, although
    // the body looks like a good reply.
    m_server->enqueue(CannedReply::status(httpStatus, R"({"code":200,"msg":"ok","data":{"token":"t"}})"));

    // Every callback notes its name and whether it ran on this (the GUI) thread; the window may be gone by then.
    auto events = std::make_shared<EventLog>();
    QThread* gui = QThread::currentThread();
    // A callback on another thread is logged with a suffix, for example "done (off the GUI
    // thread)". It then differs from the expected name, so one list checks both order and thread.
    auto note = [events, gui](const char* name) {
        events->add(QString::fromLatin1(name) + (QThread::currentThread() == gui ? "" : " (off the GUI thread)"));
    };
    // A plain QObject is enough, as only its thread and its lifetime matter to the hooks.
    auto* window = new QObject;
    RequestHooks requestHooks(window);
    requestHooks.result = [note](int, const QJsonObject&) { note("result"); };
    requestHooks.msg = [note](const QJsonObject&) { note("msg"); };
    requestHooks.token = [note](const QString&) { note("token"); };
    requestHooks.data = [note](const QJsonObject&) { note("data"); };
    requestHooks.end = [note]() { note("end"); };
    requestHooks.done = [note]() { note("done"); };

    // True in every row, also when the hash cannot be computed, because that only shows later on
    // the hash thread.
    QVERIFY(m_pipeline->Send(endpoint, QJsonObject {{"k", "v"}}, requestHooks, QString(), QStringLiteral("u")));
    // No event has been processed since the send, so no posted callback can have run yet. Each of
    // them must find its context gone.
    if (contextDeleted)
        delete window;
    // The posted callbacks have run (or were dropped with their context).
    waitIdle();
    QCOMPARE(events->events(), hooks);
    // Kept until the callbacks have run. Deleting it earlier would drop them and empty the list.
    if (!contextDeleted)
        delete window;
}

// Sends from a short-lived thread, waits for that thread to end and only then lets the server
// answer. The pipeline must still read the replies, emit its signals and release its own threads.
void PipelineTest::sentFromAWorkerThreadThatEndsAtOnce()
{
    // The permission question and the login are sent from worker threads. Their hash and request threads must not
    // depend on the sender's thread, which is gone long before the reply.
    QMutex mutex;
    // A QPointer turns null when its object is deleted, which is how the end of this test sees
    // that the threads were released.
    QPointer<QThread> hashThread;
    QPointer<QThread> requestThread;
    bool hashSeen = false;
    bool requestSeen = false;
    // Called for the permission question only, since the device registration has no hash, so the
    // thread noted here is that of the hashed request. The mutex is needed because this runs
    // outside the test's thread.
    m_pipeline->setHashFunction([&](const QByteArray& data) {
        QMutexLocker lock(&mutex);
        hashThread = QThread::currentThread();
        hashSeen = true;
        return Md5Hex(data);
    });
    RequestHooks hooks;
    // These hooks have no context, so end runs directly on the request thread, which is the thread
    // to be noted.
    hooks.end = [&]() {
        QMutexLocker lock(&mutex);
        requestThread = QThread::currentThread();
        requestSeen = true;
    };
    // The server answers on this thread, which waits for the sender below: every answer comes after the sender
    // has ended.
    m_server->enqueue(CannedReply::json(R"({"code":200,"msg":"ok"})"));
    m_server->enqueue(CannedReply::json(R"({"code":200})"));
    bool sent = false;
    bool sentWithoutHash = false;
    // The two results are written on the sender's thread and read here only after wait() has
    // returned, so they need no lock.
    QThread* sender = QThread::create([&]() {
        sent = m_pipeline->SendJudgmentDecrypt(QJsonObject {{"fileId", "AB"}}, hooks);
        sentWithoutHash = m_pipeline->SendAddMac(QJsonObject {{"mac", "AA"}});
    });
    sender->start();
    QVERIFY(sender->wait(GuardMs));
    delete sender;
    QVERIFY(sent);
    QVERIFY(sentWithoutHash);

    QVERIFY(m_server->waitForRequests(2, GuardMs));
    waitIdle();
    // Both entries belong to the permission question. The device registration emits no signal, so
    // only the request count shows that it went out.
    QCOMPARE(m_log.events(), Split("iscanDecompress CanDecompressResult"));
    {
        // The pointers are also null before they are set. Without these flags the last check would
        // pass even if neither thread had ever been seen.
        QMutexLocker lock(&mutex);
        QVERIFY(hashSeen && requestSeen);
    }
    // Both thread objects are released by the application's event loop once they have finished.
    QTRY_VERIFY_WITH_TIMEOUT(hashThread.isNull() && requestThread.isNull(), GuardMs);
}

// Runs with a core application and no graphical platform, so the GUI thread in these tests simply
// means the main thread with its event loop.
QTEST_GUILESS_MAIN(PipelineTest)
#include "tst_pipeline.moc"
