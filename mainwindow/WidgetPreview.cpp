// The main window's share of the preview and the drag-out: it makes both flows and hands them the unpack road's
// extraction and the busy rule.
#include "mainwindow/WidgetSetup.h"

#include "fileviews/QuickLocations.h"
#include "flows/ArchiveProgress.h"
#include "flows/DragOut.h"
#include "flows/DragOutFlow.h"
#include "flows/PreviewFlow.h"
#include "flows/UnpackRoad.h"

#include "core/platform/AppPaths.h"

void Widget::Setup::CreatePreviewAndDragOut(Widget* w)
{
    w->m_preview = new PreviewFlow(w->m_unpackRoad->Extractor(), w);
    DragOutContext context;
    context.tree = w->m_frame.treeWidget();
    context.openArchive = &w->m_openArchive;
    ArchiveProgress* progress = w->m_progress;
    context.archiveIdle = [progress]() { return progress->ArchiveIdle(); };
    context.extract = w->m_unpackRoad->Extractor();
    context.defaultFolder = []() { return DesktopFolder(); };
    context.libraryFile = DragLibraryFile(varnix::AppPaths::instance().programDir());
    w->m_dragOut = new DragOutFlow(context, w);
}
