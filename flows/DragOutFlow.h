#pragma once

#include "UnpackRequest.h"

#include <QObject>
#include <QString>

#include <functional>

class OpenArchiveState;
class TreeWidgetUI;

// What the drag-out uses of the main window.
struct DragOutContext
{
    TreeWidgetUI* tree = nullptr; // the main file tree: its selected entries
    OpenArchiveState* openArchive = nullptr; // whether the tree shows an archive
    // The busy rule of the current mode: no archive operation may start otherwise.
    std::function<bool()> archiveIdle;
    // The unpack road's ExtractEntries: the selected entries of the open archive into a folder.
    EntryExtractor extract;
    // A drop that extracts nothing (optional).
    std::function<void()> refused;
    // The folder the drag-target library's empty answer stands for (the desktop).
    std::function<QString()> defaultFolder;
    // The drag-target library, asked where the drop landed.
    QString libraryFile;
};

// Entries dragged out of an archive: after the tree's drag of the placeholder, the drag-target library is asked on
// a thread of its own where the drop landed; the placeholder's copy there confirms the drop folder and goes, and the
// selected entries are extracted into a free folder there named after the first of them. One archive operation at a
// time: a drop while another runs, or whose entries are gone, extracts nothing.
//
// Made by the main window, which keeps it for the whole run. GUI thread, but for the library's answer.
class DragOutFlow : public QObject
{
    Q_OBJECT
public:
    explicit DragOutFlow(DragOutContext context, QObject* parent = nullptr);

    // The tree's drag-out has ended with a copy: the drag-target library is asked where it landed.
    void OnGetMousePath();
    // On the library's thread: the answer goes on as DecFileToDragPath.
    void OnDragPathFound(const QString& path);
    // DecFileToDragPath's handler (any thread): the extraction step runs on the GUI thread.
    void OnDecFileToDragPath(const QString& path);
    // Finds the drop folder by the placeholder's copy (in the answered folder or one below it; the default folder
    // when the answer is empty), removes the copy, and extracts the selected entries there. GUI thread.
    void ExtractToDropFolder(const QString& path);

signals:
    // The drag-target library's answer (emitted on its worker's thread).
    void DecFileToDragPath(QString path);

private:
    void Refuse();

    DragOutContext m_context;
};
