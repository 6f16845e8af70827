#include "flows/SiblingVolumes.h"

#include "core/engine/ArchiveWorkers.h"
#include "core/engine/WorkerThread.h"
#include "core/platform/Logging.h"
#include "core/platform/MessageCatalogue.h"

#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMetaObject>
#include <QRegularExpression>

namespace SiblingVolumes {

namespace {
    // A regular file by its own entry: a link is never followed to what it names.
    bool IsRegularFile(const QFileInfo& info)
    {
        return !info.isSymLink() && info.isFile();
    }
} // namespace

bool UsableMark(const QString& mark)
{
    static const QRegularExpression hex(QStringLiteral("^[0-9A-Fa-f]{64}$"));
    if (!hex.match(mark).hasMatch())
        return false;
    for (QChar c : mark) {
        if (c != QLatin1Char('0'))
            return true;
    }
    return false;
}

bool Belongs(const QString& reference, const QString& mark)
{
    return UsableMark(reference) && mark == reference;
}

QStringList Candidates(const QString& archivePath)
{
    QStringList candidates;
    const QFileInfo archive(archivePath);
    const QString self = archive.absoluteFilePath();
    if (IsRegularFile(archive))
        candidates.append(self);
    const QString suffix = archive.suffix();
    if (suffix.isEmpty())
        return candidates;
    const QDir folder = archive.absoluteDir();
    const QFileInfoList entries = folder.entryInfoList({QStringLiteral("*.") + suffix},
                                                       QDir::Files | QDir::Hidden | QDir::System, QDir::NoSort);
    for (const QFileInfo& entry : entries) {
        // The name filter ignores case; the suffix must match exactly.
        if (entry.suffix() != suffix || !IsRegularFile(entry))
            continue;
        const QString path = entry.absoluteFilePath();
        if (path != self)
            candidates.append(path);
    }
    return candidates;
}

} // namespace SiblingVolumes

SiblingDeletion::SiblingDeletion(const QString& archivePath, const QString& referenceMark, const QString& password,
                                 QObject* parent)
    : QObject(parent)
    , m_archivePath(archivePath)
    , m_reference(referenceMark)
    , m_password(password)
{
}

void SiblingDeletion::start()
{
    if (SiblingVolumes::UsableMark(m_reference))
        m_waiting = SiblingVolumes::Candidates(m_archivePath);
    else
        qCDebug(lcArchive) << "no usable file mark, nothing deleted:" << m_archivePath;
    StartChecks();
    // Nothing to check: the end comes all the same, after the caller has returned.
    if (m_running == 0)
        QMetaObject::invokeMethod(this, &SiblingDeletion::FinishWhenDone, Qt::QueuedConnection);
}

void SiblingDeletion::StartChecks()
{
    while (m_running < ChecksAtOnce && !m_waiting.isEmpty()) {
        const QString path = m_waiting.takeFirst();
        // Gone since the folder was listed: nothing to read, nothing to delete.
        if (!QFileInfo::exists(path))
            continue;
        qCDebug(lcArchive) << "找到的兄弟包:" << path;
        auto* worker = new varnix::GetRule;
        const QString password = m_password;
        QThread* thread
            = varnix::PrepareWorkerThread(worker, &varnix::GetRule::EndGetRule,
                                          [path, password](varnix::GetRule* w) { w->Run(path, QString(), password); });
        // Both arrive on the check's thread and are handed to this object's thread in the order they came, so a
        // match is deleted before its check counts as ended.
        connect(
            worker, &varnix::GetRule::SendRuleAndFileId, worker,
            [this, path](int, const QString& mark) {
                QMetaObject::invokeMethod(
                    this, [this, path, mark]() { OnSiblingRule(path, mark); }, Qt::QueuedConnection);
            },
            Qt::DirectConnection);
        connect(
            worker, &varnix::GetRule::EndGetRule, worker,
            [this](int) { QMetaObject::invokeMethod(this, &SiblingDeletion::OnCheckEnded, Qt::QueuedConnection); },
            Qt::DirectConnection);
        ++m_running;
        thread->start();
    }
}

void SiblingDeletion::OnSiblingRule(const QString& path, const QString& mark)
{
    if (!SiblingVolumes::Belongs(m_reference, mark))
        return;
    qCDebug(lcArchive) << "符合标准的兄弟包为:" << path;
    DeleteSiblingFile(path);
}

void SiblingDeletion::DeleteSiblingFile(const QString& path)
{
    const QFileInfo info(path);
    // Gone since the check, or no longer a regular file (replaced by a link or a folder): left alone.
    if (!info.exists() || info.isSymLink() || !info.isFile())
        return;
    if (QFile::remove(path)) {
        m_deleted.append(path);
        return;
    }
    m_failed.append(path);
    // The box waits for the person; checks that end meanwhile must not end the deletion under it.
    ++m_boxesOpen;
    varnix::ShowBox(varnix::Box::DeleteFailed, {path});
    --m_boxesOpen;
    FinishWhenDone();
}

void SiblingDeletion::OnCheckEnded()
{
    --m_running;
    StartChecks();
    FinishWhenDone();
}

void SiblingDeletion::FinishWhenDone()
{
    if (m_finished || m_running > 0 || !m_waiting.isEmpty() || m_boxesOpen > 0)
        return;
    m_finished = true;
    qCDebug(lcArchive) << "sibling volumes deleted:" << m_deleted.size() << "failed:" << m_failed.size();
    emit finished(m_deleted, m_failed);
    deleteLater();
}
