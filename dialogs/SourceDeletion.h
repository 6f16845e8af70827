#pragma once

#include <QObject>
#include <QString>
#include <QStringList>
#include <QVector>

#include <functional>

// Deleting the sources of a pack once it has succeeded, when the person asked for it. The sources, the archive
// path and the choice are those taken when the pack started. Never deleted: the archive or one of its volumes, a
// folder that holds them, an empty or relative path, a protected folder (roots, home, data and program folders) or
// a folder that holds one; a symbolic link is removed as a link. The functions block while they delete and need no
// window: a large deletion belongs on a worker thread (SourceDeletionWorker).
namespace SourceDeletion {

// Whether `archivePath` or `path` names one of the archive's volumes: the archive itself or "<stem>.<nnn>.vnx" in
// its folder.
bool IsVolumeOf(const QString& path, const QString& archivePath);

// Whether a source may be deleted after a pack that wrote `archivePath`.
bool MayDelete(const QString& source, const QString& archivePath, const QStringList& protectedFolders);

// Deletes every source that may be deleted, each once and in order: a folder with everything below it, a file or a
// link by itself; a path that no longer exists is skipped. Returns the paths whose deletion failed; the others are
// still tried after a failure.
QStringList DeleteSources(const QVector<QString>& sources, const QString& archivePath,
                          const QStringList& protectedFolders);

// The box text for a failed path.
QString FailureText(const QString& path);

// What deletes the sources on the deletion's thread: DeleteSources, or a stand-in of a test.
using Deleter = std::function<QStringList(const QVector<QString>& sources, const QString& archivePath,
                                          const QStringList& protectedFolders)>;

} // namespace SourceDeletion

// One deletion of a pack's sources on a thread of its own: created without a parent, moved onto a new thread whose
// start calls Run(); Deleted, with the paths whose deletion failed, is its last signal. The protected folders are
// taken by the caller on the GUI thread.
class SourceDeletionWorker : public QObject
{
    Q_OBJECT
public:
    SourceDeletionWorker(QVector<QString> sources, QString archivePath, QStringList protectedFolders,
                         SourceDeletion::Deleter deleter = &SourceDeletion::DeleteSources);
    void Run();

signals:
    void Deleted(QStringList failed);

private:
    QVector<QString> m_sources;
    QString m_archivePath;
    QStringList m_protectedFolders;
    SourceDeletion::Deleter m_deleter;
};
