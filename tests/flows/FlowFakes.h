#pragma once

// Doubles for what the main window hands its roads: the open archive's state kept in plain fields (its archive
// mode stays the tree's, once the tree is set).
#include "fileviews/OpenArchiveState.h"

namespace varnix::test {

class FakeOpenArchive : public OpenArchiveState
{
public:
    QString archivePath() const override { return path; }
    void setArchivePath(const QString& value) override { path = value; }
    QString archivePassword() const override { return password; }
    void setArchivePassword(const QString& value) override { password = value; }
    QList<int> folderLevels() const override { return levels; }
    void setFolderLevels(const QList<int>& value) override { levels = value; }

    QString path;
    QString password;
    QList<int> levels;
};

} // namespace varnix::test
