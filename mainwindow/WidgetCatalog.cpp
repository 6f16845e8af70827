// The main window's share of the archive catalog view: the password prompt, the opening of an archive, the walk
// through its levels and back out to the disk, and the reading of a level again after an edit.
#include "mainwindow/Widget.h"

#include "dialogs/RenamePasswordUi.h"
#include "dialogs/passWordUI.h"
#include "fileviews/CatalogReader.h"
#include "fileviews/DropDownList.h"
#include "fileviews/FileSelectBar.h"
#include "fileviews/FolderListing.h"
#include "fileviews/SelectDialog.h"
#include "fileviews/TreeWidgetUI.h"
#include "fileviews/TypeTexts.h"
#include "widgets/SettingSelect.h"
#include "widgets/WindowStyle.h"

#include "core/platform/DeploymentSettings.h"
#include "core/platform/DesktopOpener.h"
#include "core/platform/MessageSink.h"
#include "flows/CommandLineRun.h"

#include <QDebug>
#include <QDir>
#include <QFileInfo>
#include <QLineEdit>
#include <QPushButton>
#include <QToolButton>

namespace {

QLineEdit* PathLine(const FileSelectBar* bar) { return bar->getLineEdit(FileSelectBar::EditFileSelect); }

// The password of an archive: the typed text, or the default archive password for an empty field.
QString ArchivePassword(const QString& typed)
{
    return typed.isEmpty() ? varnix::DeploymentSettings::current().defaultArchivePassword : typed;
}

// A path line text with one more name: "/" in between unless the text ends with one.
QString Joined(const QString& text, const QString& name)
{
    return text.endsWith(QLatin1Char('/')) ? text + name : text + QLatin1Char('/') + name;
}

} // namespace

bool Widget::IsFolderRow(const QTreeWidgetItem* row)
{
    // The type column reads "文件夹" (or its English form after the language switch).
    return row && TypeTexts::Translate(row->text(3), TextLanguage::Chinese) == TypeTexts::Folder;
}

void Widget::CreatePasswordPrompt()
{
    m_passwordUi = OwnWindow(new passWordUI);
    m_catalogReader = new CatalogReader(m_folderListing, this);
}

void Widget::CreateRenameDialog()
{
    m_renameUi = OwnWindow(new RenamePasswordUi);
}

void Widget::ConnectCatalog()
{
    QPushButton* ok = m_passwordUi->getPushButton(0);
    connect(ok, &QPushButton::clicked, ok, [this]() { OnPasswordOk(); });
    QPushButton* cancel = m_passwordUi->getPushButton(1);
    connect(cancel, &QPushButton::clicked, cancel, [this]() { OnPasswordCancel(); });
    QToolButton* up = FileChooseBar->getToolButton(FileSelectBar::UpButton);
    connect(up, &QToolButton::clicked, up, [this]() { OnPathBarUpButton(); });
    connect(m_treeWidget, &TreeWidgetUI::doubleclick, m_treeWidget,
            [this](QTreeWidgetItem* item) { OnTreeItemDoubleClicked(item); });
    ConnectEntryEdits();
    // The preview and the drag-out: the unpack road extracts, these show or place what it extracted.
    connect(this, &Widget::openDoubleClickFileInVnx, this,
            [this](const UnpackRequest& request) { OnOpenDoubleClickFileInVnx(request); });
    connect(m_treeWidget, &TreeWidgetUI::getMousePath, m_treeWidget, [this]() { OnGetMousePath(); });
    connect(
        this, &Widget::DecFileToDragPath, this, [this](const QString& path) { OnDecFileToDragPath(path); },
        Qt::DirectConnection);
}

void Widget::BrowseCatalog(const QString& vnxPath, const QString& password, quint32 folderId)
{
    // The first level shown after opening leaves the files' time field out; every later one shows it.
    const CatalogFill::Look look {m_vnxModified, !m_firstCatalogLoad, WindowStyle::Font(11)};
    m_firstCatalogLoad = false;
    m_catalogReader->read(vnxPath, password, folderId, look);
}

void Widget::OnPasswordOk()
{
    m_passwordUi->hide();
    QLineEdit* field = m_passwordUi->getLineEdit(0);
    if (m_treeWidget->m_archiveMode) {
        // A preview of the first selected row, with the open archive's password.
        const QList<QTreeWidgetItem*> selected = m_treeWidget->selectedItems();
        if (selected.isEmpty())
            return;
        field->clear();
        QTreeWidgetItem* row = selected.first();
        if (!IsFolderRow(row))
            RequestPreview(row->data(0, Qt::UserRole).toInt(), row->text(0));
        return;
    }
    // The archive whose double click showed the prompt; nothing when the prompt came from elsewhere.
    const QString archive = m_promptArchive;
    const QString modified = m_promptArchiveModified;
    m_promptArchive.clear();
    m_promptArchiveModified.clear();
    if (archive.isEmpty())
        return;
    m_vnxPassword = ArchivePassword(field->text());
    field->clear();
    m_vnxPath = archive;
    // The archive's own path: the path line may already name a folder whose listing has not arrived yet.
    m_catalogBase = archive;
    m_catalogNames.clear();
    PathLine(FileChooseBar)->setText(m_catalogBase);
    m_folderStack = {0};
    m_treeWidget->m_archiveMode = true;
    SetSearchEnabled(true);
    m_vnxModified = modified;
    m_folderListing->clearTree();
    m_firstCatalogLoad = true;
    BrowseCatalog(m_vnxPath, m_vnxPassword, 0);
}

void Widget::OnPasswordCancel()
{
    m_passwordUi->getLineEdit(0)->clear();
    m_passwordUi->close();
    if (m_commandLineRun->active())
        KillSelf();
}

void Widget::OnStartupPasswordOk(const QString& archivePath)
{
    m_vnxPath = archivePath;
    m_folderStack.append(0);
    m_vnxPassword = ArchivePassword(m_passwordUi->getLineEdit(0)->text());
    // The path line names the archive (the start-up put it there).
    m_catalogBase = PathLine(FileChooseBar)->text();
    m_catalogNames.clear();
    m_treeWidget->m_archiveMode = true;
    SetSearchEnabled(true);
    m_firstCatalogLoad = true;
    BrowseCatalog(m_vnxPath, m_vnxPassword, 0);
    show();
}

void Widget::OnTreeItemDoubleClicked(QTreeWidgetItem* item)
{
    if (m_treeWidget->m_archiveMode) {
        SetSearchEnabled(true);
        // The row double-clicked decides, read now: nothing of it is kept across the level's reading.
        const int id = item->data(0, Qt::UserRole).toInt();
        if (IsFolderRow(item))
            EnterCatalogFolder(static_cast<quint32>(id));
        else
            RequestPreview(id, item->text(0));
    } else {
        SetSearchEnabled(false);
        const QString path = item->data(0, Qt::UserRole).toString();
        const QFileInfo info(path);
        if (info.isDir()) {
            ListFolder(QDir(path), m_treeWidget, 0);
            PathLine(FileChooseBar)->setText(path);
        } else if (info.suffix() == QLatin1String("vnx")) {
            m_promptArchive = path;
            m_promptArchiveModified = item->text(4);
            m_passwordUi->show();
        } else {
            varnix::OpenLocalFile(path);
        }
    }
    HidePopups();
}

void Widget::EnterCatalogFolder(quint32 folderId)
{
    const QList<QTreeWidgetItem*> selected = m_treeWidget->selectedItems();
    if (selected.size() != 1) {
        varnix::ShowWarningBox(QStringLiteral("warning"), QStringLiteral("请选择文件"));
        return;
    }
    m_catalogNames.append(selected.first()->text(0));
    PathLine(FileChooseBar)->setText(Joined(PathLine(FileChooseBar)->text(), m_catalogNames.last()));
    m_folderListing->clearTree();
    m_folderStack.append(static_cast<int>(folderId));
    BrowseCatalog(m_vnxPath, m_vnxPassword, folderId);
}

void Widget::ShowParentCatalogLevel(quint32 folderId)
{
    // The path line drops the name of the folder left, whatever characters that name holds.
    if (!m_catalogNames.isEmpty())
        m_catalogNames.removeLast();
    QString text = m_catalogBase;
    for (const QString& name : qAsConst(m_catalogNames))
        text = Joined(text, name);
    PathLine(FileChooseBar)->setText(text);
    m_folderListing->clearTree();
    BrowseCatalog(m_vnxPath, m_vnxPassword, folderId);
}

void Widget::OnPathBarUpButton()
{
    if (m_folderStack.size() >= 2) {
        m_folderStack.removeLast();
        ShowParentCatalogLevel(static_cast<quint32>(m_folderStack.last()));
        return;
    }
    m_treeWidget->m_archiveMode = false;
    SetSearchEnabled(false);
    QString start;
    if (m_folderStack.size() == 1) {
        // At an archive's root: out to the folder that holds the archive.
        start = m_vnxPath;
        m_folderStack.clear();
        m_catalogNames.clear();
    } else if (const QTreeWidgetItem* current = m_treeWidget->currentItem()) {
        start = current->data(0, Qt::UserRole).toString();
    } else {
        start = PathLine(FileChooseBar)->text();
    }
    QDir folder(start);
    folder.cdUp(); // a path without a parent stays where it is
    ListFolder(folder, m_treeWidget, 0);
    PathLine(FileChooseBar)->setText(folder.absolutePath());
    HidePopups();
}

void Widget::ReloadCatalogLevel(const QString& archivePath)
{
    // The archive was left (or another one opened) while the edit ran: its level is not shown any more.
    if (m_folderStack.isEmpty() || !m_treeWidget->m_archiveMode || archivePath != m_vnxPath)
        return;
    m_folderListing->clearTree();
    BrowseCatalog(m_vnxPath, m_vnxPassword, static_cast<quint32>(m_folderStack.last()));
}
