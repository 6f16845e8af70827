#pragma once

#include "CatalogContext.h"

#include <QObject>
#include <QString>
#include <QStringList>

class CatalogReader;
class QTreeWidgetItem;
class passWordUI;

// The archive catalog view: the password prompt, the opening of an archive from a double click on its row (or from
// the command line), the walk through its levels with double clicks and the path bar's up button, back out to the
// disk, and the reading of the level shown again after an edit. Each level is read on a thread of its own and the
// latest request that fills the tree wins. The open archive's path, password and levels go to the shared state;
// what only the view needs (the path line's parts, the archive row's date, the archive the prompt is for) it keeps.
//
// Made by the main window, which keeps it for the whole run; the prompt is a parentless application-modal window the
// view owns. GUI thread only.
class CatalogView : public QObject
{
    Q_OBJECT
public:
    explicit CatalogView(const CatalogContext& context, QObject* parent = nullptr);
    ~CatalogView() override;

    // Connects the prompt's buttons, the path bar's up button and the tree's double click to the handlers below.
    void Connect();

    passWordUI* passwordPrompt() const { return m_passwordUi; }
    CatalogReader* reader() const { return m_reader; }

    // Reads one level of an archive into the tree and returns at once.
    void BrowseCatalog(const QString& vnxPath, const QString& password, quint32 folderId);
    // The prompt's 确认: opens the archive whose double click showed the prompt (disk listing), or asks for the
    // preview of the first selected file row (archive level). With nothing to act on it only hides the prompt.
    void OnPasswordOk();
    // The prompt's 取消: clears the field and closes the prompt; a command-line run ends.
    void OnPasswordCancel();
    // The prompt's first 确认 in the "doubleclick" start mode: the archive of the command line is opened at its root
    // with the typed password (the default archive password for an empty field) and the main window is shown.
    void OnStartupPasswordOk(const QString& archivePath);
    // A double click on a row: a folder or an archive of a disk listing, a folder or a file of an archive's level.
    void OnTreeItemDoubleClicked(QTreeWidgetItem* item);
    // Enters the folder of the one selected row ("请选择文件" unless exactly one row is selected).
    void EnterCatalogFolder(quint32 folderId);
    // Shows the given (parent) level of the open archive.
    void ShowParentCatalogLevel(quint32 folderId);
    // The path bar's up button: one level up inside an archive, else the parent folder on disk.
    void OnPathBarUpButton();
    // Reads the level shown again after an edit of `archivePath`; nothing once that archive's levels are no longer
    // shown.
    void ReloadCatalogLevel(const QString& archivePath);

    // Whether a row of the tree is a folder: its type column reads "文件夹" (in either language).
    static bool IsFolderRow(const QTreeWidgetItem* row);

signals:
    // A file row of the archive's level is to be viewed (PreviewFlow::RequestPreview).
    void PreviewRequested(int id, QString name);

private:
    void ShowPathLine(const QString& text);

    CatalogContext m_context;
    passWordUI* m_passwordUi = nullptr; // parentless, deleted with the view
    CatalogReader* m_reader = nullptr;
    // The archive whose double click showed the prompt: its path and its row's date.
    QString m_promptArchive;
    QString m_promptArchiveModified;
    // The path line of the open archive: its text at the root, and the names of the folders entered since.
    QString m_catalogBase;
    QStringList m_catalogNames;
    QString m_vnxModified; // the date of the open archive's row, shown on every row of its levels
    bool m_firstCatalogLoad = false; // from opening an archive until its first level was asked for
};
