// Transport safety: which addresses a client may talk to, certificates that are not trusted, the extra CA file,
// header values that could forge headers, and that no token, password or login body reaches the debug log.
#include "CannedHttpServer.h"
#include "MessageRecorder.h"
#include "NetTestUtil.h"
#include "PostedEvents.h"
#include "core/platform/Logging.h"

#include "core/net/RequestPipeline.h"
#include "core/net/RequestThread.h"
#include "core/net/Transport.h"
#include "core/platform/DeploymentSettings.h"

#include <QMutex>
#include <QNetworkInterface>
#include <QPointer>
#include <QTemporaryDir>
#include <QThread>
#include <QtTest>

using namespace varnix;
using namespace varnix::test;

namespace {

// The one text that a failed request is expected to show. Tests compare the whole list of recorded
// texts with it, so a second box or a different wording fails them as well.
const QString kConnectionFailed = QStringLiteral("服务器连接失败，请联系相关人员解决！");

// Everything written to the debug log while it is installed.
class LogCapture
{
public:
    // The handler has to be a plain function pointer, which is why the state is static and only
    // one instance may exist at a time: a second one would store this handler as its own
    // predecessor, and forwarding would call itself without end.
    LogCapture() { s_previous = qInstallMessageHandler(&LogCapture::handler); }
    ~LogCapture() { qInstallMessageHandler(s_previous); }
    // Returns a copy taken under the lock, since request threads may still be logging while the
    // test reads.
    static QString text()
    {
        QMutexLocker lock(&s_mutex);
        return s_text;
    }

private:
    // Runs on whichever thread logs. The inner scope releases the mutex before the message is
    // passed on, so a slow previous handler does not hold up other threads and one that calls
    // text() cannot deadlock on the non-recursive mutex.
    static void handler(QtMsgType type, const QMessageLogContext& context, const QString& message)
    {
        {
            QMutexLocker lock(&s_mutex);
            s_text += message + QLatin1Char('\n');
        }
        if (s_previous)
            s_previous(type, context, message);
    }
    static inline QMutex s_mutex;
    // Static and not cleared, so the text outlives the instance that collected it.
    static inline QString s_text;
    static inline QtMessageHandler s_previous = nullptr;
};

} // namespace

// The network tests share one pattern: queue replies on a local server, start clients on their own
// threads, wait until those threads are gone, then compare what the server counted with the
// recorded events and message boxes. The replies are successes even where a refusal is expected,
// so a request that slipped through would show up as a result instead of as one more failure.
class SecurityTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void permittedAddresses_data();
    void permittedAddresses();
    void plainHttpToAnotherHostIsNeverContacted();
    void untrustedCertificateIsRefused();
    void certificateTrustedThroughTheCaFile();
    void headerValuesWithLineBreaksAreRefused();
    void noSecretReachesTheDebugLog();

private:
    // Changes the process-wide settings. Only the timeout and the CA file are replaced, the other
    // fields keep their current values.
    void setSettings(int timeoutMs, const QString& caFile);

    MessageRecorder* m_boxes = nullptr;
    // Holds the certificate and key files for the whole run; QTemporaryDir deletes the directory
    // when the test object is destroyed.
    QTemporaryDir m_certDir;
    // Empty means that no certificate could be made, and the TLS tests then skip themselves.
    QString m_cert;
    QString m_key;
    QString m_certError;
};

void SecurityTest::initTestCase()
{
    QVERIFY(m_certDir.isValid());
    // Only a warning, so that the tests which need no TLS still run on a machine that cannot make
    // a certificate.
    if (!MakeSelfSignedCertificate(m_certDir.path(), &m_cert, &m_key, &m_certError))
        qWarning() << "no test certificate:" << m_certError;
}

void SecurityTest::init()
{
    m_boxes = new MessageRecorder;
    // Clearing the CA file before each test keeps the one set by
    // certificateTrustedThroughTheCaFile() from making a later test trust the same certificate.
    setSettings(30000, QString());
}

void SecurityTest::cleanup()
{
    // Threads left over from a test must end before the recorder goes and the next test starts,
    // otherwise their boxes and counts would be charged to the wrong test. The QTRY macros keep
    // the event loop running while they wait.
    QTRY_COMPARE_WITH_TIMEOUT(RunningRequestThreads(), 0, 30000);
    QTRY_COMPARE_WITH_TIMEOUT(RequestPipeline::RunningHashThreads(), 0, 30000);
    delete m_boxes;
}

void SecurityTest::setSettings(int timeoutMs, const QString& caFile)
{
    DeploymentSettings settings = DeploymentSettings::current();
    settings.requestTimeoutMs = timeoutMs;
    settings.caFile = caFile;
    DeploymentSettings::setCurrent(settings);
}

void SecurityTest::permittedAddresses_data()
{
    QTest::addColumn<QString>("url");
    QTest::addColumn<bool>("permitted");
    QTest::newRow("https, remote") << "https://varnix.example.com/varnix/server/user/login" << true;
    QTest::newRow("https, loopback") << "https://127.0.0.1:8443/varnix/" << true;
    QTest::newRow("http, 127.0.0.1") << "http://127.0.0.1:8080/varnix/" << true;
    QTest::newRow("http, 127.1.2.3") << "http://127.1.2.3/varnix/" << true;
    // The mixed case checks that the host name is matched without regard to case.
    QTest::newRow("http, localhost") << "http://LocalHost:8080/varnix/" << true;
    QTest::newRow("http, ::1") << "http://[::1]:8080/varnix/" << true;
    QTest::newRow("http, remote name") << "http://varnix.example.com/varnix/" << false;
    // A private network is still a network: plain http is accepted for loopback only.
    QTest::newRow("http, private address") << "http://192.168.1.10/varnix/" << false;
    // Together with the next row this rules out a prefix match on the host text; both names could
    // resolve to any machine.
    QTest::newRow("http, name that starts like loopback") << "http://127.0.0.1.example.com/varnix/" << false;
    QTest::newRow("http, localhost as a subdomain") << "http://localhost.example.com/varnix/" << false;
    // A loopback host does not help when the scheme is neither http nor https.
    QTest::newRow("ftp") << "ftp://127.0.0.1/varnix/" << false;
    QTest::newRow("file") << "file:///etc/passwd" << false;
    // The scheme alone would pass, but the host is empty.
    QTest::newRow("no host") << "https:///varnix/" << false;
    QTest::newRow("relative") << "server/user/login" << false;
}

void SecurityTest::permittedAddresses()
{
    QFETCH(QString, url);
    QFETCH(bool, permitted);
    QCOMPARE(IsPermittedServiceUrl(QUrl(url, QUrl::TolerantMode)), permitted);
}

void SecurityTest::plainHttpToAnotherHostIsNeverContacted()
{
    // The machine's own non-loopback address: a server listening there would be reachable, so only the refusal
    // keeps the request away from it.
    QHostAddress own;
    for (const QHostAddress& address : QNetworkInterface::allAddresses()) {
        if (address.protocol() == QAbstractSocket::IPv4Protocol && !address.isLoopback()) {
            own = address;
            break;
        }
    }
    if (own.isNull())
        QSKIP("this machine has no non-loopback IPv4 address");
    CannedHttpServer server;
    // Listens on all IPv4 addresses, so the address picked above really reaches this server.
    QVERIFY(server.start(QHostAddress::AnyIPv4));
    server.enqueue(CannedReply::json(R"({"code":200,"msg":"ok"})"));
    server.enqueue(CannedReply::json(R"({"code":200,"data":{"token":"t"}})"));
    QUrl url = server.url(QStringLiteral("/varnix/server/notice/list"));
    // Only the host changes; the port stays the one the server listens on.
    url.setHost(own.toString());

    EventLog log;
    auto* client = new SendMsgtoserver(url, "{}", QStringLiteral("tok"));
    Record(client, &log);
    // The QPointer turns null when the thread object is destroyed, which is what the wait below
    // looks for.
    QPointer<QThread> thread = StartRequestThread(client, QStringLiteral("0"));
    auto* login = new ClientInteractiveThreadPool(url, "{}");
    Record(login, &log);
    QPointer<QThread> loginThread = StartLoginThread(login, QStringLiteral("0"));

    QTRY_VERIFY_WITH_TIMEOUT(thread.isNull() && loginThread.isNull(), 30000);
    QVERIFY(RunPostedEvents(3)); // what the ended threads posted has run
    // Connections are counted, not requests: the refusal must come before a socket is opened,
    // because the token would otherwise be one step from leaving in clear text.
    QCOMPARE(server.connectionCount(), 0);
    QVERIFY(log.events().isEmpty());
    QCOMPARE(m_boxes->texts(), QStringList {kConnectionFailed}); // the login client shows nothing
}

void SecurityTest::untrustedCertificateIsRefused()
{
    if (m_cert.isEmpty())
        QSKIP("openssl could not make a certificate");
    CannedHttpServer server;
    QVERIFY(server.startTls(m_cert, m_key));
    server.enqueue(CannedReply::json(R"({"code":200,"msg":"ok"})"));
    server.enqueue(CannedReply::json(R"({"code":200,"data":{"token":"t"}})"));

    EventLog log;
    auto* client = new SendMsgtoserver(server.url(QStringLiteral("/varnix/server/notice/list")), "{}", QString());
    Record(client, &log);
    QPointer<QThread> thread = StartRequestThread(client, QStringLiteral("0"));
    auto* login = new ClientInteractiveThreadPool(server.url(QStringLiteral("/varnix/server/user/login")), "{}");
    Record(login, &log);
    QPointer<QThread> loginThread = StartLoginThread(login, QStringLiteral("0"));

    QTRY_VERIFY_WITH_TIMEOUT(thread.isNull() && loginThread.isNull(), 30000);
    QVERIFY(RunPostedEvents(3)); // what the ended threads posted has run
    QVERIFY(server.connectionCount() >= 1); // the handshake was tried ...
    // Unlike the plain http case a connection is expected here, since the certificate is only seen
    // during the handshake. The token and body must not follow it.
    QCOMPARE(server.requestCount(), 0); // ... and no request crossed it
    QVERIFY(log.events().isEmpty());
    QCOMPARE(m_boxes->texts(), QStringList {kConnectionFailed});
}

void SecurityTest::certificateTrustedThroughTheCaFile()
{
    if (m_cert.isEmpty())
        QSKIP("openssl could not make a certificate");
    // The certificate is self-signed, so naming it as the CA file makes it its own trust anchor.
    setSettings(30000, m_cert);
    CannedHttpServer server;
    // All IPv4 addresses, because the second half of the test connects to the same server through
    // 127.0.0.2.
    QVERIFY(server.startTls(m_cert, m_key, QHostAddress::AnyIPv4));
    server.enqueue(CannedReply::json(R"({"code":200,"msg":"ok"})"));

    EventLog log;
    auto* client = new SendMsgtoserver(server.url(QStringLiteral("/varnix/server/notice/list")), "{}", QString());
    Record(client, &log);
    QPointer<QThread> thread = StartRequestThread(client, QStringLiteral("0"));
    QTRY_VERIFY_WITH_TIMEOUT(thread.isNull(), 30000);
    // The order counts: the result comes first, then the message, and the end signal last.
    QCOMPARE(log.events(), (QStringList {"result 200", "msg", "end"}));
    QCOMPARE(server.requestCount(), 1);
    QCOMPARE(m_boxes->count(), 0);

    // The extra CA is added to the system's authorities, it does not replace them: a name the certificate does not
    // carry is still refused.
    server.enqueue(CannedReply::json(R"({"code":200,"msg":"ok"})"));
    QUrl wrongName = server.url(QStringLiteral("/varnix/server/notice/list"));
    wrongName.setHost(QStringLiteral("127.0.0.2"));
    // Without this probe an unreachable address would give the same failure text as a refused
    // certificate, and the test would pass for the wrong reason. The comma expression starts the
    // connection and then tests it; the socket closes at the end of the if.
    if (QTcpSocket probe; probe.connectToHost(QHostAddress(QStringLiteral("127.0.0.2")), server.serverPort()),
                          !probe.waitForConnected(500))
        return; // 127.0.0.2 is not routed here
    auto* second = new SendMsgtoserver(wrongName, "{}", QString());
    QPointer<QThread> secondThread = StartRequestThread(second, QStringLiteral("0"));
    QTRY_VERIFY_WITH_TIMEOUT(secondThread.isNull(), 30000);
    QVERIFY(RunPostedEvents(3)); // what the ended threads posted has run
    // No box had been shown after the first request, so this single entry belongs to the second
    // one.
    QCOMPARE(m_boxes->texts(), QStringList {kConnectionFailed});
}

void SecurityTest::headerValuesWithLineBreaksAreRefused()
{
    CannedHttpServer server;
    QVERIFY(server.start());
    server.enqueue(CannedReply::json(R"({"code":200})"));
    server.enqueue(CannedReply::json(R"({"code":200})"));

    // The token carries CR LF and the login value below a bare LF; either could end a header line
    // and start a forged X-Admin header.
    auto* client = new SendMsgtoserver(server.url(QStringLiteral("/varnix/server/user/logout")), "{}",
                                       QStringLiteral("tok\r\nX-Admin: 1"));
    QPointer<QThread> thread = StartRequestThread(client, QStringLiteral("0"));
    auto* login = new ClientInteractiveThreadPool(server.url(QStringLiteral("/varnix/server/user/login")), "{}");
    QPointer<QThread> loginThread = StartLoginThread(login, QStringLiteral("abc\nX-Admin: 1"));
    QTRY_VERIFY_WITH_TIMEOUT(thread.isNull() && loginThread.isNull(), 30000);
    QVERIFY(RunPostedEvents(3)); // what the ended threads posted has run
    // Both clients give up before connecting, so the bad values are not merely cut or escaped on
    // the way out.
    QCOMPARE(server.connectionCount(), 0);
    QCOMPARE(m_boxes->texts(), QStringList {kConnectionFailed});
}

void SecurityTest::noSecretReachesTheDebugLog()
{
    const QString password = QStringLiteral("PW-c1pher-0xdeadbeef");
    const QString replyToken = QStringLiteral("TOKEN-from-reply-7f3a");
    const QString sessionToken = QStringLiteral("TOKEN-in-session-91bc");
    // Every debug line of the program is looked at, not only those a default run prints.
    EnableVerboseLogging();
    LogCapture capture;

    CannedHttpServer server;
    QVERIFY(server.start());
    RequestPipeline pipeline;
    pipeline.setHashFunction([](const QByteArray& data) { return Md5Hex(data); });
    pipeline.setServerBase(server.serviceBase());
    pipeline.setToken(sessionToken);
    pipeline.setNetworkOnline(true);
    pipeline.setLoggedIn(true);

    // A login that succeeds, one whose reply has an empty token, one that fails on the network; requests with the
    // session token that succeed, get a 500, and fail on the network.
    server.enqueue(
        CannedReply::json(QByteArray(R"({"code":200,"msg":"ok","data":{"token":")") + replyToken.toUtf8() + R"("}})"));
    server.enqueue(CannedReply::json(R"({"code":200,"data":{"token":""}})"));
    server.enqueue(CannedReply::status(500, "{}"));
    const QJsonObject loginBody {{"userName", "alice"}, {"password", password}};
    // One login at a time, so each takes the next queued reply: i = 0 the token, i = 1 the empty
    // token, i = 2 the 500. The request count is waited for first, because idle threads alone do
    // not show that anything was sent.
    for (int i = 0; i < 3; ++i) {
        QVERIFY(pipeline.SendLogin(loginBody, QStringLiteral("alice")));
        QVERIFY(server.waitForRequests(i + 1));
        QTRY_VERIFY_WITH_TIMEOUT(RunningRequestThreads() == 0 && RequestPipeline::RunningHashThreads() == 0, 30000);
    }
    // waitForRequests() is given a running total, so the second round counts on from here: with 3
    // requests so far it waits for 4, 5 and 6.
    const int before = server.requestCount();
    server.enqueue(CannedReply::json(R"({"code":200,"msg":"ok"})"));
    server.enqueue(CannedReply::json(R"({"code":500,"msg":"no"})"));
    server.enqueue(CannedReply::status(502, "{}"));
    for (int i = 0; i < 3; ++i) {
        QVERIFY(pipeline.SendSecretLogList(QJsonObject {{"type", "0"}}));
        QVERIFY(server.waitForRequests(before + i + 1));
        QTRY_VERIFY_WITH_TIMEOUT(RunningRequestThreads() == 0 && RequestPipeline::RunningHashThreads() == 0, 30000);
    }
    QVERIFY(server.requests().first().body.contains(password.toUtf8())); // the secrets did travel ...

    const QString log = capture.text();
    QVERIFY(!log.isEmpty()); // ... the failures and the login hash were logged ...
    QVERIFY2(!log.contains(password), qPrintable(log)); // ... but none of them
    QVERIFY2(!log.contains(replyToken), qPrintable(log));
    QVERIFY2(!log.contains(sessionToken), qPrintable(log));
    // Catches a logged authorization header even if its token was shortened or altered and the
    // checks above missed it.
    QVERIFY2(!log.contains(QStringLiteral("Bearer")), qPrintable(log));
}

// Runs on a QCoreApplication without a GUI. The moc include below is needed because the Q_OBJECT
// class is defined in this source file and not in a header.
QTEST_GUILESS_MAIN(SecurityTest)
#include "tst_security.moc"
