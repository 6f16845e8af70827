#pragma once

#include <QList>
#include <QString>

// The archive open in the main tree, as the flows that show it, edit it and extract from it share it: its path, its
// password and the folder levels entered. The catalog view writes it while the person walks through the archive;
// the edits, the preview and the drag-out read it. GUI thread only.
class OpenArchiveState
{
public:
    virtual ~OpenArchiveState() = default;

    // The archive worked on ("" before any).
    virtual QString archivePath() const = 0;
    virtual void setArchivePath(const QString& path) = 0;
    // The password of the archive browsed.
    virtual QString archivePassword() const = 0;
    virtual void setArchivePassword(const QString& password) = 0;
    // The folder levels entered, the root 0 first and the level shown last; empty while no level of it is shown.
    virtual QList<int> folderLevels() const = 0;
    virtual void setFolderLevels(const QList<int>& levels) = 0;
};
