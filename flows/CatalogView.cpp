#include "CatalogView.h"

#include "fileviews/OpenArchiveState.h"

#include "dialogs/passWordUI.h"
#include "fileviews/CatalogReader.h"
#include "fileviews/FileSelectBar.h"
#include "fileviews/FolderListing.h"
#include "fileviews/TreeWidgetUI.h"
#include "fileviews/TypeTexts.h"
#include "widgets/WindowStyle.h"

#include "core/platform/DeploymentSettings.h"
#include "core/platform/DesktopOpener.h"
#include "core/platform/MessageCatalogue.h"

#include <QDir>
#include <QFileInfo>
#include <QLineEdit>
#include <QPushButton>
#include <QToolButton>

namespace {

QLineEdit* PathLine(const FileSelectBar* bar)
{
    return bar->getLineEdit(FileSelectBar::EditFileSelect);
}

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

CatalogView::CatalogView(const CatalogContext& context, QObject* parent)
    : QObject(parent)
    , m_context(context)
    , m_passwordUi(new passWordUI)
    , m_reader(new CatalogReader(context.listing, this))
{
}

CatalogView::~CatalogView()
{
    delete m_passwordUi;
}

bool CatalogView::IsFolderRow(const QTreeWidgetItem* row)
{
    // The type column reads "文件夹" (or its English form after the language switch).
    return row && TypeTexts::Translate(row->text(3), TextLanguage::Chinese) == TypeTexts::Folder;
}

void CatalogView::Connect()
{
    QPushButton* ok = m_passwordUi->getPushButton(passWordUI::OkButton);
    connect(ok, &QPushButton::clicked, this, [this]() { OnPasswordOk(); });
    QPushButton* cancel = m_passwordUi->getPushButton(passWordUI::CancelButton);
    connect(cancel, &QPushButton::clicked, this, [this]() { OnPasswordCancel(); });
    QToolButton* up = m_context.pathBar->getToolButton(FileSelectBar::UpButton);
    connect(up, &QToolButton::clicked, this, [this]() { OnPathBarUpButton(); });
    connect(m_context.tree, &TreeWidgetUI::doubleclick, this, &CatalogView::OnTreeItemDoubleClicked);
}

void CatalogView::ShowPathLine(const QString& text)
{
    PathLine(m_context.pathBar)->setText(text);
}

void CatalogView::BrowseCatalog(const QString& vnxPath, const QString& password, quint32 folderId)
{
    // The first level shown after opening leaves the files' time field out; every later one shows it.
    const CatalogFill::Look look {m_vnxModified, !m_firstCatalogLoad, WindowStyle::Font(11)};
    m_firstCatalogLoad = false;
    m_reader->read(vnxPath, password, folderId, look);
}

void CatalogView::OnPasswordOk()
{
    m_passwordUi->hide();
    QLineEdit* field = m_passwordUi->getLineEdit(passWordUI::PasswordEdit);
    if (m_context.openArchive->archiveMode()) {
        // A preview of the first selected row, with the open archive's password.
        const QList<QTreeWidgetItem*> selected = m_context.tree->selectedItems();
        if (selected.isEmpty())
            return;
        field->clear();
        QTreeWidgetItem* row = selected.first();
        if (!IsFolderRow(row))
            emit PreviewRequested(row->data(0, Qt::UserRole).toInt(), row->text(0));
        return;
    }
    // The archive whose double click showed the prompt; nothing when the prompt came from elsewhere.
    const QString archive = m_promptArchive;
    const QString modified = m_promptArchiveModified;
    m_promptArchive.clear();
    m_promptArchiveModified.clear();
    if (archive.isEmpty())
        return;
    OpenArchiveState& open = *m_context.openArchive;
    open.setArchivePassword(ArchivePassword(field->text()));
    field->clear();
    open.setArchivePath(archive);
    // The archive's own path: the path line may already name a folder whose listing has not arrived yet.
    m_catalogBase = archive;
    m_catalogNames.clear();
    ShowPathLine(m_catalogBase);
    open.setFolderLevels({0});
    m_context.openArchive->setArchiveMode(true);
    m_context.setSearchEnabled(true);
    m_vnxModified = modified;
    m_context.listing->clearTree();
    m_firstCatalogLoad = true;
    BrowseCatalog(archive, open.archivePassword(), 0);
}

void CatalogView::OnPasswordCancel()
{
    m_passwordUi->getLineEdit(passWordUI::PasswordEdit)->clear();
    m_passwordUi->close();
    if (m_context.promptCancelled)
        m_context.promptCancelled();
}

void CatalogView::OnStartupPasswordOk(const QString& archivePath)
{
    OpenArchiveState& open = *m_context.openArchive;
    open.setArchivePath(archivePath);
    open.setFolderLevels(open.folderLevels() << 0);
    open.setArchivePassword(ArchivePassword(m_passwordUi->getLineEdit(passWordUI::PasswordEdit)->text()));
    // The path line names the archive (the start-up put it there).
    m_catalogBase = PathLine(m_context.pathBar)->text();
    m_catalogNames.clear();
    m_context.openArchive->setArchiveMode(true);
    m_context.setSearchEnabled(true);
    m_firstCatalogLoad = true;
    BrowseCatalog(archivePath, open.archivePassword(), 0);
    if (m_context.mainWindow)
        m_context.mainWindow->show();
}

void CatalogView::OnTreeItemDoubleClicked(QTreeWidgetItem* item)
{
    if (m_context.openArchive->archiveMode()) {
        m_context.setSearchEnabled(true);
        // The row double-clicked decides, read now: nothing of it is kept across the level's reading.
        const int id = item->data(0, Qt::UserRole).toInt();
        if (IsFolderRow(item))
            EnterCatalogFolder(static_cast<quint32>(id));
        else
            emit PreviewRequested(id, item->text(0));
    } else {
        m_context.setSearchEnabled(false);
        const QString path = item->data(0, Qt::UserRole).toString();
        const QFileInfo info(path);
        if (info.isDir()) {
            m_context.listFolder(QDir(path));
            ShowPathLine(path);
        } else if (info.suffix() == QLatin1String("vnx")) {
            m_promptArchive = path;
            m_promptArchiveModified = item->text(4);
            m_passwordUi->show();
        } else {
            varnix::OpenLocalFile(path);
        }
    }
    m_context.hidePopups();
}

void CatalogView::EnterCatalogFolder(quint32 folderId)
{
    const QList<QTreeWidgetItem*> selected = m_context.tree->selectedItems();
    if (selected.size() != 1) {
        varnix::ShowBox(varnix::Box::SelectFile);
        return;
    }
    m_catalogNames.append(selected.first()->text(0));
    ShowPathLine(Joined(PathLine(m_context.pathBar)->text(), m_catalogNames.last()));
    m_context.listing->clearTree();
    OpenArchiveState& open = *m_context.openArchive;
    open.setFolderLevels(open.folderLevels() << static_cast<int>(folderId));
    BrowseCatalog(open.archivePath(), open.archivePassword(), folderId);
}

void CatalogView::ShowParentCatalogLevel(quint32 folderId)
{
    // The path line drops the name of the folder left, whatever characters that name holds.
    if (!m_catalogNames.isEmpty())
        m_catalogNames.removeLast();
    QString text = m_catalogBase;
    for (const QString& name : qAsConst(m_catalogNames))
        text = Joined(text, name);
    ShowPathLine(text);
    m_context.listing->clearTree();
    const OpenArchiveState& open = *m_context.openArchive;
    BrowseCatalog(open.archivePath(), open.archivePassword(), folderId);
}

void CatalogView::OnPathBarUpButton()
{
    OpenArchiveState& open = *m_context.openArchive;
    QList<int> levels = open.folderLevels();
    if (levels.size() >= 2) {
        levels.removeLast();
        open.setFolderLevels(levels);
        ShowParentCatalogLevel(static_cast<quint32>(levels.last()));
        return;
    }
    m_context.openArchive->setArchiveMode(false);
    m_context.setSearchEnabled(false);
    QString start;
    if (levels.size() == 1) {
        // At an archive's root: out to the folder that holds the archive.
        start = open.archivePath();
        open.setFolderLevels({});
        m_catalogNames.clear();
    } else if (const QTreeWidgetItem* current = m_context.tree->currentItem()) {
        start = current->data(0, Qt::UserRole).toString();
    } else {
        start = PathLine(m_context.pathBar)->text();
    }
    QDir folder(start);
    folder.cdUp(); // a path without a parent stays where it is
    m_context.listFolder(folder);
    ShowPathLine(folder.absolutePath());
    m_context.hidePopups();
}

void CatalogView::ReloadCatalogLevel(const QString& archivePath)
{
    const OpenArchiveState& open = *m_context.openArchive;
    const QList<int> levels = open.folderLevels();
    // The archive was left (or another one opened) while the edit ran: its level is not shown any more.
    if (levels.isEmpty() || !m_context.openArchive->archiveMode() || archivePath != open.archivePath())
        return;
    m_context.listing->clearTree();
    BrowseCatalog(open.archivePath(), open.archivePassword(), static_cast<quint32>(levels.last()));
}
