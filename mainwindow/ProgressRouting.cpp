// Progress routing and the busy rule: where an archive operation's progress shows, how its end closes the display,
// and the one test of whether an operation may start.
#include "Widget.h"

#include "dialogs/ProgressDialog.h"
#include "widgets/BottomDate.h"
#include "widgets/TitleBar.h"

#include <QDebug>
#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>

namespace {

bool BarAtHundred(const QProgressBar* bar)
{
    return bar && bar->value() == 100;
}

} // namespace

bool Widget::StatusBarIdle() const
{
    return BarAtHundred(m_bottomDate->getProgressBar(0)) && !varnix::ArchiveOperationRunning()
        && !SourceDeletionPending();
}

bool Widget::ProgressWindowIdle() const
{
    return BarAtHundred(m_progressDialog->getProgressBar(0)) && !varnix::ArchiveOperationRunning()
        && !SourceDeletionPending();
}

bool Widget::ArchiveIdle() const
{
    return isbatwork != 0 ? ProgressWindowIdle() : StatusBarIdle();
}

void Widget::SetMainProgress(int value)
{
    m_bottomDate->getProgressBar(0)->setValue(value);
}

varnix::ArchiveCallbacks Widget::StartProgress(int mode, std::function<void(const varnix::ArchiveOutcome&)> end)
{
    qDebug() << "进入进度条任务";
    qDebug() << "modemode:" << mode;
    // An operation of a command-line run shows its progress in the progress window to its end.
    const bool batch = isbatwork != 0;
    if (batch) {
        const QString loginText = m_titleBar->getPushButton(0)->text();
        m_progressDialog->getLabel(1)->setText(ProgressStatusText(mode, loginText));
        m_progressDialog->setValue(0);
        m_progressDialog->show();
    }
    varnix::ArchiveCallbacks callbacks;
    callbacks.progress = [this, batch](int value) { OnProgressValue(batch, value); };
    callbacks.progressFailed = [this]() { OnProgressThreadError(); };
    callbacks.finished = [this, batch, mode, end](const varnix::ArchiveOutcome& outcome) {
        OnStopProgress(batch, mode);
        if (end)
            end(outcome);
    };
    return callbacks;
}

void Widget::OnProgressValue(bool batch, int value)
{
    if (batch) {
        m_progressDialog->setValue(value);
        if (value == 100)
            m_progressDialog->hide();
        return;
    }
    SetMainProgress(value);
}

void Widget::OnProgressThreadError()
{
    qDebug() << "强制结束";
    SetMainProgress(100);
}

void Widget::OnStopProgress(bool batch, int mode)
{
    qDebug() << "mode:" << mode;
    m_dragOutPending = false;
    if (batch) {
        m_progressDialog->setValue(100);
        m_progressDialog->hide();
        return;
    }
    m_bottomDate->getProgressBar(0)->show();
    SetMainProgress(100);
}

QString Widget::ExistingAncestorDir(const QString& path)
{
    if (path.isEmpty())
        return QString();
    QString level = QDir::cleanPath(path);
    while (!QFileInfo(level).isDir()) {
        const QString parent = QFileInfo(level).path();
        if (parent == level)
            return QString();
        level = parent;
        // A root reached by going up is never the answer, even when it exists.
        if (QDir(level).isRoot())
            return QString();
    }
    return level;
}
