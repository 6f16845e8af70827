#pragma once

#include "core/engine/ArchiveOperation.h"

#include <QList>
#include <QObject>
#include <QString>

#include <functional>

class CommandLineRun;
class ProgressDialog;
class QProgressBar;

// Where an archive operation's progress shows and the one test every archive flow makes before it starts one (the
// busy rule). Outside a command-line run the status line's bar shows the progress; in one, the progress window.
// An operation may start only while the bar of the current mode stands at exactly 100, no archive operation runs,
// and nothing else holds the program busy (a pack's sources being deleted). It owns no widget: the main window
// creates the bar and the window and hands them over. GUI thread only.
class ArchiveProgress : public QObject
{
    Q_OBJECT

public:
    ArchiveProgress(ProgressDialog* progressWindow, const CommandLineRun* run, QObject* parent = nullptr);

    // The status line's bar, made after this object (set once by the owner).
    void setStatusBar(QProgressBar* bar) { m_statusBar = bar; }
    QProgressBar* statusBar() const { return m_statusBar; }
    // The progress window of command-line tasks (the main window's); 100 means idle.
    ProgressDialog* progressWindow() const { return m_progressWindow; }
    // What the title bar's login button shows; the progress window's status text names the login with it.
    std::function<QString()> loginText;
    // Something besides a running operation that keeps the program busy while it answers true.
    void addBusyCheck(std::function<bool()> busy);

    // The bar of the current mode stands at exactly 100 and no archive operation is running.
    bool ArchiveIdle() const;
    // The status line's bar stands at 100 and nothing runs; the progress window's likewise.
    bool StatusBarIdle() const;
    bool ProgressWindowIdle() const;
    // Sets the status line's bar.
    void SetMainProgress(int value);
    // Starts the progress display of one operation of `mode` (1 pack, 2 unpack, 3 add, 4 delete): in a
    // command-line run the progress window shows its status text for the mode and the login. Returns the callbacks
    // to start the operation with: its values go to the status line's bar or the progress window's, a failed
    // poller sets the status line's bar to 100, and its one end closes the display and then calls `end`.
    varnix::ArchiveCallbacks StartProgress(int mode, std::function<void(const varnix::ArchiveOutcome&)> end);

private:
    void OnProgressValue(bool batch, int value);
    void OnProgressThreadError();
    void OnStopProgress(bool batch, int mode);
    bool OtherwiseBusy() const;

    ProgressDialog* m_progressWindow = nullptr;
    QProgressBar* m_statusBar = nullptr;
    const CommandLineRun* m_run = nullptr;
    QList<std::function<bool()>> m_busyChecks;
};
