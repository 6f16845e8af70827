/*
 * Runs an HTTP or HTTPS server inside a test and answers from a script instead of real logic. Each
 * accepted socket gets a buffer in m_pending; onReadyRead fills it until one full request is
 * there, records that request, and passes the socket to answer, which takes the next queued reply
 * or the default. Delays and chunks run on timers, so everything depends on an event loop turning
 * on the server's thread. A connection is answered once, and later bytes on it are discarded.
 * Queue the replies before the client sends, since a reply is picked when its request completes.
 */
#include "CannedHttpServer.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QPointer>
#include <QProcess>
#include <QSslCertificate>
#include <QSslKey>
#include <QSslSocket>
#include <QStandardPaths>
#include <QThread>
#include <QTimer>

namespace varnix::test {

namespace {

    QByteArray reasonPhrase(int code)
    {
        switch (code) {
        case 200:
            return "OK";
        case 301:
            return "Moved Permanently";
        case 404:
            return "Not Found";
        case 500:
            return "Internal Server Error";
        case 502:
            return "Bad Gateway";
        default:
            return "Status";
        }
    }

} // namespace

bool RecordedRequest::hasHeader(const QByteArray& name) const
{
    return headerCount(name) > 0;
}

QByteArray RecordedRequest::header(const QByteArray& name) const
{
    for (const auto& h : headers) {
        if (h.first.compare(name, Qt::CaseInsensitive) == 0)
            return h.second;
    }
    return QByteArray();
}

int RecordedRequest::headerCount(const QByteArray& name) const
{
    int n = 0;
    for (const auto& h : headers) {
        if (h.first.compare(name, Qt::CaseInsensitive) == 0)
            ++n;
    }
    return n;
}

CannedReply CannedReply::status(int code, const QByteArray& body)
{
    CannedReply reply;
    // Content-Length is computed from the body, so the client can tell a complete body from a cut
    // one; use rawBytes to send a length that disagrees.
    reply.raw = "HTTP/1.1 " + QByteArray::number(code) + ' ' + reasonPhrase(code)
        + "\r\nContent-Type: application/json\r\nContent-Length: " + QByteArray::number(body.size())
        + "\r\nConnection: close\r\n\r\n" + body;
    return reply;
}

CannedReply CannedReply::rawBytes(const QByteArray& bytes)
{
    CannedReply reply;
    reply.raw = bytes;
    return reply;
}

CannedReply CannedReply::hang()
{
    CannedReply reply;
    reply.kind = Kind::Hang;
    return reply;
}

CannedReply CannedReply::drop()
{
    CannedReply reply;
    reply.kind = Kind::Drop;
    return reply;
}

// Works on a copy, as the other modifiers do, so calls can be chained and a shared reply stays
// unchanged: status(200, body).trickled(4, 50).keptOpen().
CannedReply CannedReply::withDelay(int ms) const
{
    CannedReply copy = *this;
    copy.delayMs = ms;
    return copy;
}

CannedReply CannedReply::trickled(int count, int intervalMs) const
{
    CannedReply copy = *this;
    // answer divides by chunks, so it must be at least 1.
    copy.chunks = qMax(1, count);
    copy.chunkIntervalMs = qMax(0, intervalMs);
    return copy;
}

CannedReply CannedReply::keptOpen() const
{
    CannedReply copy = *this;
    copy.keepOpen = true;
    return copy;
}

CannedHttpServer::CannedHttpServer(QObject* parent)
    : QTcpServer(parent)
{
}

CannedHttpServer::~CannedHttpServer()
{
    close();
}

bool CannedHttpServer::start(const QHostAddress& address)
{
    m_tls = false;
    return listen(address, 0);
}

bool CannedHttpServer::startTls(const QString& certificateFile, const QString& keyFile, const QHostAddress& address)
{
    QFile cert(certificateFile);
    QFile key(keyFile);
    if (!cert.open(QIODevice::ReadOnly) || !key.open(QIODevice::ReadOnly))
        return false;
    m_certificatePem = cert.readAll();
    m_keyPem = key.readAll();
    if (QSslCertificate(m_certificatePem, QSsl::Pem).isNull())
        return false;
    // Set only once both files are read and the certificate parses; url and incomingConnection
    // both go by this flag.
    m_tls = true;
    return listen(address, 0);
}

void CannedHttpServer::enqueue(const CannedReply& reply)
{
    m_queue.push_back(reply);
}

// The count covers all requests since construction, not just those after the call, so a second
// wait for one more request needs count 2. Requests already recorded satisfy it even with a zero
// timeout.
bool CannedHttpServer::waitForRequests(int count, int timeoutMs)
{
    QDeadlineTimer deadline(timeoutMs);
    while (m_requests.size() < count) {
        if (deadline.hasExpired())
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        QThread::msleep(1);
    }
    return true;
}

QUrl CannedHttpServer::url(const QString& path) const
{
    QUrl u;
    u.setScheme(m_tls ? QStringLiteral("https") : QStringLiteral("http"));
    const QHostAddress address = serverAddress();
    // A wildcard address is for listening, not for connecting, so clients get the loopback address
    // instead. The port is known only after a successful start or startTls.
    u.setHost(address == QHostAddress::Any || address == QHostAddress::AnyIPv4 ? QStringLiteral("127.0.0.1")
                                                                               : address.toString());
    u.setPort(serverPort());
    u.setPath(path);
    return u;
}

QString CannedHttpServer::serviceBase() const
{
    return url(QStringLiteral("/varnix/")).toString();
}

// Takes over the descriptor without calling addPendingConnection, so nextPendingConnection yields
// nothing here; the sockets are reached only through the lambdas below.
void CannedHttpServer::incomingConnection(qintptr descriptor)
{
    QTcpSocket* socket = nullptr;
    if (m_tls) {
        auto* ssl = new QSslSocket(this);
        if (!ssl->setSocketDescriptor(descriptor)) {
            delete ssl;
            return;
        }
        // Certificate and key have to be in place before startServerEncryption, because the
        // handshake presents them.
        ssl->setLocalCertificate(QSslCertificate(m_certificatePem, QSsl::Pem));
        ssl->setPrivateKey(QSslKey(m_keyPem, QSsl::Rsa, QSsl::Pem));
        ssl->setPeerVerifyMode(QSslSocket::VerifyNone);
        // A client that refuses the certificate aborts the handshake; the socket then just goes away.
        connect(ssl, QOverload<const QList<QSslError>&>::of(&QSslSocket::sslErrors), ssl,
                [ssl]() { ssl->ignoreSslErrors(); });
        ssl->startServerEncryption();
        socket = ssl;
    } else {
        socket = new QTcpSocket(this);
        if (!socket->setSocketDescriptor(descriptor)) {
            delete socket;
            return;
        }
    }
    ++m_connections;
    m_pending.insert(socket, Pending());
    connect(socket, &QTcpSocket::readyRead, this, [this, socket]() { onReadyRead(socket); });
    connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
    // The entry goes when the socket object dies, not at disconnect. The pointer serves only as a
    // hash key here and is not dereferenced.
    connect(socket, &QObject::destroyed, this, [this, socket]() { m_pending.remove(socket); });
}

// Runs again for every arriving piece and parses the buffer from the start until the request is
// whole. With the blank line at offset 40 and Content-Length 5, the body starts at 44 and nothing
// is recorded until 49 bytes are in.
void CannedHttpServer::onReadyRead(QTcpSocket* socket)
{
    auto found = m_pending.find(socket);
    if (found == m_pending.end() || found->answered) {
        socket->readAll();
        return;
    }
    Pending* pending = &found.value();
    pending->buffer += socket->readAll();
    const int headerEnd = pending->buffer.indexOf("\r\n\r\n");
    if (headerEnd < 0)
        return;

    RecordedRequest request;
    const QList<QByteArray> lines = pending->buffer.left(headerEnd).split('\n');
    // value() gives an empty array when a part is absent, so a malformed request line is recorded
    // with empty fields instead of failing an index check.
    const QList<QByteArray> first = lines.value(0).trimmed().split(' ');
    request.method = first.value(0);
    request.path = first.value(1);
    qint64 contentLength = 0;
    for (int i = 1; i < lines.size(); ++i) {
        const QByteArray line = lines.at(i).endsWith('\r') ? lines.at(i).chopped(1) : lines.at(i);
        const int colon = line.indexOf(':');
        if (colon <= 0)
            continue;
        const QByteArray name = line.left(colon);
        const QByteArray value = line.mid(colon + 1).trimmed();
        request.headers.append({name, value});
        if (name.compare("Content-Length", Qt::CaseInsensitive) == 0)
            contentLength = value.toLongLong();
    }
    const qint64 have = pending->buffer.size() - (headerEnd + 4);
    if (have < contentLength)
        return; // wait for the rest of the body
    request.body = pending->buffer.mid(headerEnd + 4, int(contentLength));
    // Marked before the signal and the answer, so data arriving from here on cannot record the
    // same request twice.
    pending->answered = true;
    m_requests.append(request);
    emit requestRecorded();
    answer(socket);
}

void CannedHttpServer::answer(QTcpSocket* socket)
{
    // Copied before the pop, and popped before any delay, so replies stay matched to the order in
    // which requests completed. A Hang also uses up its queue entry.
    CannedReply reply = m_queue.empty() ? m_defaultReply : m_queue.front();
    if (!m_queue.empty())
        m_queue.pop_front();
    if (reply.kind == CannedReply::Kind::Hang)
        return;

    // The client may disconnect during a delay or between chunks, which deletes the socket; the
    // guard then turns null and the remaining timers do nothing.
    QPointer<QTcpSocket> guard(socket);
    auto act = [this, guard, reply]() {
        if (!guard)
            return;
        if (reply.kind == CannedReply::Kind::Drop) {
            guard->abort();
            guard->deleteLater();
            return;
        }
        const int size = reply.raw.size();
        // Rounds up so that the chunks cover all bytes: 10 bytes in 4 chunks gives step 3 and
        // sizes 3, 3, 3, 1. With more chunks than bytes the later ones are empty, but the last
        // still closes the connection.
        const int step = (size + reply.chunks - 1) / reply.chunks;
        for (int i = 0; i < reply.chunks; ++i) {
            const QByteArray chunk = reply.raw.mid(i * step, step);
            const bool last = i == reply.chunks - 1 && !reply.keepOpen;
            QTimer::singleShot(i * reply.chunkIntervalMs, this, [guard, chunk, last]() {
                if (!guard)
                    return;
                guard->write(chunk);
                if (last)
                    guard->disconnectFromHost(); // after the bytes are written
            });
        }
    };
    if (reply.delayMs > 0)
        QTimer::singleShot(reply.delayMs, this, act);
    else
        act();
}

bool MakeSelfSignedCertificate(const QString& folder, QString* certificateFile, QString* keyFile, QString* error)
{
    const QString openssl = QStandardPaths::findExecutable(QStringLiteral("openssl"));
    if (openssl.isEmpty()) {
        if (error)
            *error = QStringLiteral("openssl not found");
        return false;
    }
    const QString cert = QDir(folder).filePath(QStringLiteral("cert.pem"));
    const QString key = QDir(folder).filePath(QStringLiteral("key.pem"));
    QProcess process;
    // Merges stderr into the output, so that readAll below picks up the tool's error messages.
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(openssl,
                  {QStringLiteral("req"), QStringLiteral("-x509"), QStringLiteral("-newkey"),
                   QStringLiteral("rsa:2048"), QStringLiteral("-nodes"), QStringLiteral("-keyout"), key,
                   QStringLiteral("-out"), cert, QStringLiteral("-days"), QStringLiteral("2"), QStringLiteral("-subj"),
                   QStringLiteral("/CN=localhost"), QStringLiteral("-addext"),
                   QStringLiteral("subjectAltName=IP:127.0.0.1,DNS:localhost")});
    // waitForFinished is also false when the process could not start. The output paths are
    // assigned only after success, and error may be null.
    if (!process.waitForFinished(60000) || process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0) {
        if (error)
            *error = QString::fromLocal8Bit(process.readAll());
        return false;
    }
    *certificateFile = cert;
    *keyFile = key;
    return true;
}

} // namespace varnix::test
