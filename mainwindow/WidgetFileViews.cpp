// The main window's share of the file views: the file-views road (fileviews/FileViewsRoad) made on the frame's path
// bar and main tree, its quick-location list made after the status line, and the road wired.
#include "mainwindow/Widget.h"

#include "fileviews/FileViewsRoad.h"

void Widget::CreateFileViews()
{
    m_frame.buildFileViews();
    m_fileViews = new FileViewsRoad(m_frame.pathBar(), m_frame.treeWidget(), this, this);
    m_fileViews->StartInitFolder();
}

void Widget::CreateQuickLocations()
{
    m_fileViews->CreateQuickLocations();
}

void Widget::ConnectFileViews()
{
    // The path bar's line, search and quick-location button, the quick-location list and the tree's clicks and
    // selection. SendDeCompressFile and the unpack chooser's paths: the unpack road. The pack chooser's and the
    // browse chooser's paths, the user suggestions' rows: the pack road. The catalog and its edits connect the up
    // button, the tree's double click, drops, drag-out and context menu, and the add-files chooser
    // (ConnectCatalog).
    m_fileViews->Wire(m_frame.bottomDate(), m_frame.settingSelect());
}

FolderListing* Widget::folderListing() const
{
    return m_fileViews->folderListing();
}
