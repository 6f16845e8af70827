#pragma once

#include <QObject>
#include <QString>

#include <functional>
#include <memory>

class QLocalServer;
class QLockFile;

namespace varnix {

// The rule that one user runs one Varnix at a time: a lock file and a local socket in the per-user runtime folder.
// The first start takes the lock and listens; a later start finds the lock held and asks the first, through the
// socket, to show its window. A lock left by a killed process is taken over. The runtime folder is used only when it
// belongs to the user and nobody else may write into it: whoever could would hold the lock and the socket. Lives on
// the GUI thread.
class SingleInstance : public QObject
{
    Q_OBJECT
public:
    // What the running instance does when a later start asks: show its window; true when a window was shown.
    using ShowHandler = std::function<bool()>;

    explicit SingleInstance(QString runtimeFolder, QObject* parent = nullptr);
    ~SingleInstance() override;

    // Takes the lock and starts listening. False when another instance holds the lock, or when the runtime folder
    // cannot be used (folderProblem() says why then).
    bool acquire();
    bool isPrimary() const { return m_primary; }
    // Why the runtime folder cannot be used (missing and not creatable, another user's, writable by others); empty
    // when it can.
    QString folderProblem() const { return m_folderProblem; }
    QString folder() const { return m_folder; }

    void setShowHandler(ShowHandler handler) { m_showHandler = std::move(handler); }

    // A later start: asks the running instance to show its window and waits for its answer without blocking the
    // event loop. True when it answered that a window is shown; false when nobody answered in time. A running
    // instance that is still building its window reads the question only once its event loop runs, which on a busy
    // machine can take many seconds: the wait is long enough for that (an instance that is up answers at once).
    bool askToShow(int timeoutMs = 60000) const;

    QString lockPath() const;
    QString socketPath() const;

private:
    void answer();

    QString m_folder;
    QString m_folderProblem;
    std::unique_ptr<QLockFile> m_lock;
    QLocalServer* m_server = nullptr;
    ShowHandler m_showHandler;
    bool m_primary = false;
};

// What a later start does before it ends with exit code 0: with no arguments it asks the running instance to show
// its window and, when nobody answers, shows the error box "未找到应用程序窗口" (title "错误"); with arguments it
// shows the warning "当前程序正在运行！". Returns the exit code, 0.
int HandOverToRunningInstance(const SingleInstance& instance, bool hasArguments);

// What a start does whose runtime folder cannot be used: the error box (title "错误") naming the folder, and the
// exit code 1. The program never runs without its single-instance rule.
int ReportUnusableRuntimeFolder(const SingleInstance& instance);

} // namespace varnix
