#include "ProcessControl.h"

#include "Seam.h"
#include "core/platform/Logging.h"

#include <QCoreApplication>
#include <QDebug>
#include <QElapsedTimer>
#include <QProcess>

#include <cstdlib>

#ifdef Q_OS_UNIX
#include <csignal>
#include <unistd.h>
#endif

namespace varnix {

namespace {
    // How long an ended program is given to go after it was killed.
    constexpr int KillGraceMs = 5000;

    // A helper run to its end leads a process group of its own, so that ending it also ends what it started (a
    // converter's wrapper script starts the converter itself).
    class GroupProcess : public QProcess
    {
    protected:
#ifdef Q_OS_UNIX
        void setupChildProcess() override
        {
            ::setpgid(0, 0);
        }
#endif
    };

    void EndGroup(QProcess& process)
    {
#ifdef Q_OS_UNIX
        const qint64 leader = process.processId();
        if (leader > 0)
            ::kill(static_cast<pid_t>(-leader), SIGKILL);
#endif
        process.kill();
    }
} // namespace

using ProcessControlSeam = SeamHolder<ProcessControl, SystemProcessControl>;

ProcessControl& ProcessControl::instance()
{
    return ProcessControlSeam::get();
}
void ProcessControl::setInstance(ProcessControl* replacement)
{
    ProcessControlSeam::set(replacement);
}

bool SystemProcessControl::startDetached(const QString& program, const QStringList& arguments,
                                         const QString& workingDirectory)
{
    return QProcess::startDetached(program, arguments, workingDirectory);
}

ProcessRun ProcessControl::runAndWait(const QString& program, const QStringList& arguments, int timeoutMs)
{
    ProcessRun run;
    GroupProcess process;
    process.setProgram(program);
    process.setArguments(arguments);
    process.setStandardInputFile(QProcess::nullDevice());
    process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    QElapsedTimer clock;
    clock.start();
    process.start();
    if (!process.waitForStarted(qMax(0, timeoutMs))) {
        qCDebug(lcPlatform) << "could not start" << program << process.errorString();
        // A start that only took longer than allowed is no sign that the program is missing.
        run.notFound = process.error() == QProcess::FailedToStart;
        return run;
    }
    run.started = true;
    const int left = static_cast<int>(qMax<qint64>(0, timeoutMs - clock.elapsed()));
    if (process.waitForFinished(left)) {
        run.finishedInTime = true;
        if (process.exitStatus() == QProcess::NormalExit)
            run.exitCode = process.exitCode();
    } else if (process.state() != QProcess::NotRunning) {
        qCDebug(lcPlatform) << program << "still runs after" << timeoutMs << "ms: ended";
        EndGroup(process);
        process.waitForFinished(KillGraceMs);
    }
    run.output = process.readAllStandardOutput();
    return run;
}

void SystemProcessControl::exitProcess(int code)
{
    // Ends without running destructors or waiting for threads, as a forced end of the program must.
    std::fflush(nullptr);
    std::_Exit(code);
}

ProcessRun RecordingProcessControl::runAndWait(const QString& program, const QStringList& arguments, int timeoutMs)
{
    {
        const QMutexLocker lock(&m_mutex);
        m_runs.append({program, arguments, timeoutMs});
    }
    if (!realPrograms.contains(program))
        return runResult;
    return ProcessControl::runAndWait(program, arguments, runTimeoutMs >= 0 ? runTimeoutMs : timeoutMs);
}

QList<RecordingProcessControl::Run> RecordingProcessControl::runs() const
{
    const QMutexLocker lock(&m_mutex);
    return m_runs;
}

} // namespace varnix
