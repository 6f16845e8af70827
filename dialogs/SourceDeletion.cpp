/*
 * Deletes the sources of a finished pack but spares the archive, its volumes and protected
 * folders. DeleteSources asks MayDelete about each path and only then picks the removal that suits
 * a link, a folder or a file. The checks compare resolved paths as text: one resolver follows a
 * final link, the other keeps it. SourceDeletionWorker holds its own copies of the inputs, so Run
 * needs nothing from the thread that created it.
 */
#include "SourceDeletion.h"
#include "core/platform/Logging.h"
#include "core/platform/MessageCatalogue.h"

#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

namespace SourceDeletion {

namespace {

    // The path with its folder resolved and its last component kept, so a link names itself, not its target.
    QString ResolvedKeepingLink(const QString& path)
    {
        // Only the parent goes through canonicalFilePath: with /a linked to /data, the link /a/l
        // becomes /data/l, whatever l points to.
        const QFileInfo info(QDir::cleanPath(QFileInfo(path).absoluteFilePath()));
        const QString folder = QFileInfo(info.path()).canonicalFilePath();
        // canonicalFilePath is empty for a folder that does not exist; the cleaned absolute path
        // then stands in.
        if (folder.isEmpty())
            return info.filePath();
        return QDir::cleanPath(folder + QLatin1Char('/') + info.fileName());
    }

    // The path with every link resolved; the cleaned absolute path when it does not exist.
    QString Resolved(const QString& path)
    {
        const QString clean = QDir::cleanPath(QFileInfo(path).absoluteFilePath());
        const QString canonical = QFileInfo(clean).canonicalFilePath();
        return canonical.isEmpty() ? ResolvedKeepingLink(clean) : canonical;
    }

    // Whether `inner` is `outer` or lies below it.
    bool Holds(const QString& outer, const QString& inner)
    {
        if (outer == inner)
            return true;
        // The closing slash keeps /data/ab from counting as below /data/a; a root already ends in
        // one.
        const QString prefix = outer.endsWith(QLatin1Char('/')) ? outer : outer + QLatin1Char('/');
        return inner.startsWith(prefix);
    }

} // namespace

bool IsVolumeOf(const QString& path, const QString& archivePath)
{
    const QFileInfo archive(ResolvedKeepingLink(archivePath));
    const QFileInfo candidate(ResolvedKeepingLink(path));
    if (candidate.filePath() == archive.filePath())
        return true;
    if (candidate.path() != archive.path())
        return false;
    // completeBaseName drops only the last suffix: a.b.vnx gives the stem a.b, so a.b.001.vnx
    // matches and a.b.01.vnx does not. Escaping keeps the stem's dots literal.
    const QString stem = archive.completeBaseName();
    const QRegularExpression volume(QStringLiteral("^") + QRegularExpression::escape(stem)
                                    + QStringLiteral("\\.\\d{3,}\\.vnx$"));
    return volume.match(candidate.fileName()).hasMatch();
}

bool MayDelete(const QString& source, const QString& archivePath, const QStringList& protectedFolders)
{
    if (source.isEmpty() || QDir::isRelativePath(source))
        return false;
    const QFileInfo info(source);
    const QString self = ResolvedKeepingLink(source);
    if (QDir(self).isRoot())
        return false;
    // This stands before the link test, so a link that bears the archive's own path is kept too.
    if (IsVolumeOf(source, archivePath))
        return false;
    // A link goes alone; what it points to is never touched.
    if (info.isSymLink())
        return true;
    const QString resolved = Resolved(source);
    for (const QString& folder : protectedFolders) {
        // The source is the outer path here: with /home/u protected, /home is refused, while
        // /home/u/x passes.
        if (Holds(resolved, Resolved(folder)))
            return false;
    }
    // A folder that the archive was written into must stay: for source /w and archive
    // /w/out/a.vnx, /w/out lies below /w.
    if (info.isDir() && !archivePath.isEmpty()) {
        const QString archiveFolder = QFileInfo(ResolvedKeepingLink(archivePath)).path();
        if (Holds(resolved, archiveFolder))
            return false;
    }
    return true;
}

QStringList DeleteSources(const QVector<QString>& sources, const QString& archivePath,
                          const QStringList& protectedFolders)
{
    QStringList failed;
    for (const QString& path : sources) {
        qCDebug(lcArchive) << "vecDelete[i]:" << path;
        const QFileInfo info(path);
        // exists() follows links and is false for a dangling one; isSymLink() keeps such a link in
        // the run.
        if (!info.exists() && !info.isSymLink()) {
            qCDebug(lcArchive) << "The path does not exist.";
            continue;
        }
        // A refused path is only logged and does not enter the returned list, which holds failed
        // removals alone.
        if (!MayDelete(path, archivePath, protectedFolders)) {
            qCDebug(lcArchive) << "kept, the archive or a protected folder lies there:" << path;
            continue;
        }
        bool removed = false;
        // The link test must come first: isDir() is also true for a link to a folder, and a
        // recursive removal would then reach the target's contents.
        if (info.isSymLink()) {
            qCDebug(lcArchive) << "link";
            removed = QFile::remove(path);
        } else if (info.isDir()) {
            qCDebug(lcArchive) << "folder";
            removed = QDir(path).removeRecursively();
        } else if (info.isFile()) {
            qCDebug(lcArchive) << "file";
            removed = QFile::remove(path);
        } else {
            qCDebug(lcArchive) << "The path is neither a file nor a directory.";
            continue;
        }
        if (!removed)
            failed << path;
    }
    return failed;
}

QString FailureText(const QString& path)
{
    return varnix::BoxText(varnix::Box::DeleteFailed, {path});
}

} // namespace SourceDeletion

SourceDeletionWorker::SourceDeletionWorker(QVector<QString> sources, QString archivePath, QStringList protectedFolders,
                                           SourceDeletion::Deleter deleter)
    : m_sources(std::move(sources))
    , m_archivePath(std::move(archivePath))
    , m_protectedFolders(std::move(protectedFolders))
    , m_deleter(std::move(deleter))
{
}

void SourceDeletionWorker::Run()
{
    // The deleter blocks this thread until it returns; the signal goes out even when the list of
    // failures is empty.
    emit Deleted(m_deleter(m_sources, m_archivePath, m_protectedFolders));
}
