#pragma once

#include <QObject>
#include <QString>
#include <QVector>

class BottomDate;
class DropDownList;
class FileSelectBar;
class FolderListing;
class QDir;
class QListWidgetItem;
class QWidget;
class SettingSelect;
class TreeWidgetUI;

// The main window's file views as one road: the path bar's line, search and quick-location button, the quick-location
// list under the path line, the main file tree's listings of disk folders, the search among its rows, and the
// selection's figures in the status line. It owns the tree's listing and the quick-location list (a child of the
// window it is handed); the bars and the tree are the frame's. Made by the main window, which keeps it for the
// whole run. GUI thread only.
class FileViewsRoad : public QObject
{
    Q_OBJECT
public:
    // The path bar and the main tree it drives, and the window that holds the quick-location list. The search line
    // and button start disabled; the tree gets its listing.
    FileViewsRoad(FileSelectBar* pathBar, TreeWidgetUI* tree, QWidget* window, QObject* parent = nullptr);

    // The quick-location list, hidden, below the path line (made after the status line, so it lies above it).
    void CreateQuickLocations();
    // Connects the path bar, the quick-location list and the tree to the handlers below; `statusLine` shows the
    // selection's figures and `settingsMenu` is the other popup a press hides.
    void Wire(BottomDate* statusLine, SettingSelect* settingsMenu);
    // Starts the start-up check of the desktop folder on a thread of its own.
    void StartInitFolder();

    // What fills the main tree: its listings, and the order whose tickets catalog reads take too.
    FolderListing* folderListing() const { return m_folderListing; }
    DropDownList* quickLocations() const { return m_quickLocationList; }
    // The user's desktop folder, refreshed with the quick locations ("" before they are first filled).
    const QString& desktopPath() const { return m_desktopPath; }

    // Lists a disk folder into the main tree (the one way a disk folder reaches it); mode 0 lists every folder and
    // file, any other value folders and archives only. The quick-location list closes. The latest request wins: a
    // listing or catalog read asked for later replaces what an earlier one would show.
    void ListFolder(const QDir& folder, int mode);
    // Empties the main tree and lists a folder in it (folders and archives only), the path line showing it, the
    // tree out of archive mode.
    void ShowDiskFolder(const QString& folder);
    // Rewrites the main tree's type column into the interface language.
    void TranslateTypeColumn();
    // Shows the folder of `archivePath` again, every file listed, the tree out of archive mode (after an unpack).
    void ShowArchiveFolder(const QString& archivePath);
    // The first window's folder (StartFolder(): the desktop, or the home folder where there is no desktop folder),
    // every file listed, its path in the path line.
    void ShowStartFolder();
    // The quick-location list: filled with the drive roots and the desktop, opened and closed by the drop-down
    // button (the settings menu closes either way), a double-clicked row's text put into the path line, and a row
    // entered: its folder listed.
    void FillQuickLocations();
    void ToggleQuickLocations();
    void OnQuickLocationChosen(const QString& text, QListWidgetItem* row);
    void EnterQuickLocation(QListWidgetItem* row);
    // The quick-location list's size when the window is maximised or restored: the path line's width + 1, 80 high.
    void ResizeQuickLocations();
    // Enter in the path line: lists the folder it names; a text naming no folder lists nothing.
    void OnPathEntered();
    // The search button: makes the last row whose name holds the search text current; an empty search text gets
    // "请输入文件名!".
    void SearchEntries();
    // The tree's selection changed: one row unless Ctrl is held; the status line shows its size and counts.
    void OnTreeSelectionChanged();
    // The path bar's search line and button, enabled while an archive's level is shown.
    void SetSearchEnabled(bool enabled);
    // Hides the settings menu and the quick-location list.
    void HidePopups();

signals:
    // The selection's paths (only the first without Ctrl), and the first selected path without Ctrl.
    void SendSelectPaths(QVector<QString> paths);
    void SendDeCompressionPath(QString path);

private:
    void HideSettingsMenu();

    FileSelectBar* m_pathBar;
    TreeWidgetUI* m_tree;
    QWidget* m_window;
    BottomDate* m_statusLine = nullptr;
    SettingSelect* m_settingsMenu = nullptr;
    FolderListing* m_folderListing = nullptr;
    DropDownList* m_quickLocationList = nullptr;
    QString m_desktopPath;
};
