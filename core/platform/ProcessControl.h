#pragma once

#include <QByteArray>
#include <QList>
#include <QMutex>
#include <QSet>
#include <QString>
#include <QStringList>

namespace varnix {

// How one run of a helper program to its end went.
struct ProcessRun
{
    bool started = false; // the program could be started
    bool finishedInTime = false; // it ended within the time allowed; otherwise it was ended
    int exitCode = -1; // its exit code when it ended by itself; -1 otherwise
    QByteArray output; // what it wrote to its standard output
    bool notFound = false; // it could not be started at all: missing, or not a program this user may run
};

// Starting helper programs and ending this process. Programs start with an argument list, never a shell string.
class ProcessControl
{
public:
    virtual ~ProcessControl() = default;
    // Starts a program detached from this one. Returns false when it cannot be started.
    virtual bool startDetached(const QString& program, const QStringList& arguments,
                               const QString& workingDirectory = QString())
        = 0;
    // Starts a program, waits up to `timeoutMs` for it to end and ends it when it still runs then. Blocks the
    // calling thread for that long, so it belongs on a worker thread. Any thread. The base runs it for real.
    virtual ProcessRun runAndWait(const QString& program, const QStringList& arguments, int timeoutMs);
    // Ends this process at once with the given exit code.
    virtual void exitProcess(int code) = 0;

    static ProcessControl& instance();
    static void setInstance(ProcessControl* replacement);
};

class SystemProcessControl : public ProcessControl
{
public:
    bool startDetached(const QString& program, const QStringList& arguments,
                       const QString& workingDirectory = QString()) override;
    void exitProcess(int code) override;
};

// Test double: records what would have been started and whether the process would have ended. Runs to the end are
// recorded too; the programs named in `realPrograms` really run (with `runTimeoutMs` in place of the caller's time
// when it is not negative), every other one answers `runResult` at once. The runs may come from any thread.
class RecordingProcessControl : public ProcessControl
{
public:
    struct Started
    {
        QString program;
        QStringList arguments;
        QString workingDirectory;
    };
    struct Run
    {
        QString program;
        QStringList arguments;
        int timeoutMs = 0; // as the caller asked
    };
    QList<Started> started;
    int exitCode = -1; // -1 while no exit was asked for
    bool startResult = true;
    QSet<QString> realPrograms;
    int runTimeoutMs = -1;
    ProcessRun runResult {true, true, 0, QByteArray(), false};

    bool startDetached(const QString& program, const QStringList& arguments,
                       const QString& workingDirectory = QString()) override
    {
        started.append({program, arguments, workingDirectory});
        return startResult;
    }
    ProcessRun runAndWait(const QString& program, const QStringList& arguments, int timeoutMs) override;
    void exitProcess(int code) override { exitCode = code; }

    // The runs so far, in the order they were asked for.
    QList<Run> runs() const;

private:
    mutable QMutex m_mutex;
    QList<Run> m_runs;
};

} // namespace varnix
