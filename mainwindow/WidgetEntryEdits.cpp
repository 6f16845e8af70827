// The main window's entry edits: entries added to the open archive (the add-files chooser, a drop), deleted (the
// tool bar) and renamed (the rename dialog), each one engine operation whose end reads the level shown again; and a
// drop on a disk listing, which copies into the listed folder.
#include "mainwindow/Widget.h"

#include "dialogs/RenamePasswordUi.h"
#include "fileviews/FileSelectBar.h"
#include "fileviews/SelectDialog.h"
#include "fileviews/TreeWidgetUI.h"
#include "mainwindow/FolderCopy.h"
#include "widgets/BottomDate.h"
#include "widgets/BtnActionBar.h"

#include "core/engine/ArchiveOperation.h"
#include "core/platform/MessageSink.h"

#include <QDebug>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QToolButton>

namespace {
const QString WarningTitle = QStringLiteral("warning");
} // namespace

void Widget::ConnectEntryEdits()
{
    QToolButton* remove = m_actionBar->getToolButton(2);
    connect(remove, &QToolButton::clicked, remove, [this]() { OnDeleteButton(); });
    connect(m_treeWidget, &TreeWidgetUI::SendFiles, m_treeWidget,
            [this](const QVector<QString>& paths) { OnFilesDropped(paths); });
    connect(m_treeWidget, &TreeWidgetUI::SendAddFile, m_treeWidget, [this]() { OnTreeAddFile(); });
    connect(m_treeWidget, &TreeWidgetUI::SendResetFile, m_treeWidget, [this]() { OnTreeRename(); });
    connect(m_addFilesChooser, &SelectDialog::sendSelectedPaths, m_addFilesChooser,
            [this](const QVector<QString>& paths) { OnAddFilesChosen(paths); });
    QPushButton* renameOk = m_renameUi->getPushButton(0);
    connect(renameOk, &QPushButton::clicked, renameOk, [this]() { OnRenameOk(); });
    QPushButton* renameCancel = m_renameUi->getPushButton(1);
    connect(renameCancel, &QPushButton::clicked, renameCancel, [this]() { OnRenameCancel(); });
    // Each edit's end reads the level of its archive again, if that level is still the one shown.
    connect(this, &Widget::AddFileComplete, this, [this](const QString& vnxPath) { ReloadCatalogLevel(vnxPath); });
    connect(this, &Widget::UpdateVnxAfterDeleteUi, this,
            [this](const QString& vnxPath) { ReloadCatalogLevel(vnxPath); });
    connect(this, &Widget::UpdateRenameFile, this, [this](const QString& vnxPath) { ReloadCatalogLevel(vnxPath); });
}

void Widget::OnDeleteButton()
{
    if (!m_treeWidget->m_archiveMode)
        return;
    SetSearchEnabled(true);
    QVector<int> ids;
    for (const QTreeWidgetItem* row : m_treeWidget->selectedItems()) {
        const QVariant id = row->data(0, Qt::UserRole);
        if (id.isValid())
            ids.append(id.toInt());
    }
    // An empty list never reaches the engine: it would stand for the whole archive.
    if (ids.isEmpty()) {
        varnix::ShowWarningBox(WarningTitle, QStringLiteral("请选择vnx文件"));
        return;
    }
    if (!StatusBarIdle())
        return;
    m_bottomDate->getProgressBar(0)->show();
    StartDeleteEntries(m_vnxPath, ids, m_vnxPassword);
}

void Widget::StartDeleteEntries(const QString& vnxPath, const QVector<int>& ids, const QString& password)
{
    const varnix::ArchiveCallbacks callbacks = StartProgress(4, [this, vnxPath](const varnix::ArchiveOutcome&) {
        // After every delete, so a refused one shows the archive unchanged.
        emit UpdateVnxAfterDeleteUi(vnxPath);
    });
    varnix::StartArchiveOperation(varnix::ArchiveRequest::remove(vnxPath, ids, password), this, callbacks);
}

void Widget::OnAddFilesChosen(const QVector<QString>& paths)
{
    // The chooser is no modal window: the archive may have been left meanwhile.
    if (!m_treeWidget->m_archiveMode || m_folderStack.isEmpty())
        return;
    quint32 folderId = static_cast<quint32>(m_folderStack.last());
    const QList<QTreeWidgetItem*> selected = m_treeWidget->selectedItems();
    if (!selected.isEmpty() && IsFolderRow(selected.first()))
        folderId = static_cast<quint32>(selected.first()->data(0, Qt::UserRole).toInt());
    if (!StatusBarIdle())
        return;
    StartAddFile(paths, m_vnxPath, folderId, m_vnxPassword);
}

void Widget::OnFilesDropped(const QVector<QString>& paths)
{
    if (m_treeWidget->m_archiveMode) {
        if (m_folderStack.isEmpty())
            return;
        // Dropped files go to the level shown, whichever row lies under the drop or is selected.
        m_dropFolderId = m_folderStack.last();
        if (!StatusBarIdle())
            return;
        StartAddFile(paths, m_vnxPath, static_cast<quint32>(m_dropFolderId), m_vnxPassword);
        return;
    }
    const QString folder = FileChooseBar->getLineEdit(FileSelectBar::EditFileSelect)->text();
    if (folder.isEmpty())
        return;
    for (const DroppedCopy& copy : CopyDroppedPaths(paths, folder))
        m_treeWidget->addTopLevelItem(DroppedRow(copy));
}

void Widget::StartAddFile(const QVector<QString>& files, const QString& vnxPath, quint32 folderId,
                          const QString& password)
{
    const varnix::ArchiveCallbacks callbacks
        = StartProgress(3, [this, vnxPath](const varnix::ArchiveOutcome& outcome) {
              qDebug() << "EndAddfile";
              // A failed add keeps the level's rows.
              if (outcome.succeeded())
                  emit AddFileComplete(vnxPath);
          });
    varnix::StartArchiveOperation(varnix::ArchiveRequest::insert(vnxPath, files, folderId, password), this,
                                  callbacks);
}

void Widget::OnTreeAddFile()
{
    if (m_treeWidget->m_archiveMode)
        m_addFilesChooser->show();
}

void Widget::OnTreeRename()
{
    if (m_treeWidget->m_archiveMode)
        m_renameUi->show();
}

void Widget::OnRenameCancel()
{
    m_renameUi->close();
}

void Widget::OnRenameOk()
{
    QLineEdit* line = m_renameUi->getLineEdit(0);
    const QString name = line->text();
    if (name.isEmpty() || !m_treeWidget->m_archiveMode) {
        m_renameUi->hide();
        line->clear();
        return;
    }
    // The dialog is not modal: the selection may have changed since it opened.
    const QList<QTreeWidgetItem*> selected = m_treeWidget->selectedItems();
    if (selected.isEmpty())
        return;
    if (selected.size() > 1) {
        varnix::ShowWarningBox(WarningTitle, QStringLiteral("请选择一个vnx文件"));
        return;
    }
    QTreeWidgetItem* row = selected.first();
    // The row shows the new name at once; the engine judges it, and the reload shows what it decided.
    row->setText(0, name);
    const quint32 id = static_cast<quint32>(row->data(0, Qt::UserRole).toInt());
    m_renameUi->hide();
    line->clear();
    if (!StatusBarIdle())
        return;
    m_bottomDate->getProgressBar(0)->show();
    StartRenameEntry(m_vnxPath, m_vnxPassword, id, name);
}

void Widget::StartRenameEntry(const QString& vnxPath, const QString& password, quint32 id, const QString& newName)
{
    varnix::ArchiveCallbacks callbacks;
    callbacks.finished = [this, vnxPath](const varnix::ArchiveOutcome&) {
        qDebug() << "重命名结束了";
        emit UpdateRenameFile(vnxPath);
    };
    varnix::StartArchiveOperation(varnix::ArchiveRequest::rename(vnxPath, password, id, newName), this, callbacks);
}
