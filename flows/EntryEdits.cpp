/*
 * Carries out add, delete and rename on the open archive and copies files dropped on a disk
 * listing. Each archive edit has a handler that checks the mode, the selection and the idle status
 * line, then a Start... method that builds the request and passes it to Start with callbacks that
 * emit the signal for its end. Handlers read the archive's path, password and levels from the
 * shared context at the moment of the edit. CreateAddFilesChooser and CreateRenameDialog must both
 * run before Connect, which uses the two windows.
 */
#include "EntryEdits.h"

#include "CatalogView.h"
#include "FolderCopy.h"
#include "fileviews/OpenArchiveState.h"

#include "dialogs/RenamePasswordUi.h"
#include "fileviews/FileSelectBar.h"
#include "fileviews/SelectDialog.h"
#include "fileviews/TreeWidgetUI.h"

#include "core/platform/Logging.h"
#include "core/platform/MessageCatalogue.h"

#include <QDebug>
#include <QLineEdit>
#include <QPushButton>

namespace {
} // namespace

EntryEdits::EntryEdits(const CatalogContext& context, QObject* parent)
    : QObject(parent)
    , m_context(context)
{
}

// The windows have no parent, so Qt's ownership would not free them; deleting a pointer that was
// never set does nothing.
EntryEdits::~EntryEdits()
{
    delete m_addFilesChooser;
    delete m_renameUi;
}

void EntryEdits::CreateAddFilesChooser()
{
    m_addFilesChooser = new SelectDialog(0);
}

void EntryEdits::CreateRenameDialog()
{
    m_renameUi = new RenamePasswordUi;
}

void EntryEdits::Connect()
{
    TreeWidgetUI* tree = m_context.tree;
    connect(tree, &TreeWidgetUI::SendFiles, this, [this](const QVector<QString>& paths) { OnFilesDropped(paths); });
    connect(tree, &TreeWidgetUI::SendAddFile, this, [this]() { OnTreeAddFile(); });
    connect(tree, &TreeWidgetUI::SendResetFile, this, [this]() { OnTreeRename(); });
    connect(m_addFilesChooser, &SelectDialog::sendSelectedPaths, this,
            [this](const QVector<QString>& paths) { OnAddFilesChosen(paths); });
    connect(m_renameUi->getPushButton(RenamePasswordUi::OkButton), &QPushButton::clicked, this,
            [this]() { OnRenameOk(); });
    connect(m_renameUi->getPushButton(RenamePasswordUi::CancelButton), &QPushButton::clicked, this,
            [this]() { OnRenameCancel(); });
}

// The single way out for all three edits: an operation starter set in the context takes
// precedence, otherwise the engine is started directly with this object passed along.
void EntryEdits::Start(const varnix::ArchiveRequest& request, const varnix::ArchiveCallbacks& callbacks)
{
    if (m_context.startOperation)
        m_context.startOperation(request, callbacks);
    else
        varnix::StartArchiveOperation(request, this, callbacks);
}

void EntryEdits::OnDeleteButton()
{
    if (!m_context.openArchive->archiveMode())
        return;
    m_context.setSearchEnabled(true);
    QVector<int> ids;
    for (const QTreeWidgetItem* row : m_context.tree->selectedItems()) {
        // A row without an id is skipped, because toInt() on its missing value would yield 0 and
        // add an id the person never chose.
        const QVariant id = row->data(0, Qt::UserRole);
        if (id.isValid())
            ids.append(id.toInt());
    }
    // An empty list never reaches the engine: it would stand for the whole archive.
    if (ids.isEmpty()) {
        varnix::ShowBox(varnix::Box::SelectVnxFile);
        return;
    }
    // Asked before the progress bar is shown, so a delete refused while the status line is busy
    // leaves the display as it is.
    if (!m_context.statusBarIdle())
        return;
    m_context.showProgressBar();
    const OpenArchiveState& open = *m_context.openArchive;
    StartDeleteEntries(open.archivePath(), ids, open.archivePassword());
}

void EntryEdits::StartDeleteEntries(const QString& vnxPath, const QVector<int>& ids, const QString& password)
{
    // The path is captured by value, so the signal names the archive that was edited even if
    // another one has been opened by the time the operation ends.
    const varnix::ArchiveCallbacks callbacks
        = m_context.startProgress(4, [this, vnxPath](const varnix::ArchiveOutcome&) {
              // After every delete, so a refused one shows the archive unchanged.
              emit UpdateVnxAfterDeleteUi(vnxPath);
          });
    Start(varnix::ArchiveRequest::remove(vnxPath, ids, password), callbacks);
}

void EntryEdits::OnAddFilesChosen(const QVector<QString>& paths)
{
    const OpenArchiveState& open = *m_context.openArchive;
    const QList<int> levels = open.folderLevels();
    // The chooser is no modal window: the archive may have been left meanwhile.
    if (!m_context.openArchive->archiveMode() || levels.isEmpty())
        return;
    // The last level is the one shown, so with levels 0, 5, 9 the files go to folder 9. If the
    // first selected row is a folder with id 12 they go to 12 instead; further selected rows are
    // not considered.
    quint32 folderId = static_cast<quint32>(levels.last());
    const QList<QTreeWidgetItem*> selected = m_context.tree->selectedItems();
    if (!selected.isEmpty() && CatalogView::IsFolderRow(selected.first()))
        folderId = static_cast<quint32>(selected.first()->data(0, Qt::UserRole).toInt());
    if (!m_context.statusBarIdle())
        return;
    StartAddFile(paths, open.archivePath(), folderId, open.archivePassword());
}

void EntryEdits::OnFilesDropped(const QVector<QString>& paths)
{
    if (m_context.openArchive->archiveMode()) {
        const OpenArchiveState& open = *m_context.openArchive;
        const QList<int> levels = open.folderLevels();
        // last() must not be called on an empty list, so this check has to stay ahead of it.
        if (levels.isEmpty())
            return;
        // Dropped files go to the level shown, whichever row lies under the drop or is selected.
        m_dropFolderId = levels.last();
        if (!m_context.statusBarIdle())
            return;
        StartAddFile(paths, open.archivePath(), static_cast<quint32>(m_dropFolderId), open.archivePassword());
        return;
    }
    // Outside an archive the path bar's text is the target folder. This copy is no engine
    // operation, so the idle status line is not asked for.
    const QString folder = m_context.pathBar->getLineEdit(FileSelectBar::EditFileSelect)->text();
    if (folder.isEmpty())
        return;
    // A row is added for each copy that CopyDroppedPaths returns, which extends the listing
    // without reading the folder again.
    for (const DroppedCopy& copy : CopyDroppedPaths(paths, folder))
        m_context.tree->addTopLevelItem(DroppedRow(copy));
}

void EntryEdits::StartAddFile(const QVector<QString>& files, const QString& vnxPath, quint32 folderId,
                              const QString& password)
{
    const varnix::ArchiveCallbacks callbacks
        = m_context.startProgress(3, [this, vnxPath](const varnix::ArchiveOutcome& outcome) {
              // Success is tested here because the signal makes the level be read again; delete
              // and rename announce their end whatever the outcome.
              qCDebug(lcArchive) << "EndAddfile";
              // A failed add keeps the level's rows.
              if (outcome.succeeded())
                  emit AddFileComplete(vnxPath);
          });
    Start(varnix::ArchiveRequest::insert(vnxPath, files, folderId, password), callbacks);
}

void EntryEdits::OnTreeAddFile()
{
    if (m_context.openArchive->archiveMode())
        m_addFilesChooser->show();
}

void EntryEdits::OnTreeRename()
{
    // The dialog opens without looking at the selection; OnRenameOk does that when the name is
    // confirmed.
    if (m_context.openArchive->archiveMode())
        m_renameUi->show();
}

void EntryEdits::OnRenameCancel()
{
    m_renameUi->close();
}

// An empty name or an archive left meanwhile hides the dialog and clears its text. With no row or
// several rows selected the dialog stays open and keeps the text, so the person can correct the
// selection and confirm again.
void EntryEdits::OnRenameOk()
{
    QLineEdit* line = m_renameUi->getLineEdit(RenamePasswordUi::NameEdit);
    const QString name = line->text();
    if (name.isEmpty() || !m_context.openArchive->archiveMode()) {
        m_renameUi->hide();
        line->clear();
        return;
    }
    // The dialog is not modal: the selection may have changed since it opened.
    const QList<QTreeWidgetItem*> selected = m_context.tree->selectedItems();
    if (selected.isEmpty())
        return;
    if (selected.size() > 1) {
        varnix::ShowBox(varnix::Box::SelectOneVnxFile);
        return;
    }
    QTreeWidgetItem* row = selected.first();
    // The row shows the new name at once; the engine judges it, and the reload shows what it decided.
    row->setText(0, name);
    // The id is read from the row, not from its text, since the text has just been replaced by the
    // new name.
    const quint32 id = static_cast<quint32>(row->data(0, Qt::UserRole).toInt());
    m_renameUi->hide();
    line->clear();
    if (!m_context.statusBarIdle())
        return;
    m_context.showProgressBar();
    const OpenArchiveState& open = *m_context.openArchive;
    StartRenameEntry(open.archivePath(), open.archivePassword(), id, name);
}

void EntryEdits::StartRenameEntry(const QString& vnxPath, const QString& password, quint32 id, const QString& newName)
{
    // Only the end is handled here: unlike add and delete, rename does not take its callbacks from
    // startProgress, and OnRenameOk shows the progress bar itself. The signal follows a refused
    // rename too, so the reload can put the old name back.
    varnix::ArchiveCallbacks callbacks;
    callbacks.finished = [this, vnxPath](const varnix::ArchiveOutcome&) {
        qCDebug(lcArchive) << "重命名结束了";
        emit UpdateRenameFile(vnxPath);
    };
    Start(varnix::ArchiveRequest::rename(vnxPath, password, id, newName), callbacks);
}
