/*
 * Lets one instance hold a runtime folder and later starts reach it. acquire() checks the folder,
 * takes the lock and then listens; the lock, not the socket, makes an instance primary. A later
 * start calls askToShow(), which sends one line and waits for one back, while answer() in the
 * running instance calls the show handler and replies. After a failed acquire(), a non-empty
 * folderProblem() tells an unusable folder from a lock that was not obtained.
 */
#include "SingleInstance.h"

#include "core/platform/AppPaths.h"
#include "core/platform/Logging.h"
#include "core/platform/MessageCatalogue.h"

#include <QDebug>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QLocalServer>
#include <QLocalSocket>
#include <QLockFile>
#include <QPointer>
#include <QTimer>

namespace varnix {

namespace {
    // Each message ends in a newline because both sides wait for canReadLine(); a message arriving
    // in pieces is thus read whole.
    const QByteArray kShowRequest = QByteArrayLiteral("show\n");
    const QByteArray kShown = QByteArrayLiteral("shown\n");
    const QByteArray kNoWindow = QByteArrayLiteral("none\n");
} // namespace

SingleInstance::SingleInstance(QString runtimeFolder, QObject* parent)
    : QObject(parent)
    , m_folder(std::move(runtimeFolder))
{
}

// Defined here, where QLockFile is a complete type, as the unique_ptr needs to delete it.
SingleInstance::~SingleInstance() = default;

QString SingleInstance::lockPath() const
{
    return QDir(m_folder).filePath(QStringLiteral("varnix.lock"));
}
QString SingleInstance::socketPath() const
{
    return QDir(m_folder).filePath(QStringLiteral("varnix.sock"));
}

bool SingleInstance::acquire()
{
    // A repeated call must not try the lock again, as it would find it held by this very object.
    if (m_primary)
        return true;
    m_folderProblem.clear();
    QString problem;
    if (!MakePrivateFolder(m_folder, &problem)) {
        m_folderProblem = problem;
        qWarning() << "the runtime folder cannot be used:" << m_folder << problem;
        return false;
    }

    auto lock = std::make_unique<QLockFile>(lockPath());
    // Only a dead owner makes the lock stale, never its age: a long run keeps its lock.
    lock->setStaleLockTime(0);
    if (!lock->tryLock(0))
        return false;
    m_lock = std::move(lock);

    m_server = new QLocalServer(this);
    m_server->setSocketOptions(QLocalServer::UserAccessOption);
    // A socket file left by a killed instance is in the way; the lock says nobody listens on it any more.
    QLocalServer::removeServer(socketPath());
    // A failed listen is not fatal: the lock is held, so this instance is primary, but later
    // starts cannot reach it.
    if (!m_server->listen(socketPath()))
        qWarning() << "single-instance socket cannot listen:" << m_server->errorString();
    connect(m_server, &QLocalServer::newConnection, this, &SingleInstance::answer);
    m_primary = true;
    return true;
}

void SingleInstance::answer()
{
    while (QLocalSocket* socket = m_server->nextPendingConnection()) {
        connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
        auto reply = [this, socket]() {
            if (!socket->canReadLine())
                return;
            const QByteArray request = socket->readLine();
            const bool shown = request == kShowRequest && m_showHandler && m_showHandler();
            socket->write(shown ? kShown : kNoWindow);
            socket->flush();
            socket->disconnectFromServer();
        };
        connect(socket, &QLocalSocket::readyRead, this, reply);
        // The request may have arrived before readyRead was connected, so the handler also runs
        // once directly; without a full line it returns and waits for the signal.
        reply();
    }
}

bool SingleInstance::askToShow(int timeoutMs) const
{
    QLocalSocket socket;
    QEventLoop loop;
    QTimer timer;
    timer.setSingleShot(true);
    bool shown = false;
    connect(&timer, &QTimer::timeout, &loop, &QEventLoop::quit);
    connect(&socket, &QLocalSocket::connected, &loop, [&socket]() { socket.write(kShowRequest); });
    connect(&socket, &QLocalSocket::readyRead, &loop, [&]() {
        if (!socket.canReadLine())
            return;
        shown = socket.readLine() == kShown;
        loop.quit();
    });
    connect(&socket, &QLocalSocket::disconnected, &loop, &QEventLoop::quit);
    connect(&socket, QOverload<QLocalSocket::LocalSocketError>::of(&QLocalSocket::errorOccurred), &loop,
            &QEventLoop::quit);
    socket.connectToServer(socketPath());
    // The event loop keeps running meanwhile, so the running instance may even be this very process.
    if (socket.state() != QLocalSocket::UnconnectedState) {
        // A connection that failed at once has already emitted its error, and quit() before exec()
        // has no effect; entering the loop then would wait out the whole timeout.
        timer.start(timeoutMs);
        loop.exec();
    }
    return shown;
}

int HandOverToRunningInstance(const SingleInstance& instance, bool hasArguments)
{
    if (hasArguments) {
        ShowBox(Box::AlreadyRunning);
        return 0;
    }
    if (instance.askToShow()) {
        qCDebug(lcStartup) << "the running instance shows its window";
        return 0;
    }
    // Also reached when the running instance answers that no window was shown, not only when it
    // stays silent.
    ShowBox(Box::WindowNotFound);
    return 0;
}

int ReportUnusableRuntimeFolder(const SingleInstance& instance)
{
    ShowBox(Box::RuntimeFolderUnusable, {instance.folder()});
    return 1;
}

} // namespace varnix
