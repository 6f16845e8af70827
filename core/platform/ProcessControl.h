#pragma once

#include <QString>
#include <QStringList>

namespace varnix {

// Starting helper programs and ending this process. Programs start with an argument list, never a shell string.
class ProcessControl
{
public:
    virtual ~ProcessControl() = default;
    // Starts a program detached from this one. Returns false when it cannot be started.
    virtual bool startDetached(const QString& program, const QStringList& arguments,
                               const QString& workingDirectory = QString())
        = 0;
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

// Test double: records what would have been started and whether the process would have ended.
class RecordingProcessControl : public ProcessControl
{
public:
    struct Started
    {
        QString program;
        QStringList arguments;
        QString workingDirectory;
    };
    QList<Started> started;
    int exitCode = -1; // -1 while no exit was asked for
    bool startResult = true;

    bool startDetached(const QString& program, const QStringList& arguments,
                       const QString& workingDirectory = QString()) override
    {
        started.append({program, arguments, workingDirectory});
        return startResult;
    }
    void exitProcess(int code) override { exitCode = code; }
};

} // namespace varnix
