// The main window's share of the archive catalog view and the entry edits: it makes both flows, hands them its bars,
// the open archive's state and the hooks into the rest of the window, and wires them.
#include "mainwindow/WidgetSetup.h"

#include "flows/ArchiveProgress.h"
#include "flows/CatalogView.h"
#include "flows/CommandLineRun.h"
#include "flows/DragOutFlow.h"
#include "flows/EntryEdits.h"
#include "flows/PreviewFlow.h"
#include "flows/UnpackRoad.h"

#include "fileviews/FileViewsRoad.h"
#include "fileviews/TreeWidgetUI.h"
#include "widgets/BottomDate.h"
#include "widgets/BtnActionBar.h"

#include <QDir>
#include <QProgressBar>
#include <QToolButton>

void Widget::Setup::CreatePasswordPrompt(Widget* w)
{
    CreatePreviewAndDragOut(w);
    CatalogContext context;
    context.mainWindow = w;
    context.tree = w->m_frame.treeWidget();
    context.pathBar = w->m_frame.pathBar();
    context.listing = w->m_fileViews->folderListing();
    context.openArchive = &w->m_openArchive;
    context.listFolder = [w](const QDir& folder) { w->m_fileViews->ListFolder(folder, 0); };
    context.hidePopups = [w]() { w->HidePopups(); };
    context.setSearchEnabled = [w](bool enabled) { w->m_fileViews->SetSearchEnabled(enabled); };
    context.promptCancelled = [w]() {
        if (w->m_commandLineRun->active())
            w->KillSelf();
    };
    ArchiveProgress* progress = w->m_progress;
    context.statusBarIdle = [progress]() { return progress->StatusBarIdle(); };
    context.showProgressBar = [w]() { w->m_frame.bottomDate()->getProgressBar(BottomDate::Bar)->show(); };
    context.startProgress = [progress](int mode, std::function<void(const varnix::ArchiveOutcome&)> end) {
        return progress->StartProgress(mode, std::move(end));
    };
    w->m_catalog = new CatalogView(context, w);
    w->m_edits = new EntryEdits(context, w);
}

void Widget::Setup::CreateAddFilesChooser(Widget* w)
{
    w->m_edits->CreateAddFilesChooser();
}

void Widget::Setup::CreateRenameDialog(Widget* w)
{
    w->m_edits->CreateRenameDialog();
}

void Widget::Setup::ConnectCatalog(Widget* w)
{
    w->m_catalog->Connect();
    w->m_edits->Connect();
    QToolButton* remove = w->m_frame.actionBar()->getToolButton(BtnActionBar::DeleteButton);
    QObject::connect(remove, &QToolButton::clicked, w->m_edits, &EntryEdits::OnDeleteButton);
    // Each edit's end reads the level of its archive again, if that level is still the one shown.
    QObject::connect(w->m_edits, &EntryEdits::AddFileComplete, w->m_catalog, &CatalogView::ReloadCatalogLevel);
    QObject::connect(w->m_edits, &EntryEdits::UpdateVnxAfterDeleteUi, w->m_catalog, &CatalogView::ReloadCatalogLevel);
    QObject::connect(w->m_edits, &EntryEdits::UpdateRenameFile, w->m_catalog, &CatalogView::ReloadCatalogLevel);
    // The preview: a file row to be viewed is extracted by the unpack road, which reports the end to the preview; a
    // successful preview's or drag-out's extraction is the main window's openDoubleClickFileInVnx too.
    QObject::connect(w->m_catalog, &CatalogView::PreviewRequested, w->m_preview, &PreviewFlow::RequestPreview);
    QObject::connect(w->m_unpackRoad, &UnpackRoad::openDoubleClickFileInVnx, w, &Widget::openDoubleClickFileInVnx);
    QObject::connect(w->m_frame.treeWidget(), &TreeWidgetUI::getMousePath, w->m_dragOut, &DragOutFlow::OnGetMousePath);
    QObject::connect(w->m_dragOut, &DragOutFlow::DecFileToDragPath, w->m_dragOut, &DragOutFlow::OnDecFileToDragPath,
                     Qt::DirectConnection);
}
