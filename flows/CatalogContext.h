#pragma once

#include "core/engine/ArchiveOperation.h"

#include <QString>

#include <functional>

class FileSelectBar;
class FolderListing;
class OpenArchiveState;
class QDir;
class QWidget;
class TreeWidgetUI;

// What the catalog view and the entry edits use of the main window: its path bar, its file tree and the listing
// that fills it, the open archive's state, and a few hooks into the rest of the window. The main window fills it
// once, before it makes the two flows; tests fill it with their own bars and recorders. GUI thread.
struct CatalogContext
{
    QWidget* mainWindow = nullptr; // shown once the command line's archive is opened
    TreeWidgetUI* tree = nullptr; // the main file tree
    FileSelectBar* pathBar = nullptr;
    FolderListing* listing = nullptr; // fills `tree`; catalog reads take its tickets
    OpenArchiveState* openArchive = nullptr;

    // Lists a folder of the disk into the tree (every folder and file), closing the quick-location list first.
    std::function<void(const QDir& folder)> listFolder;
    // Hides the settings menu and the quick-location list when they are shown.
    std::function<void()> hidePopups;
    // The path bar's search line and button, enabled while an archive's level is shown.
    std::function<void(bool enabled)> setSearchEnabled;
    // The password prompt was cancelled: a command-line run ends.
    std::function<void()> promptCancelled;

    // The busy rule of the status line: its bar stands at 100 and no archive operation runs.
    std::function<bool()> statusBarIdle;
    // Shows the status line's progress bar.
    std::function<void()> showProgressBar;
    // The progress display of one operation of `mode` (3 add, 4 delete) and the callbacks that drive it; `end` runs
    // after the display closed.
    std::function<varnix::ArchiveCallbacks(int mode, std::function<void(const varnix::ArchiveOutcome&)> end)>
        startProgress;
    // Starts an archive operation; unset: varnix::StartArchiveOperation bound to the flow that starts it.
    std::function<void(const varnix::ArchiveRequest& request, const varnix::ArchiveCallbacks& callbacks)>
        startOperation;
};
