#pragma once

#include <QString>
#include <QStringList>
#include <QVector>

// Deleting the sources of a pack once it has succeeded, when the person asked for it. The sources, the archive
// path and the choice are those taken when the pack started. Never deleted: the archive or one of its volumes, a
// folder that holds them, an empty or relative path, a protected folder (roots, home, data and program folders) or
// a folder that holds one; a symbolic link is removed as a link. Runs on the GUI thread (it blocks while it
// deletes), but needs no window.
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

} // namespace SourceDeletion
