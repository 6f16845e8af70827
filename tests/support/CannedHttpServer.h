#pragma once

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QPair>
#include <QString>
#include <QTcpServer>
#include <QUrl>

#include <deque>

class QTcpSocket;

namespace varnix::test {

// One request as the canned server received it.
struct RecordedRequest
{
    QByteArray method;
    QByteArray path;
    QList<QPair<QByteArray, QByteArray>> headers; // in arrival order, names as sent
    QByteArray body; // exactly Content-Length bytes

    bool hasHeader(const QByteArray& name) const; // case-insensitive name
    QByteArray header(const QByteArray& name) const;
    int headerCount(const QByteArray& name) const;
};

// What the server does with one request.
struct CannedReply
{
    enum class Kind { Respond, Hang, Drop };
    Kind kind = Kind::Respond;
    QByteArray raw; // the complete response (status line, headers, body) for Respond
    int delayMs = 0; // wait before answering (or dropping)
    int chunks = 1; // Respond: the bytes are written in this many chunks ...
    int chunkIntervalMs = 0; // ... this far apart
    bool keepOpen = false; // Respond: the connection stays open after the bytes (no end of the body)

    // A response with this status and body; Content-Type application/json, Content-Length, Connection: close.
    static CannedReply status(int code, const QByteArray& body);
    static CannedReply json(const QByteArray& body) { return status(200, body); }
    // These exact bytes, then the connection is closed.
    static CannedReply rawBytes(const QByteArray& bytes);
    // Reads the request and never answers (the connection stays open).
    static CannedReply hang();
    // Reads the request and closes the connection without a byte of answer.
    static CannedReply drop();
    CannedReply withDelay(int ms) const;
    // Writes the response in `count` chunks, `intervalMs` apart (a slow transfer that keeps moving).
    CannedReply trickled(int count, int intervalMs) const;
    // Writes the bytes and then keeps the connection open, as a server that stalls in the middle of a body.
    CannedReply keptOpen() const;
};

// An HTTP server on 127.0.0.1 (port chosen by the system) for tests of the web-service clients. It records every
// request and answers the requests in arrival order with the queued replies; with the queue empty it answers with
// the default reply, 500 "no canned reply" unless the test sets another. It lives on the test's thread: its work
// happens while the test's event loop runs (QTRY_*, QSignalSpy::wait, waitForRequests). Optionally TLS with a given
// certificate and key.
class CannedHttpServer : public QTcpServer
{
    Q_OBJECT
public:
    explicit CannedHttpServer(QObject* parent = nullptr);
    ~CannedHttpServer() override;

    // Listens on 127.0.0.1 (or `address`) on a free port. With a certificate and key (PEM files) the server speaks
    // TLS. False when it cannot listen or the files cannot be read.
    bool start(const QHostAddress& address = QHostAddress::LocalHost);
    bool startTls(const QString& certificateFile, const QString& keyFile,
                  const QHostAddress& address = QHostAddress::LocalHost);

    void enqueue(const CannedReply& reply);
    // The answer while the queue is empty.
    void setDefaultReply(const CannedReply& reply) { m_defaultReply = reply; }
    QList<RecordedRequest> requests() const { return m_requests; }
    int requestCount() const { return m_requests.size(); }
    // Connections accepted so far (a TLS handshake that fails still counts here, but records no request).
    int connectionCount() const { return m_connections; }
    // Runs the event loop until `count` requests have been recorded; false on time-out.
    bool waitForRequests(int count, int timeoutMs = 30000);

    // "http(s)://127.0.0.1:<port>" + path.
    QUrl url(const QString& path = QStringLiteral("/")) const;
    // The service base address on this server: ".../varnix/".
    QString serviceBase() const;

signals:
    void requestRecorded();

protected:
    void incomingConnection(qintptr descriptor) override;

private:
    void onReadyRead(QTcpSocket* socket);
    void answer(QTcpSocket* socket);

    struct Pending
    {
        QByteArray buffer;
        bool answered = false;
    };

    QHash<QTcpSocket*, Pending> m_pending;
    bool m_tls = false;
    QByteArray m_certificatePem;
    QByteArray m_keyPem;
    QList<RecordedRequest> m_requests;
    std::deque<CannedReply> m_queue;
    CannedReply m_defaultReply = CannedReply::status(500, R"({"code":500,"msg":"no canned reply"})");
    int m_connections = 0;
};

// Makes a throw-away self-signed certificate for 127.0.0.1 and localhost with the openssl command-line tool.
// Returns false (with the reason) when openssl is missing or fails.
bool MakeSelfSignedCertificate(const QString& folder, QString* certificateFile, QString* keyFile,
                               QString* error = nullptr);

} // namespace varnix::test
