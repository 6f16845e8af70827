#pragma once

#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>

class TreeWidgetUI;

// The archive open in the main tree, as the roads that show it, edit it and extract from it share it: whether the
// tree shows a level of an archive (archive mode), the archive's path, its password and the folder levels entered.
// Every change of the archive mode goes through here and is announced; the flag itself stays the tree's member, where
// the tree's context menu reads it. The main window keeps one for the whole run and hands it to the file views, the
// listing that fills the tree and the roads; a listing made alone keeps one of its own for its tree. GUI thread only.
class OpenArchiveState : public QObject
{
    Q_OBJECT

public:
    explicit OpenArchiveState(TreeWidgetUI* tree = nullptr, QObject* parent = nullptr);

    // The main tree whose archive mode this state keeps.
    void setTree(TreeWidgetUI* tree);
    TreeWidgetUI* tree() const;

    // True while the tree shows a level of an archive; false without a tree.
    bool archiveMode() const;
    // Sets the tree's archive mode; a change is announced by archiveModeChanged.
    void setArchiveMode(bool archiveMode);

    // The archive worked on ("" before any).
    virtual QString archivePath() const { return m_path; }
    virtual void setArchivePath(const QString& path) { m_path = path; }
    // The password of the archive browsed.
    virtual QString archivePassword() const { return m_password; }
    virtual void setArchivePassword(const QString& password) { m_password = password; }
    // The folder levels entered, the root 0 first and the level shown last; empty while no level of it is shown.
    virtual QList<int> folderLevels() const { return m_levels; }
    virtual void setFolderLevels(const QList<int>& levels) { m_levels = levels; }

signals:
    // The tree went from a disk folder to an archive's level (true) or back (false).
    void archiveModeChanged(bool archiveMode);

private:
    QPointer<TreeWidgetUI> m_tree;
    QString m_path;
    QString m_password;
    QList<int> m_levels;
};
