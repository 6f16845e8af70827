// The file watcher that Varnix starts, detached and without arguments, at every start. One runs per user: it holds
// a lock in the per-user runtime folder and writes its process id to "watchFile.pid" there, so endWatch.sh can end
// it by that id. It stays until it is asked to end (SIGTERM, SIGINT or SIGHUP) and then removes its pid file.
// On this platform it stands in for the watcher program of the desktop installation: it watches nothing of its
// own, it only takes the place whose start and end the program and the update drive.

#include "core/platform/AppPaths.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QLockFile>
#include <QSaveFile>

#include <csignal>
#include <cstdio>
#include <fcntl.h>
#include <unistd.h>

namespace {

// Started detached, the watcher must not hold on to its starter's output: a starter that waits for its output
// to close (a test runner, a terminal pipe) would otherwise wait for the watcher.
void detachStandardStreams()
{
    const int null = ::open("/dev/null", O_RDWR);
    if (null < 0)
        return;
    ::dup2(null, STDIN_FILENO);
    ::dup2(null, STDOUT_FILENO);
    ::dup2(null, STDERR_FILENO);
    if (null > STDERR_FILENO)
        ::close(null);
}

bool writePidFile(const QString& path)
{
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    file.write(QByteArray::number(static_cast<qint64>(::getpid())) + '\n');
    return file.commit();
}

} // namespace

int main()
{
    detachStandardStreams();

    // The signals that end the watcher are waited for, never delivered asynchronously.
    sigset_t endSignals;
    sigemptyset(&endSignals);
    sigaddset(&endSignals, SIGTERM);
    sigaddset(&endSignals, SIGINT);
    sigaddset(&endSignals, SIGHUP);
    pthread_sigmask(SIG_BLOCK, &endSignals, nullptr);

    const varnix::SystemAppPaths paths;
    if (!paths.ensureRuntimeDir())
        return 1;
    const QDir runtime(paths.runtimeDir());

    QLockFile lock(runtime.filePath(QStringLiteral("watchFile.lock")));
    lock.setStaleLockTime(0);
    if (!lock.tryLock(0))
        return 0; // one is already running for this user

    const QString pidPath = runtime.filePath(QStringLiteral("watchFile.pid"));
    if (!writePidFile(pidPath))
        return 1;

    int received = 0;
    sigwait(&endSignals, &received);

    QFile::remove(pidPath);
    lock.unlock();
    return 0;
}
