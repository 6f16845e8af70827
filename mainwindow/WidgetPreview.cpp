// The main window's share of the preview and the drag-out: it makes both flows and hands them the unpack road's
// extraction and the busy rule; and the unpacking dialog's fields for an extraction from the open archive.
#include "mainwindow/WidgetSetup.h"

#include "dialogs/DeCompressUI.h"
#include "fileviews/QuickLocations.h"
#include "flows/ArchiveProgress.h"
#include "flows/DragOut.h"
#include "flows/DragOutFlow.h"
#include "flows/PreviewFlow.h"
#include "flows/UnpackRoad.h"

#include "core/platform/AppPaths.h"
#include "core/platform/DeploymentSettings.h"

#include <QComboBox>
#include <QLineEdit>

void Widget::Setup::FillUnpackFieldsForArchive(Widget* w, const QString& target)
{
    w->m_unpackRoad->dialog()->getcombobox(DeCompressCombo)->setCurrentText(target);
    // An empty field already stands for the default archive password, which is never shown.
    const QString password = w->m_openArchive.archivePassword();
    const bool standard = password == varnix::DeploymentSettings::current().defaultArchivePassword;
    w->m_unpackRoad->dialog()->getLineedit(DeCompressLineEdit)->setText(standard ? QString() : password);
}

void Widget::Setup::CreatePreviewAndDragOut(Widget* w)
{
    w->m_preview = new PreviewFlow(
        [w](int id, const QString& folder) {
            w->m_unpackRoad->setEntryIds({id});
            FillUnpackFieldsForArchive(w, folder);
            w->m_unpackRoad->StartGetRule();
        },
        w);
    DragOutContext context;
    context.tree = w->m_frame.treeWidget();
    ArchiveProgress* progress = w->m_progress;
    context.archiveIdle = [progress]() { return progress->ArchiveIdle(); };
    context.extract = [w](const QString& target) {
        FillUnpackFieldsForArchive(w, target);
        w->m_unpackRoad->StartGetRule();
    };
    context.defaultFolder = []() { return DesktopFolder(); };
    context.libraryFile = DragLibraryFile(varnix::AppPaths::instance().programDir());
    w->m_dragOut = new DragOutFlow(context, w);
}
