// The main window's share of the file views: the file-views road (fileviews/FileViewsRoad) made on the frame's path
// bar and main tree, its quick-location list made after the status line, and the road wired.
#include "mainwindow/WidgetSetup.h"

#include "fileviews/FileViewsRoad.h"
#include "fileviews/FolderListing.h"

void Widget::Setup::CreateFileViews(Widget* w)
{
    w->m_frame.buildFileViews();
    w->m_fileViews = new FileViewsRoad(w->m_frame.pathBar(), w->m_frame.treeWidget(), w, w);
    // The one open archive's state: the listing's fills, the file views and the roads switch its archive mode.
    w->m_openArchive.setTree(w->m_frame.treeWidget());
    w->m_fileViews->folderListing()->setOpenArchive(&w->m_openArchive);
    w->m_fileViews->StartInitFolder();
}

void Widget::Setup::CreateQuickLocations(Widget* w)
{
    w->m_fileViews->CreateQuickLocations();
}

void Widget::Setup::ConnectFileViews(Widget* w)
{
    // The path bar's line, search and quick-location button, the quick-location list and the tree's clicks and
    // selection. SendDeCompressFile and the unpack chooser's paths: the unpack road. The pack chooser's and the
    // browse chooser's paths, the user suggestions' rows: the pack road. The catalog and its edits connect the up
    // button, the tree's double click, drops, drag-out and context menu, and the add-files chooser
    // (ConnectCatalog).
    w->m_fileViews->Wire(w->m_frame.bottomDate(), w->m_frame.settingSelect());
}

FolderListing* Widget::folderListing() const
{
    return m_fileViews->folderListing();
}
