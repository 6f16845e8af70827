/*
 * Routes an operation's progress to the status line's bar or the progress window and answers
 * whether the program is idle. StartProgress reads the run's state once and its callbacks carry
 * that choice to the end, whereas ArchiveIdle reads it afresh on each call. OnStopProgress sets
 * the display to 100, the value the idle tests wait for. The status bar must be set before a value
 * is sent to it.
 */
#include "flows/ArchiveProgress.h"

#include "core/platform/Logging.h"
#include "dialogs/ProgressDialog.h"
#include "flows/CommandLineRun.h"

#include <QDebug>
#include <QLabel>
#include <QProgressBar>

#include <utility>

namespace {

bool BarAtHundred(const QProgressBar* bar)
{
    // A missing bar counts as busy, so StatusBarIdle is false until the status bar is handed over.
    return bar && bar->value() == 100;
}

} // namespace

ArchiveProgress::ArchiveProgress(ProgressDialog* progressWindow, const CommandLineRun* run, QObject* parent)
    : QObject(parent)
    , m_progressWindow(progressWindow)
    , m_run(run)
{
}

void ArchiveProgress::addBusyCheck(std::function<bool()> busy)
{
    // Checks are never removed, so whatever one captures must stay valid as long as this object is
    // asked.
    m_busyChecks.append(std::move(busy));
}

bool ArchiveProgress::OtherwiseBusy() const
{
    if (varnix::ArchiveOperationRunning())
        return true;
    for (const std::function<bool()>& busy : m_busyChecks) {
        // An empty function is skipped, since calling it would throw.
        if (busy && busy())
            return true;
    }
    return false;
}

bool ArchiveProgress::StatusBarIdle() const
{
    return BarAtHundred(m_statusBar) && !OtherwiseBusy();
}

bool ArchiveProgress::ProgressWindowIdle() const
{
    return BarAtHundred(m_progressWindow->getProgressBar(ProgressDialog::Bar)) && !OtherwiseBusy();
}

bool ArchiveProgress::ArchiveIdle() const
{
    return m_run->active() ? ProgressWindowIdle() : StatusBarIdle();
}

void ArchiveProgress::SetMainProgress(int value)
{
    m_statusBar->setValue(value);
}

varnix::ArchiveCallbacks ArchiveProgress::StartProgress(int mode,
                                                        std::function<void(const varnix::ArchiveOutcome&)> end)
{
    qCDebug(lcArchive) << "进入进度条任务";
    qCDebug(lcArchive) << "modemode:" << mode;
    // An operation of a command-line run shows its progress in the progress window to its end.
    const bool batch = m_run->active();
    if (batch) {
        const QString login = loginText ? loginText() : QString();
        m_progressWindow->getLabel(ProgressDialog::StatusLabel)->setText(ProgressStatusText(mode, login));
        m_progressWindow->setValue(0);
        m_progressWindow->show();
    }
    varnix::ArchiveCallbacks callbacks;
    // The callbacks hold a plain `this`, so this object must outlive the operation.
    callbacks.progress = [this, batch](int value) { OnProgressValue(batch, value); };
    callbacks.progressFailed = [this]() { OnProgressThreadError(); };
    callbacks.finished = [this, batch, mode, end](const varnix::ArchiveOutcome& outcome) {
        // The display closes before `end` runs; the other way round, a follow-up operation started
        // from `end` would have its fresh display set to 100 and hidden.
        OnStopProgress(batch, mode);
        if (end)
            end(outcome);
    };
    return callbacks;
}

void ArchiveProgress::OnProgressValue(bool batch, int value)
{
    if (batch) {
        m_progressWindow->setValue(value);
        if (value == 100)
            m_progressWindow->hide();
        return;
    }
    SetMainProgress(value);
}

void ArchiveProgress::OnProgressThreadError()
{
    qCDebug(lcArchive) << "强制结束";
    SetMainProgress(100);
}

void ArchiveProgress::OnStopProgress(bool batch, int mode)
{
    qCDebug(lcArchive) << "mode:" << mode;
    if (batch) {
        m_progressWindow->setValue(100);
        m_progressWindow->hide();
        return;
    }
    m_statusBar->show();
    // The outcome plays no part: an operation that fails at 40 also ends at 100, as StatusBarIdle
    // would otherwise stay false.
    SetMainProgress(100);
}
