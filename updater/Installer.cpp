/*
 * Swaps the entries of an unpacked package into the program folder by renames, keeping a journal
 * from which a failed run is undone. install() sets the file modes in the staging folder, creates
 * the backup folder, then handles the top-level names one after another; an existing entry goes to
 * the backup before its successor takes the name. The helpers append a step to m_done only after
 * it has succeeded, and rollBack() reads that list from its end. A helper that fails fills
 * m_failure and returns false, and install() alone decides to roll back.
 */
#include "Installer.h"
#include "core/platform/Logging.h"

#include <QDebug>
#include <QSet>

namespace varnixup {

Installer::Installer(QString stagingDir, QString programDir, FileOps& ops)
    : m_staging(std::move(stagingDir))
    , m_program(std::move(programDir))
    , m_ops(ops)
{
}

bool Installer::IsMergedFolder(const QString& relativePath)
{
    // The slash in the prefix keeps a sibling such as "images" out, while "image/a/b" counts, so
    // nested folders are merged level by level too.
    return relativePath == QLatin1String("image") || relativePath.startsWith(QLatin1String("image/"));
}

Installer::Result Installer::install(const UpdateManifest& manifest)
{
    m_failure.clear();
    m_done.clear();
    // Modes are set on the staged copies, before anything of the program folder moves.
    if (!prepareModes(manifest))
        return Result::RolledBack;
    // Nothing has been renamed when this fails, so RolledBack is returned without a call of
    // rollBack().
    if (!makeBackupFolder())
        return Result::RolledBack;

    QStringList files;
    for (const ManifestFile& f : manifest.files)
        files.append(f.path);
    // Lets installEntry() tell a package folder named "image" from a plain file of that name.
    const QSet<QString> folders = manifest.folders();
    for (const QString& name : manifest.topLevelNames()) {
        if (!installEntry(name, folders, files)) {
            qWarning() << "installation failed:" << m_failure << "- restoring the program folder";
            if (!rollBack()) {
                qCritical() << "the program folder could not be restored completely; the old files are in" << m_backup;
                return Result::RollbackIncomplete;
            }
            return Result::RolledBack;
        }
    }
    // The old files are no longer needed; a backup that cannot be removed costs space only.
    if (!m_ops.removeTree(m_backup))
        qWarning() << "backup folder left behind:" << m_backup;
    return Result::Installed;
}

bool Installer::prepareModes(const UpdateManifest& manifest)
{
    for (const ManifestFile& f : manifest.files) {
        if (!m_ops.setExecutable(staged(f.path), f.executable)) {
            m_failure = QStringLiteral("cannot set the mode of ") + f.path;
            return false;
        }
    }
    return true;
}

bool Installer::makeBackupFolder()
{
    // A hidden name: never listed by a package, and a leftover of an earlier run is kept, not reused.
    const QString base = m_program + QStringLiteral("/.varnixup-backup");
    m_backup = base;
    // Takes the first free name: with ".varnixup-backup" and "-2" present, the loop ends at "-3".
    for (int n = 2; EntryExists(m_backup); ++n)
        m_backup = base + QLatin1Char('-') + QString::number(n);
    if (!m_ops.makeDir(m_backup)) {
        m_failure = QStringLiteral("cannot create the backup folder ") + m_backup;
        return false;
    }
    return true;
}

bool Installer::ensureBackupParent(const QString& relative)
{
    const QStringList parts = relative.split(QLatin1Char('/'));
    QString path;
    // Stops before the last part, which is the entry to be moved here. "image/a/b.png" creates
    // "image" and "image/a"; a top-level name creates nothing.
    for (int i = 0; i + 1 < parts.size(); ++i) {
        path = path.isEmpty() ? parts.at(i) : path + QLatin1Char('/') + parts.at(i);
        if (IsRealDir(backup(path)))
            continue;
        if (!m_ops.makeDir(backup(path))) {
            m_failure = QStringLiteral("cannot create ") + backup(path);
            return false;
        }
        m_done.append({Step::MadeBackupDir, path});
    }
    return true;
}

bool Installer::installEntry(const QString& relative, const QSet<QString>& folders, const QStringList& files)
{
    // A merged folder that exists as a real folder on both sides takes the package's entries one by one.
    if (IsMergedFolder(relative) && folders.contains(relative) && IsRealDir(target(relative))) {
        const QString prefix = relative + QLatin1Char('/');
        QStringList children;
        for (const QString& path : files) {
            if (!path.startsWith(prefix))
                continue;
            // For "image", the file "image/a/b.png" gives the child "image/a", and further files
            // below it add nothing. The recursion then merges or replaces that child.
            const QString child = prefix + path.mid(prefix.size()).section(QLatin1Char('/'), 0, 0);
            if (!children.contains(child))
                children.append(child);
        }
        for (const QString& child : children) {
            if (!installEntry(child, folders, files))
                return false;
        }
        return true;
    }
    if (EntryExists(target(relative))) {
        if (!ensureBackupParent(relative))
            return false;
        if (!m_ops.rename(target(relative), backup(relative))) {
            m_failure = QStringLiteral("cannot move aside ") + target(relative);
            return false;
        }
        m_done.append({Step::MovedAside, relative});
        qCDebug(lcUpdater) << "moved aside:" << target(relative);
    }
    // If this fails after the old entry was moved aside, that move is already in m_done, so
    // rollBack() brings the old entry back.
    if (!m_ops.rename(staged(relative), target(relative))) {
        m_failure = QStringLiteral("cannot move in ") + relative;
        return false;
    }
    m_done.append({Step::MovedIn, relative});
    qCDebug(lcUpdater) << "installed:" << target(relative);
    return true;
}

bool Installer::rollBack()
{
    bool complete = true;
    // Backwards, because the new entry must leave its name before the old one can return to it. A
    // failed step does not end the loop: the remaining entries are still restored.
    for (int i = m_done.size() - 1; i >= 0; --i) {
        const Step& step = m_done.at(i);
        bool ok = true;
        switch (step.kind) {
        case Step::MovedIn:
            ok = m_ops.rename(target(step.path), staged(step.path));
            break;
        case Step::MovedAside:
            ok = m_ops.rename(backup(step.path), target(step.path));
            break;
        case Step::MadeBackupDir:
            break; // goes with the backup folder
        }
        if (!ok) {
            qCritical() << "could not restore" << step.path;
            complete = false;
        }
    }
    m_done.clear();
    // After a failed restore the backup must stay, since it may hold the sole copy of an old file.
    if (complete && !m_ops.removeTree(m_backup))
        qWarning() << "backup folder left behind:" << m_backup;
    return complete;
}

} // namespace varnixup
