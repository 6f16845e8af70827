#pragma once

#include "mainwindow/Widget.h"

#include "flows/LoginAccess.h"

#include <QByteArray>
#include <QString>

#include <functional>

class ProgressDialog;
class Version;

// The main window's start-up: the steps its constructor runs, in order and each under its name (Run), the parts of
// those steps, the connections they make and the services they hand the roads. The functions fill the window's
// members; what they hand on captures the window, never the steps, so it stays valid for the window's life. GUI
// thread, during construction (the services handed on run later, on the GUI thread too).
// Each area's functions are defined in a Widget*.cpp file of its own (the list is in docs/ARCHITECTURE.md, "The main
// window's files").
struct Widget::Setup
{
    // Runs the start-up steps in their order, noting each one's name in the window's startupSteps().
    static void Run(Widget* w);

    // The steps, in the order Run runs them.
    static void SetStartValues(Widget* w);
    static void CreateProgressWindowAndPipeline(Widget* w);
    static void WatchNetwork(Widget* w);
    static void PlaceWindow(Widget* w);
    // Starts the file watcher of the program folder, detached and without arguments; a missing or failing program
    // is ignored.
    static void StartWatchFile(Widget* w);
    static void PrepareDataFolders(Widget* w);
    static void OpenStore(Widget* w);
    static void CreateBackground(Widget* w);
    static void CreateFrame(Widget* w);
    static void CreateToolBar(Widget* w);
    static void CreateStatusLineAndMenu(Widget* w);
    static void CreateAppearanceWindows(Widget* w);
    static void CreateAccountWindows(Widget* w);
    static void CreateFeedbackAndLoginWindows(Widget* w);
    static void CreatePackingDialogs(Widget* w);
    static void CreateUnpackingDialog(Widget* w);
    static void CreateDeviceInformation(Widget* w);
    static void CreatePasswordPrompt(Widget* w);
    static void CreateAddFilesChooser(Widget* w);
    static void CreateRenameDialog(Widget* w);
    static void CreateUpdatePrompt(Widget* w);
    static void ReadUpdateSwitch(Widget* w);
    static void ConnectMainWindow(Widget* w);
    static void GetCurrentVersion(Widget* w);
    static void StartAutoLogin(Widget* w);
    static void FetchNotices(Widget* w);

    // Of the progress window and request pipeline: the session, its link to the pipeline, the command-line run,
    // the progress display and the records.
    static void CreateSession(Widget* w);
    static void ConnectPipeline(Widget* w);
    static void CreateArchiveServices(Widget* w, ProgressDialog* progressWindow);
    // Of the tool bar: the query window, the path bar and the main tree with the file-views road.
    static void CreateQueryWindow(Widget* w);
    static void CreateFileViews(Widget* w);
    // Of the status line: the quick-location list.
    static void CreateQuickLocations(Widget* w);
    // Of the skin, language and version windows: the update road with the version window.
    static void CreateUpdateRoad(Widget* w, Version* versionWindow);
    // Of the device information: the dialogs' device fields and the query window's rows; the input of the device
    // identifier, and the identifier shown once the session knows it.
    static void FillDeviceInformation(Widget* w);
    static void FillQueryDeviceRows(Widget* w);
    static QByteArray DeviceIdentifierInput(Widget* w);
    static void ShowDeviceIdentifier(Widget* w, const QString& identifier);
    // Of the password prompt: the preview and the drag-out, both extracting through the unpack road's
    // ExtractEntries.
    static void CreatePreviewAndDragOut(Widget* w);

    // The connections, in the order ConnectMainWindow makes them.
    static void ConnectFrame(Widget* w);
    static void ConnectFileViews(Widget* w);
    static void ConnectPackRoad(Widget* w);
    static void ConnectUnpackRoad(Widget* w);
    static void ConnectCatalog(Widget* w);
    static void ConnectAccount(Widget* w);
    static void ConnectAppearance(Widget* w);
    static void ConnectVersion(Widget* w);

    // The login state as the roads see it: the title bar's login button, the session, the stored token, the login
    // panel; an expired login forgotten (the stored token emptied, the login flag cleared; the transport's box and
    // the logged-out reset follow on their own).
    static LoginAccess MakeLoginAccess(Widget* w);
    static void ForgetExpiredLogin(Widget* w);
    // The store's reading and writing as the roads are handed them.
    static std::function<QString(const QString&)> StoreReader(Widget* w);
    static std::function<void(const QString&, const QString&)> StoreWriter(Widget* w);
};
