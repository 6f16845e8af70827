#pragma once

#include "CatalogContext.h"

#include <QObject>
#include <QString>
#include <QVector>

class RenamePasswordUi;
class SelectDialog;

// The edits of the open archive's entries: files added (the add-files chooser, a drop on the tree), entries deleted
// (the tool bar's delete button) and renamed (the rename dialog), each one engine operation whose end is announced so
// the level shown can be read again; and a drop on a disk listing, which copies into the listed folder. An edit
// starts only while the status line is idle.
//
// Made by the main window, which keeps it for the whole run; the add-files chooser and the rename dialog are
// parentless windows the flow owns. GUI thread only; the operations' callbacks run on the GUI thread.
class EntryEdits : public QObject
{
    Q_OBJECT
public:
    explicit EntryEdits(const CatalogContext& context, QObject* parent = nullptr);
    ~EntryEdits() override;

    // The add-files chooser (index 0) and the rename dialog (frameless, above the main window, not modal).
    void CreateAddFilesChooser();
    void CreateRenameDialog();
    // Connects the tree's drop and context-menu signals, the chooser and the dialog's buttons.
    void Connect();

    SelectDialog* addFilesChooser() const { return m_addFilesChooser; }
    RenamePasswordUi* renameDialog() const { return m_renameUi; }
    // The level that files dropped into an open archive went to last.
    int dropFolderId() const { return m_dropFolderId; }

    // The tool bar's 删除: deletes the selected entries of the level shown at once ("请选择vnx文件" with none).
    void OnDeleteButton();
    void StartDeleteEntries(const QString& vnxPath, const QVector<int>& ids, const QString& password);
    // The add-files chooser's paths: into the selected folder row, else into the level shown.
    void OnAddFilesChosen(const QVector<QString>& paths);
    // Files dropped on the tree: added to the level shown of an open archive, or copied into the listed folder.
    void OnFilesDropped(const QVector<QString>& paths);
    void StartAddFile(const QVector<QString>& files, const QString& vnxPath, quint32 folderId, const QString& password);
    // The context menu's 添加文件 and 重命名 (archive level only): the add-files chooser and the rename dialog.
    void OnTreeAddFile();
    void OnTreeRename();
    // The rename dialog's 确认: the one selected row shows the new name at once and the engine judges it; several
    // rows warn and stop, no row does nothing. 取消 closes the dialog and keeps its text.
    void OnRenameOk();
    void OnRenameCancel();
    void StartRenameEntry(const QString& vnxPath, const QString& password, quint32 id, const QString& newName);

signals:
    // An edit of `vnxPath` ended (an add only when it succeeded). GUI thread.
    void AddFileComplete(QString vnxPath);
    void UpdateVnxAfterDeleteUi(QString vnxPath);
    void UpdateRenameFile(QString vnxPath);

private:
    void Start(const varnix::ArchiveRequest& request, const varnix::ArchiveCallbacks& callbacks);

    CatalogContext m_context;
    SelectDialog* m_addFilesChooser = nullptr; // parentless, deleted with the flow
    RenamePasswordUi* m_renameUi = nullptr; // parentless, deleted with the flow
    int m_dropFolderId = 0;
};
