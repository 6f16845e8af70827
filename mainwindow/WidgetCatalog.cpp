// The main window's share of the archive catalog view and the entry edits: it makes both flows, hands them its bars,
// the open archive's state and the hooks into the rest of the window, and wires them.
#include "mainwindow/Widget.h"

#include "flows/CatalogView.h"
#include "flows/CommandLineRun.h"
#include "flows/DragOutFlow.h"
#include "flows/EntryEdits.h"
#include "flows/PreviewFlow.h"

#include "fileviews/FileViewsRoad.h"
#include "fileviews/TreeWidgetUI.h"
#include "widgets/BottomDate.h"
#include "widgets/BtnActionBar.h"

#include <QDir>
#include <QProgressBar>
#include <QToolButton>

void Widget::CreatePasswordPrompt()
{
    CreatePreviewAndDragOut();
    CatalogContext context;
    context.mainWindow = this;
    context.tree = m_frame.treeWidget();
    context.pathBar = m_frame.pathBar();
    context.listing = m_fileViews->folderListing();
    context.openArchive = &m_openArchive;
    context.listFolder = [this](const QDir& folder) { m_fileViews->ListFolder(folder, 0); };
    context.hidePopups = [this]() { HidePopups(); };
    context.setSearchEnabled = [this](bool enabled) { m_fileViews->SetSearchEnabled(enabled); };
    context.requestPreview = [this](int id, const QString& name) { m_preview->RequestPreview(id, name); };
    context.promptCancelled = [this]() {
        if (m_commandLineRun->active())
            KillSelf();
    };
    context.statusBarIdle = [this]() { return StatusBarIdle(); };
    context.showProgressBar = [this]() { m_frame.bottomDate()->getProgressBar(0)->show(); };
    context.startProgress = [this](int mode, std::function<void(const varnix::ArchiveOutcome&)> end) {
        return StartProgress(mode, std::move(end));
    };
    m_catalog = new CatalogView(context, this);
    m_edits = new EntryEdits(context, this);
}

void Widget::CreateAddFilesChooser()
{
    m_edits->CreateAddFilesChooser();
}

void Widget::CreateRenameDialog()
{
    m_edits->CreateRenameDialog();
}

void Widget::ConnectCatalog()
{
    m_catalog->Connect();
    m_edits->Connect();
    QToolButton* remove = m_frame.actionBar()->getToolButton(2);
    connect(remove, &QToolButton::clicked, m_edits, [this]() { m_edits->OnDeleteButton(); });
    // Each edit's end reads the level of its archive again, if that level is still the one shown.
    connect(m_edits, &EntryEdits::AddFileComplete, m_catalog, &CatalogView::ReloadCatalogLevel);
    connect(m_edits, &EntryEdits::UpdateVnxAfterDeleteUi, m_catalog, &CatalogView::ReloadCatalogLevel);
    connect(m_edits, &EntryEdits::UpdateRenameFile, m_catalog, &CatalogView::ReloadCatalogLevel);
    // The preview and the drag-out: the unpack road extracts, these show or place what it extracted.
    connect(this, &Widget::openDoubleClickFileInVnx, m_preview, [this](const UnpackRequest& request) {
        if (request.origin == UnpackOrigin::Preview)
            m_preview->ShowExtracted(request.outputFolder);
    });
    connect(m_frame.treeWidget(), &TreeWidgetUI::getMousePath, m_dragOut, &DragOutFlow::OnGetMousePath);
    connect(m_dragOut, &DragOutFlow::DecFileToDragPath, m_dragOut, &DragOutFlow::OnDecFileToDragPath,
            Qt::DirectConnection);
}
