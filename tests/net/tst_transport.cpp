// The two request clients against the canned server: what goes on the wire, how each kind of reply is read, which
// signals and boxes follow, and that the request's thread ends in every case.
#include "CannedHttpServer.h"
#include "MessageRecorder.h"
#include "NetTestUtil.h"
#include "PostedEvents.h"

#include "core/net/RequestBody.h"
#include "core/net/RequestThread.h"
#include "core/net/Transport.h"
#include "core/platform/DeploymentSettings.h"

#include <QJsonArray>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QPointer>
#include <QTcpSocket>
#include <QThread>
#include <QtTest>

using namespace varnix;
using namespace varnix::test;

// QFETCH and addColumn keep table values in a QVariant, so the type must be a known metatype. The
// macro has to stand outside any namespace and before the first addColumn that uses the type.
Q_DECLARE_METATYPE(varnix::test::CannedReply)

namespace {
// Compared whole with the recorded box text, so a change of a single character in the client's
// wording fails every row that expects a transport failure.
const QString kConnectionFailed = QStringLiteral("服务器连接失败，请联系相关人员解决！");
// Expected when a 501 reply has a msg that is an empty string; without the msg key the table
// expects no box at all.
const QString kLoginExpired = QStringLiteral("与服务器断开连接，请重新登录!");
} // namespace

// Each test builds its own server and client. Clients are created with new and never deleted here:
// they must release themselves, and a QPointer that turns null is the proof of it. The time-out is
// the setting that tests change, and init puts it back.
class TransportTest : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void replyTable_data();
    void replyTable();
    void loginReplyTable_data();
    void loginReplyTable();
    void repliesCarryTheWholeObject();

    void requestOnTheWire_data();
    void requestOnTheWire();
    void loginRequestOnTheWire_data();
    void loginRequestOnTheWire();
    void compactBodyKeepsBlanksAndHashInputDropsThem_data();
    void compactBodyKeepsBlanksAndHashInputDropsThem();

    void oversizedReplyIsRefusedBeforeItEnds_data();
    void oversizedReplyIsRefusedBeforeItEnds();
    void finishedReplyIsTakenUpToTheCap_data();
    void finishedReplyIsTakenUpToTheCap();

    void cannedServerWaitsForTheWholeBodyAndScripts();

private:
    // Writes to the current deployment settings rather than to one client, so a test that needs
    // another limit calls it before it creates its client.
    void setTimeout(int ms);
    QUrl closedPortUrl();

    // Owned by the test: made in init and deleted in cleanup, so a box recorded in one table row
    // cannot count in the next.
    MessageRecorder* m_boxes = nullptr;
};

// Qt Test runs this before every row of a data-driven test, not just once for each function. A
// short limit such as the 300 ms of the hang row therefore does not reach the row after it.
void TransportTest::init()
{
    m_boxes = new MessageRecorder;
    setTimeout(30000);
}

void TransportTest::cleanup()
{
    // The recorder may go only after the last request thread has ended, since a thread still
    // running could yet cause a box.
    QTRY_COMPARE_WITH_TIMEOUT(RunningRequestThreads(), 0, 30000);
    delete m_boxes;
    m_boxes = nullptr;
}

void TransportTest::setTimeout(int ms)
{
    // Starts from the current settings and changes two of them, so all others keep their values.
    // The canned server speaks plain HTTP, which is why no CA file is set.
    DeploymentSettings settings = DeploymentSettings::current();
    settings.requestTimeoutMs = ms;
    settings.caFile.clear();
    DeploymentSettings::setCurrent(settings);
}

// Gives an address where nothing listens: a server is started to obtain a port and closed again,
// and the URL is read while the port is still known. A connection there is refused instead of
// waiting for a time-out.
QUrl TransportTest::closedPortUrl()
{
    CannedHttpServer probe;
    probe.start();
    const QUrl url = probe.url(QStringLiteral("/varnix/server/notice/list"));
    probe.close();
    return url;
}

// Each row gives the scripted reply, whether to use a closed port instead, the inactivity limit,
// and the exact signals and boxes expected, in order. Replies that arrive whole with a good HTTP
// status finish with "end", even if unreadable; failed transfers give no event, only a box.
void TransportTest::replyTable_data()
{
    QTest::addColumn<CannedReply>("reply");
    QTest::addColumn<bool>("refused");
    QTest::addColumn<int>("timeoutMs");
    QTest::addColumn<QStringList>("events");
    QTest::addColumn<QStringList>("boxes");

    // The time-out of requests that are answered: a last guard, long enough for a busy machine.
    const int t = 30000;
    auto json = [](const char* body) { return CannedReply::json(QByteArray(body)); };
    QTest::newRow("code 200, msg, data") << json(R"({"code":200,"msg":"ok","data":{"a":1}})") << false << t
                                         << QStringList {"result 200", "msg", "end"} << QStringList();
    QTest::newRow("code 200 only") << json(R"({"code":200})") << false << t << QStringList {"result 200", "end"}
                                   << QStringList();
    // A code that is not a JSON number yields no result event, the same as a missing code, but the
    // msg is still handed on.
    QTest::newRow("code as a string") << json(R"({"code":"200","msg":"ok"})") << false << t
                                      << QStringList {"msg", "end"} << QStringList();
    QTest::newRow("code missing") << json(R"({"msg":"hello"})") << false << t << QStringList {"msg", "end"}
                                  << QStringList();
    // A number that is not whole is still a number: a result is reported, with 0 as its code.
    QTest::newRow("code not whole") << json(R"({"code":200.5,"msg":"x"})") << false << t
                                    << QStringList {"result 0", "msg", "end"} << QStringList();
    // 4294967796 is 2^32 + 500. Cut down to 32 bits it would read as 500 and show the msg in a
    // box; the row expects code 0, a msg event and no box.
    QTest::newRow("code beyond 32 bits") << json(R"({"code":4294967796,"msg":"x"})") << false << t
                                         << QStringList {"result 0", "msg", "end"} << QStringList();
    QTest::newRow("msg not a string") << json(R"({"code":200,"msg":5})") << false << t
                                      << QStringList {"result 200", "end"} << QStringList();
    // With code 500 the msg goes into a box and the msg event stays away; code 200 with a msg is
    // the reverse.
    QTest::newRow("500 with msg") << json(R"({"code":500,"msg":"文件未登记"})") << false << t
                                  << QStringList {"result 500", "end"} << QStringList {"文件未登记"};
    // The markup must reach the box character for character, neither removed nor escaped; the rest
    // of the row is the plain 500 case.
    QTest::newRow("500 rich text stays as typed")
        << json(R"({"code":500,"msg":"<b>bad</b><img src=\"http://x/y.png\"> & <i>more</i>"})") << false << t
        << QStringList {"result 500", "end"} << QStringList {R"(<b>bad</b><img src="http://x/y.png"> & <i>more</i>)"};
    QTest::newRow("500 without msg") << json(R"({"code":500})") << false << t << QStringList {"result 500", "end"}
                                     << QStringList();
    // The presence of the msg key decides, not its content: an empty msg brings the login event
    // and the fixed text, while the next row, without the key, brings neither.
    QTest::newRow("501 with empty msg") << json(R"({"code":501,"msg":""})") << false << t
                                        << QStringList {"result 501", "login", "end"} << QStringList {kLoginExpired};
    QTest::newRow("501 without msg") << json(R"({"code":501})") << false << t << QStringList {"result 501", "end"}
                                     << QStringList();
    QTest::newRow("not JSON") << json("hello, world") << false << t << QStringList {"end"} << QStringList();
    QTest::newRow("empty body") << json("") << false << t << QStringList {"end"} << QStringList();
    // The object inside the array has code 500 and a msg, yet nothing is reported: only an object
    // at the top level is read.
    QTest::newRow("an array") << json(R"([{"code":500,"msg":"x"}])") << false << t << QStringList {"end"}
                              << QStringList();
    // The body alone would count as a success. The HTTP status comes first, so the body is not
    // reported and even "end" is missing.
    QTest::newRow("HTTP 500") << CannedReply::status(500, R"({"code":200,"msg":"ok"})") << false << t << QStringList()
                              << QStringList {kConnectionFailed};
    QTest::newRow("HTTP 301") << CannedReply::rawBytes("HTTP/1.1 301 Moved Permanently\r\nLocation: "
                                                       "http://127.0.0.1:1/\r\nContent-Length: 0\r\n"
                                                       "Connection: close\r\n\r\n")
                              << false << t << QStringList() << QStringList {kConnectionFailed};
    QTest::newRow("dropped without answer")
        << CannedReply::drop() << false << t << QStringList() << QStringList {kConnectionFailed};
    QTest::newRow("refused connection") << CannedReply() << true << t << QStringList()
                                        << QStringList {kConnectionFailed};
    QTest::newRow("hang past the time-out")
        << CannedReply::hang() << false << 300 << QStringList() << QStringList {kConnectionFailed};
    // The JSON around the filler adds 19 bytes before it and 2 after it, so the body is 21 bytes
    // over the cap although it is well-formed.
    QTest::newRow("reply larger than the client reads")
        << CannedReply::json(R"({"code":200,"msg":")" + QByteArray(MaxReplyBytes, 'x') + R"("})") << false << t
        << QStringList() << QStringList {kConnectionFailed};
    // The pauses are a small part of the time-out, so a busy machine that stretches them does not end the transfer;
    // the whole transfer takes longer than the time-out.
    QTest::newRow("slow transfer that keeps moving outlives the time-out")
        << CannedReply::json(R"({"code":200,"msg":")" + QByteArray(4000, 'x') + R"("})").trickled(30, 100) << false
        << 2500 << QStringList {"result 200", "msg", "end"} << QStringList();
    // The counterpart of the hang row: a pause before the first byte is harmless as long as it
    // stays below the limit.
    QTest::newRow("slow but within the time-out") << json(R"({"code":200})").withDelay(150) << false << 15000
                                                  << QStringList {"result 200", "end"} << QStringList();
}

// Runs one request from start to finish and checks its traces only after the thread object is
// gone. By then no further signal can come from the client, so the comparison of the whole event
// list also catches surplus events.
void TransportTest::replyTable()
{
    QFETCH(CannedReply, reply);
    QFETCH(bool, refused);
    QFETCH(int, timeoutMs);
    QFETCH(QStringList, events);
    QFETCH(QStringList, boxes);

    setTimeout(timeoutMs);
    CannedHttpServer server;
    QVERIFY(server.start());
    server.enqueue(reply);
    if (reply.kind == CannedReply::Kind::Drop)
        server.enqueue(reply); // the network layer tries a dropped request once more on a fresh connection
    // For the refused row the started server is simply not contacted, which is why the request
    // count is not checked for it below.
    const QUrl url = refused ? closedPortUrl() : server.url(QStringLiteral("/varnix/server/secretLog/judgmentDecrypt"));

    // Declared before the client and filled through a pointer, so it has to live until the client
    // is gone; the wait for the thread below ensures that.
    EventLog log;
    auto* client = new SendMsgtoserver(url, R"({"fileId":"AB"})", QStringLiteral("tok"));
    QPointer<SendMsgtoserver> clientGuard(client);
    Record(client, &log);
    QPointer<QThread> thread = StartRequestThread(client, QStringLiteral("0123456789abcdef0123456789abcdef"));

    // The client releases itself and its thread ends, whatever the reply was.
    QTRY_VERIFY_WITH_TIMEOUT(thread.isNull(), 30000);
    // A finished thread alone does not prove that the client was deleted, so this is checked
    // separately.
    QVERIFY(clientGuard.isNull());
    QVERIFY(RunPostedEvents(3)); // what the ended threads posted has run
    QCOMPARE(log.events(), events);
    QCOMPARE(m_boxes->texts(), boxes);
    for (const MessageBoxRequest& box : m_boxes->boxes()) {
        QCOMPARE(box.title, QStringLiteral("Warning"));
        QCOMPARE(box.buttons, int(MessageBoxRequest::Ok));
    }
    // At least one, not exactly one, because a dropped request may arrive twice.
    if (!refused)
        QVERIFY(server.requestCount() >= 1);
}

// The login client reads replies by rules of its own: it hands on the token and the data object,
// reports no msg event, and stays silent on transport failures where the other client shows a box.
void TransportTest::loginReplyTable_data()
{
    QTest::addColumn<CannedReply>("reply");
    QTest::addColumn<QStringList>("events");
    QTest::addColumn<QStringList>("boxes");

    auto json = [](const char* body) { return CannedReply::json(QByteArray(body)); };
    // QJsonObject keeps its keys sorted, so the expected text has nickName before token although
    // the reply has them the other way round.
    QTest::newRow("token and data") << json(R"({"code":200,"msg":"ok","data":{"token":"abc","nickName":"n"}})")
                                    << QStringList {"result 200", "token abc", R"(data {"nickName":"n","token":"abc"})",
                                                    "end"}
                                    << QStringList();
    // An empty token holds back the data event as well as the token event; the result is still
    // reported.
    QTest::newRow("empty token") << json(R"({"code":200,"msg":"ok","data":{"token":""}})")
                                 << QStringList {"result 200", "end"} << QStringList();
    QTest::newRow("token not a string") << json(R"({"code":200,"data":{"token":12}})")
                                        << QStringList {"result 200", "end"} << QStringList();
    QTest::newRow("data not an object") << json(R"({"code":200,"data":"abc"})") << QStringList {"result 200", "end"}
                                        << QStringList();
    // Token and code are judged independently: the string code suppresses the result event, not
    // the token.
    QTest::newRow("code as a string still hands on the token")
        << json(R"({"code":"200","data":{"token":"t"}})") << QStringList {"token t", R"(data {"token":"t"})", "end"}
        << QStringList();
    QTest::newRow("500 with msg") << json(R"({"code":500,"msg":"用户名或密码错误"})")
                                  << QStringList {"result 500", "end"} << QStringList {"用户名或密码错误"};
    // Unlike the request client, which shows a box and asks for a login on 501, this client
    // reports just the code.
    QTest::newRow("501 with msg: no box")
        << json(R"({"code":501,"msg":"expired"})") << QStringList {"result 501", "end"} << QStringList();
    QTest::newRow("not JSON") << json("<html>") << QStringList {"end"} << QStringList();
    QTest::newRow("HTTP 500: debug log only") << CannedReply::status(500, "{}") << QStringList() << QStringList();
    QTest::newRow("dropped: debug log only") << CannedReply::drop() << QStringList() << QStringList();
}

void TransportTest::loginReplyTable()
{
    QFETCH(CannedReply, reply);
    QFETCH(QStringList, events);
    QFETCH(QStringList, boxes);

    CannedHttpServer server;
    QVERIFY(server.start());
    server.enqueue(reply);
    // The second copy serves the repeated attempt after a drop. In the other rows it stays in the
    // queue unused, since the server ends with the test.
    server.enqueue(reply);

    EventLog log;
    auto* client = new ClientInteractiveThreadPool(server.url(QStringLiteral("/varnix/server/user/login")), "{}");
    QPointer<ClientInteractiveThreadPool> clientGuard(client);
    Record(client, &log);
    QPointer<QThread> thread = StartLoginThread(client, QStringLiteral("0"));

    QTRY_VERIFY_WITH_TIMEOUT(thread.isNull(), 30000);
    QVERIFY(clientGuard.isNull());
    QVERIFY(RunPostedEvents(3)); // what the ended threads posted has run
    QCOMPARE(log.events(), events);
    QCOMPARE(m_boxes->texts(), boxes);
}

// The table tests show which signals come; this one shows that their payload is the complete reply
// object, including a key with a null value, an array as data, and text outside ASCII with a blank
// in it.
void TransportTest::repliesCarryTheWholeObject()
{
    CannedHttpServer server;
    QVERIFY(server.start());
    const QByteArray body = R"({"code":200,"msg":"ok","data":[{"userId":7,"nickName":"张 三"}],"extra":null})";
    server.enqueue(CannedReply::json(body));

    EventLog log;
    auto* client = new SendMsgtoserver(server.url(QStringLiteral("/varnix/server/user/getUserList")), "{}", QString());
    // A direct connection runs the lambda in the emitting thread at the moment of the signal. The
    // entries are thus in the log before the thread ends, with no need to run posted events first.
    QObject::connect(
        client, &SendMsgtoserver::SendServerResult, client,
        [&log](int, const QJsonObject& o) { log.add(QStringLiteral("result ") + compact(o)); }, Qt::DirectConnection);
    QObject::connect(
        client, &SendMsgtoserver::SendServerMsg, client,
        [&log](const QJsonObject& o) { log.add(QStringLiteral("msg ") + compact(o)); }, Qt::DirectConnection);
    QPointer<QThread> thread = StartRequestThread(client, QStringLiteral("0"));
    QTRY_VERIFY_WITH_TIMEOUT(thread.isNull(), 30000);

    // Both sides pass through the same parser and writer, so key order and spacing cannot cause a
    // difference; only lost or changed content can.
    const QString whole = compact(QJsonDocument::fromJson(body).object());
    QCOMPARE(log.events(), (QStringList {QStringLiteral("result ") + whole, QStringLiteral("msg ") + whole}));
}

// A null token and an empty one both mean no Authorization header. For the hash, "0" and a null
// string both mean no hash header.
void TransportTest::requestOnTheWire_data()
{
    QTest::addColumn<QString>("token");
    QTest::addColumn<QString>("hash");
    QTest::addColumn<QByteArray>("authorization"); // empty: no header
    QTest::addColumn<QByteArray>("hashHeader"); // empty: no header

    const QString h = QStringLiteral("00ff00ff00ff00ff00ff00ff00ff00ff");
    QTest::newRow("no token, no hash") << QString() << QStringLiteral("0") << QByteArray() << QByteArray();
    QTest::newRow("empty token, hash") << QStringLiteral("") << h << QByteArray() << h.toUtf8();
    QTest::newRow("token, hash") << QStringLiteral("t0k.en-1") << h << QByteArray("Bearer t0k.en-1") << h.toUtf8();
    QTest::newRow("token, null hash") << QStringLiteral("t0k") << QString() << QByteArray("Bearer t0k") << QByteArray();
}

void TransportTest::requestOnTheWire()
{
    QFETCH(QString, token);
    QFETCH(QString, hash);
    QFETCH(QByteArray, authorization);
    QFETCH(QByteArray, hashHeader);

    CannedHttpServer server;
    QVERIFY(server.start());
    server.enqueue(CannedReply::json(R"({"code":200})"));

    QJsonObject object;
    // Blanks, quotes, a line feed and a character outside ASCII are where escaping or re-encoding
    // on the way would show; the body must arrive byte for byte.
    object.insert(QStringLiteral("content"), QStringLiteral("John Smith 说 \"hi\"\n"));
    object.insert(QStringLiteral("types"), QJsonArray {QStringLiteral("0"), QStringLiteral("3")});
    const QByteArray body = CompactJson(object);

    auto* client = new SendMsgtoserver(server.url(QStringLiteral("/varnix/server/feedback/add")), body, token);
    QPointer<QThread> thread = StartRequestThread(client, hash);
    QVERIFY(server.waitForRequests(1));
    QTRY_VERIFY_WITH_TIMEOUT(thread.isNull(), 30000);

    const RecordedRequest request = server.requests().first();
    QCOMPARE(request.method, QByteArray("POST"));
    QCOMPARE(request.path, QByteArray("/varnix/server/feedback/add"));
    QCOMPARE(request.body, body);
    QCOMPARE(request.header("Content-Type"), QByteArray("application/json"));
    // The count tells a missing header from one sent with an empty value, and also catches a
    // header sent twice. The value comparison alone would show neither.
    QCOMPARE(request.headerCount("Authorization"), authorization.isEmpty() ? 0 : 1);
    QCOMPARE(request.header("Authorization"), authorization);
    QCOMPARE(request.headerCount("hash"), hashHeader.isEmpty() ? 0 : 1);
    QCOMPARE(request.header("hash"), hashHeader);
}

void TransportTest::loginRequestOnTheWire_data()
{
    QTest::addColumn<QString>("hash");
    QTest::newRow("real hash") << QStringLiteral("0a1b2c3d4e5f60718293a4b5c6d7e8f9");
    // The login client sends "0" as an ordinary hash value, whereas the request client leaves the
    // header out for it.
    QTest::newRow("\"0\" is sent too") << QStringLiteral("0");
}

void TransportTest::loginRequestOnTheWire()
{
    QFETCH(QString, hash);
    CannedHttpServer server;
    QVERIFY(server.start());
    server.enqueue(CannedReply::json(R"({"code":200,"data":{"token":"x"}})"));

    const QByteArray body = R"({"password":"00ab","username":"张三"})";
    auto* client = new ClientInteractiveThreadPool(server.url(QStringLiteral("/varnix/server/user/login")), body);
    QPointer<QThread> thread = StartLoginThread(client, hash);
    QVERIFY(server.waitForRequests(1));
    QTRY_VERIFY_WITH_TIMEOUT(thread.isNull(), 30000);

    const RecordedRequest request = server.requests().first();
    QCOMPARE(request.path, QByteArray("/varnix/server/user/login"));
    QCOMPARE(request.body, body);
    QCOMPARE(request.header("hash"), hash.toUtf8());
    QCOMPARE(request.header("Content-Type"), QByteArray("application/json"));
    // The login is what obtains the token, so there is none to send yet.
    QVERIFY(!request.hasHeader("Authorization"));
}

// Two forms of the same object: the body as sent, and the text that is hashed, from which blanks
// are removed even inside values. "John Smith" stays as it is in the first and becomes "JohnSmith"
// in the second.
void TransportTest::compactBodyKeepsBlanksAndHashInputDropsThem_data()
{
    QTest::addColumn<QJsonObject>("object");
    QTest::addColumn<QByteArray>("compact");
    QTest::addColumn<QByteArray>("hashInput");

    QTest::newRow("empty object") << QJsonObject() << QByteArray("{}") << QByteArray("{}");
    QTest::newRow("one key") << QJsonObject {{"type", "1"}} << QByteArray(R"({"type":"1"})")
                             << QByteArray(R"({"type":"1"})");
    QTest::newRow("blanks inside values")
        << QJsonObject {{"keyword", "John Smith"}, {"startTime", "2026-01-02 03:04:05"}}
        << QByteArray(R"({"keyword":"John Smith","startTime":"2026-01-02 03:04:05"})")
        << QByteArray(R"({"keyword":"JohnSmith","startTime":"2026-01-0203:04:05"})");
    // The line feed is written in JSON as a backslash and an n, so it is not white space and
    // remains in the hash input, while the blank in "x y" goes.
    QTest::newRow("nested, line feed escaped")
        << QJsonObject {{"a", QJsonArray {1, "x y"}}, {"b", QJsonObject {{"c", "l1\nl2"}}}, {"d", QJsonObject()}}
        << QByteArray(R"({"a":[1,"x y"],"b":{"c":"l1\nl2"},"d":{}})")
        << QByteArray(R"({"a":[1,"xy"],"b":{"c":"l1\nl2"},"d":{}})");
}

void TransportTest::compactBodyKeepsBlanksAndHashInputDropsThem()
{
    QFETCH(QJsonObject, object);
    QFETCH(QByteArray, compact);
    QFETCH(QByteArray, hashInput);

    QCOMPARE(CompactJson(object), compact);
    QCOMPARE(StripBlanks(CompactJson(object)), hashInput);
    // The service strips whatever body it receives: the indented form of the same object gives the same input.
    QCOMPARE(StripBlanks(IndentedJson(object)), hashInput);
    // The final line feed belongs to the indented form and is part of what the stripping above has
    // to remove.
    QVERIFY(IndentedJson(object).endsWith("}\n"));
}

void TransportTest::oversizedReplyIsRefusedBeforeItEnds_data()
{
    QTest::addColumn<QByteArray>("raw");

    // Each server stalls after what it sent: only a refusal made while the reply is still arriving ends the request
    // before the (long) inactivity time-out.
    const QByteArray head = "HTTP/1.1 200 OK\r\nContent-Type: application/json\r\n";
    const QByteArray over = QByteArray::number(MaxReplyBytes + 1);
    // Only the first 8 bytes of the body are sent, so nothing but the announced length can lead to
    // the refusal.
    QTest::newRow("announced length over the cap") << head + "Content-Length: " + over + "\r\n\r\n{\"code\":";
    // Without a length the body would end only when the connection closes, so the client has to
    // count the bytes that arrive.
    QTest::newRow("no length, the bytes pass the cap") << head + "\r\n" + QByteArray(MaxReplyBytes + 1, ' ');
    // The chunk size is written in hexadecimal, as chunked encoding demands. The closing chunk of
    // size zero is left out, so the reply never counts as complete.
    QTest::newRow("chunked, the bytes pass the cap") << head + "Transfer-Encoding: chunked\r\n\r\n"
            + QByteArray::number(MaxReplyBytes + 1, 16) + "\r\n" + QByteArray(MaxReplyBytes + 1, ' ') + "\r\n";
}

void TransportTest::oversizedReplyIsRefusedBeforeItEnds()
{
    QFETCH(QByteArray, raw);
    // Four times the 30 seconds waited for the thread below: if the thread ends in time, the
    // inactivity limit cannot have been the cause.
    setTimeout(120000);
    CannedHttpServer server;
    QVERIFY(server.start());
    // The connection stays open after the bytes are sent; a close would end the reply and hide
    // whether the client refused it by itself.
    server.enqueue(CannedReply::rawBytes(raw).keptOpen());

    static EventLog log; // outlives a client left hanging by a failure
    // The static log carries its entries from one row to the next and must be emptied first.
    log.clear();
    auto* client = new SendMsgtoserver(server.url(QStringLiteral("/varnix/server/notice/list")), "{}", QString());
    Record(client, &log);
    QPointer<QThread> thread = StartRequestThread(client, QStringLiteral("0"));
    QTRY_VERIFY_WITH_TIMEOUT(thread.isNull(), 30000);
    // The box may be recorded after the thread has ended, so its arrival is waited for before the
    // texts are compared.
    QVERIFY(m_boxes->waitForBoxes(1));
    QCOMPARE(log.events(), QStringList());
    QCOMPARE(m_boxes->texts(), QStringList {kConnectionFailed});
}

// The cap is inclusive: a body of exactly MaxReplyBytes is taken, and one byte more is refused.
void TransportTest::finishedReplyIsTakenUpToTheCap_data()
{
    QTest::addColumn<int>("size");
    QTest::addColumn<bool>("taken");
    QTest::newRow("exactly the cap") << int(MaxReplyBytes) << true;
    QTest::newRow("one byte more") << int(MaxReplyBytes + 1) << false;
}

void TransportTest::finishedReplyIsTakenUpToTheCap()
{
    // The last word: a reply that got past the limiter whole (no signal came in time to abort it) is still refused
    // where its body is taken.
    QFETCH(int, size);
    QFETCH(bool, taken);
    CannedHttpServer server;
    QVERIFY(server.start());
    // The filler is not JSON, which does not matter here: the body is taken as bytes and never
    // parsed.
    server.enqueue(CannedReply::json(QByteArray(size, 'x')));

    QNetworkAccessManager manager;
    QNetworkReply* reply = manager.post(MakeServiceRequest(server.url(QStringLiteral("/big"))), QByteArray("{}"));
    // The spy can be attached after the post without missing the signal, because no event loop has
    // run in between and the reply cannot have finished yet.
    QSignalSpy finished(reply, &QNetworkReply::finished);
    QVERIFY(finished.wait(30000));
    // The transfer itself succeeded in both rows, so a refusal below can come only from the size
    // check in TakeFinishedReply.
    QCOMPARE(reply->error(), QNetworkReply::NoError);

    QByteArray body;
    QString failure;
    QCOMPARE(TakeFinishedReply(reply, &body, &failure), taken);
    // A refused reply must leave no partial body behind, and the failure text is filled in exactly
    // when the reply is refused.
    QCOMPARE(body.size(), taken ? size : 0);
    QCOMPARE(failure.isEmpty(), taken);
}

// Tests the test server itself, with raw sockets in place of the clients: the other tests rely on
// its request count, its delays and its drops.
void TransportTest::cannedServerWaitsForTheWholeBodyAndScripts()
{
    CannedHttpServer server;
    QVERIFY(server.start());
    server.enqueue(CannedReply::json(R"({"code":200})").withDelay(200));
    server.enqueue(CannedReply::drop());

    QTcpSocket socket;
    socket.connectToHost(QHostAddress::LocalHost, server.serverPort());
    QVERIFY(socket.waitForConnected(30000));
    // Ten bytes are announced and five are sent. The header name is lower case and its value
    // mixed, for the lookup checks at the end.
    socket.write("POST /varnix/x HTTP/1.1\r\nHost: h\r\nhash: AbC\r\nContent-Length: 10\r\n\r\n01234");
    QVERIFY(socket.waitForBytesWritten(30000));
    QTest::qWait(100);
    QCOMPARE(server.requestCount(), 0); // half the body: not yet a request
    // Started before the second half is written, so the measured time covers the whole scripted
    // delay of 200 ms.
    QElapsedTimer sinceComplete;
    sinceComplete.start();
    socket.write("56789");
    QVERIFY(server.waitForRequests(1));
    QTRY_VERIFY_WITH_TIMEOUT(socket.bytesAvailable() > 0 || socket.state() == QAbstractSocket::UnconnectedState, 30000);
    // The 10 ms below the scripted delay allow for timers that fire slightly early.
    QVERIFY(sinceComplete.elapsed() >= 190);
    // The server closes the connection after its answer, so once the socket is unconnected
    // everything has arrived and one readAll gets the complete reply.
    QTRY_VERIFY_WITH_TIMEOUT(socket.state() == QAbstractSocket::UnconnectedState, 30000);
    const QByteArray answer = socket.readAll();
    QVERIFY(answer.startsWith("HTTP/1.1 200 OK\r\n"));
    QVERIFY(answer.endsWith("\r\n\r\n{\"code\":200}"));
    const RecordedRequest request = server.requests().first();
    QCOMPARE(request.method, QByteArray("POST"));
    QCOMPARE(request.path, QByteArray("/varnix/x"));
    // Header names are found without regard to case, while the value keeps the case in which it
    // was sent.
    QCOMPARE(request.header("HASH"), QByteArray("AbC"));
    QCOMPARE(request.body, QByteArray("0123456789"));

    QTcpSocket second;
    second.connectToHost(QHostAddress::LocalHost, server.serverPort());
    QVERIFY(second.waitForConnected(30000));
    // With a length of zero the request is complete at the blank line, so no body needs to follow.
    second.write("POST /y HTTP/1.1\r\nContent-Length: 0\r\n\r\n");
    // The count runs over the life of the server, so the second connection brings it to 2.
    QVERIFY(server.waitForRequests(2));
    QTRY_VERIFY_WITH_TIMEOUT(second.state() == QAbstractSocket::UnconnectedState, 30000);
    // A dropped request is closed without a single byte, not even a status line.
    QCOMPARE(second.readAll(), QByteArray());
}

// The guiless main creates a QCoreApplication: the network code gets its event loop and no display
// is needed.
QTEST_GUILESS_MAIN(TransportTest)
#include "tst_transport.moc"
