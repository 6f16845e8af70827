#pragma once

#include "FileOps.h"
#include "UpdateManifest.h"

#include <QString>
#include <QVector>

namespace varnixup {

// Moves a verified package's files from the staging folder into the program folder, all or nothing.
// Each top-level entry of the package replaces the program folder's entry of that name as a whole (a folder with
// everything in it), except the folder "image", whose files are merged in so the user's own pictures stay. What is
// replaced is first moved aside into a hidden backup folder of the program folder; every step is a move on the same
// volume, so a running program or a loaded library keeps its old file and the new file takes its name. When any step
// fails, every step done is undone in reverse order. Entries the package does not name, hidden ones included, are
// never touched. One installation per object, on one thread.
class Installer
{
public:
    enum class Result { Installed, RolledBack, RollbackIncomplete };

    Installer(QString stagingDir, QString programDir, FileOps& ops = FileOps::instance());

    Result install(const UpdateManifest& manifest);

    // Why the installation failed; empty after success.
    QString failure() const { return m_failure; }
    // The backup folder; kept only when a rollback could not restore everything.
    QString backupDir() const { return m_backup; }

    // The folders of the program folder whose files are merged instead of replaced.
    static bool IsMergedFolder(const QString& relativePath);

private:
    struct Step
    {
        enum Kind { MovedAside, MovedIn, MadeBackupDir } kind;
        QString path; // relative to the program folder
    };

    bool prepareModes(const UpdateManifest& manifest);
    bool makeBackupFolder();
    bool ensureBackupParent(const QString& relative);
    bool installEntry(const QString& relative, const QSet<QString>& folders, const QStringList& files);
    bool rollBack();

    QString staged(const QString& relative) const { return m_staging + QLatin1Char('/') + relative; }
    QString target(const QString& relative) const { return m_program + QLatin1Char('/') + relative; }
    QString backup(const QString& relative) const { return m_backup + QLatin1Char('/') + relative; }

    QString m_staging;
    QString m_program;
    FileOps& m_ops;
    QString m_backup;
    QString m_failure;
    QVector<Step> m_done;
};

} // namespace varnixup
