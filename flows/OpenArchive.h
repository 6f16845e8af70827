#pragma once

#include "OpenArchiveState.h"

// The archive open in the main tree, kept by the main window for the whole run and handed to the flows that show
// it, edit it and extract from it. Empty before any archive. GUI thread only.
class OpenArchive : public OpenArchiveState
{
public:
    QString archivePath() const override { return m_path; }
    void setArchivePath(const QString& path) override { m_path = path; }
    QString archivePassword() const override { return m_password; }
    void setArchivePassword(const QString& password) override { m_password = password; }
    QList<int> folderLevels() const override { return m_levels; }
    void setFolderLevels(const QList<int>& levels) override { m_levels = levels; }

private:
    QString m_path;
    QString m_password;
    QList<int> m_levels;
};
