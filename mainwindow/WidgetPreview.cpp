// The main window's share of the preview and the drag-out: it makes both flows and hands them the unpack road's
// extraction and the busy rule; and the unpacking dialog's fields for an extraction from the open archive.
#include "mainwindow/Widget.h"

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

void Widget::FillUnpackFieldsForArchive(const QString& target)
{
    m_unpackRoad->dialog()->getcombobox(DeCompressCombo)->setCurrentText(target);
    // An empty field already stands for the default archive password, which is never shown.
    const QString password = m_openArchive.archivePassword();
    const bool standard = password == varnix::DeploymentSettings::current().defaultArchivePassword;
    m_unpackRoad->dialog()->getLineedit(DeCompressLineEdit)->setText(standard ? QString() : password);
}

void Widget::CreatePreviewAndDragOut()
{
    m_preview = new PreviewFlow(
        [this](int id, const QString& folder) {
            m_unpackRoad->setEntryIds({id});
            FillUnpackFieldsForArchive(folder);
            m_unpackRoad->StartGetRule();
        },
        this);
    DragOutContext context;
    context.tree = m_frame.treeWidget();
    context.archiveIdle = [this]() { return ArchiveIdle(); };
    context.extract = [this](const QString& target) {
        FillUnpackFieldsForArchive(target);
        m_unpackRoad->StartGetRule();
    };
    context.defaultFolder = []() { return DesktopFolder(); };
    context.libraryFile = DragLibraryFile(varnix::AppPaths::instance().programDir());
    m_dragOut = new DragOutFlow(context, this);
}
