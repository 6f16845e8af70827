#pragma once

#include "account/AccountWindows.h"
#include "core/config/ProgramStore.h"
#include "fileviews/OpenArchiveState.h"
#include "flows/UnpackRequest.h"
#include "mainwindow/MainFrame.h"

#include <QList>
#include <QPointer>
#include <QStringList>
#include <QWidget>

class AccountFlows;
class AppearanceRoad;
class ArchiveProgress;
class CatalogView;
class CommandLineRun;
class DragOutFlow;
class EntryEdits;
class FileViewsRoad;
class FolderListing;
class PackRoad;
class PreviewFlow;
class ServiceRecords;
class UnpackRoad;
class UpdateRoad;
namespace varnix {
class RequestPipeline;
class Session;
} // namespace varnix

// The main window and the hub of the program: it owns every bar, window and dialog for the whole run, makes the
// roads and the services they share, hands them what they need and wires them. The constructor runs the start-up
// steps in their order; the steps, the connections they make and the services they hand the roads are
// Widget::Setup's (mainwindow/WidgetSetup.h; docs/ARCHITECTURE.md lists the files that define them). Lives on the GUI
// thread; every member is touched on the GUI thread only (workers post their changes there; the state they read lives
// in the session, whose flags are atomic).
class Widget : public QWidget
{
    Q_OBJECT

public:
    explicit Widget(QWidget* parent = nullptr);
    ~Widget() override;

    // Names of the start-up steps in the order they ran (for the start-up's tests and diagnostics).
    const QStringList& startupSteps() const { return m_startupSteps; }

    // ===== Configuration store, online and login state =====

    // The configuration store with the start-up values that locate it (core/config/ProgramStore): the web
    // service's base address, the store's file (data folder + "/mycfg.cof") and the data folder with its "/".
    const varnix::ProgramStore* store() const { return &m_store; }
    // The online flag, the login flag and token, the device fields and identifier (core/net/Session); the window
    // shows the network icon on its onlineChanged, the device identifier on its deviceIdKnown, and returns to the
    // logged-out state on its offlineBegan.
    varnix::Session* session() const { return m_session; }
    varnix::RequestPipeline* pipeline() const { return m_pipeline; }
    // The logged-out state: login flag cleared, the title bar's login button back to "登录", the logged-in rows of
    // the settings menu removed. GUI thread.
    void ResetToLoggedOut();

    // ===== Frame (mainwindow/MainFrame) =====

    // The frame's parts: the bars, the main file tree, the settings menu, the layout, where the settings menu opens.
    TitleBar* titleBar() const { return m_frame.titleBar(); }
    BtnActionBar* actionBar() const { return m_frame.actionBar(); }
    FileSelectBar* pathBar() const { return m_frame.pathBar(); }
    TreeWidgetUI* treeWidget() const { return m_frame.treeWidget(); }
    BottomDate* bottomDate() const { return m_frame.bottomDate(); }
    SettingSelect* settingSelect() const { return m_frame.settingSelect(); }
    QVBoxLayout* mainLayout() const { return m_frame.mainLayout(); }
    const SettingsMenuPosition& menuPosition() const { return m_frame.menuPosition(); }
    // Hides the settings menu and the quick-location list when a press lands elsewhere.
    void HidePopups();

    // ===== The roads and the services they share =====

    // The path bar's handlers, the quick locations, the main tree's listings, the search and the selection; what
    // fills the main tree (its listings, and the order whose tickets catalog reads take too).
    FileViewsRoad* fileViews() const { return m_fileViews; }
    FolderListing* folderListing() const;
    // The password prompt, the walk through the open archive's levels; the adds, deletes and renames of its entries;
    // the archive open in the main tree (its path, password and the levels entered, which the flows share).
    CatalogView* catalog() const { return m_catalog; }
    EntryEdits* entryEdits() const { return m_edits; }
    OpenArchiveState* openArchive() { return &m_openArchive; }
    // The document preview and the drag-out of entries, both extracting through the unpack road.
    PreviewFlow* preview() const { return m_preview; }
    DragOutFlow* dragOut() const { return m_dragOut; }
    // The account flows (the login panel for other flows among them) and the account windows.
    AccountFlows* accountFlows() const { return m_account; }
    const AccountWindows* accountWindows() const { return &m_accountWindows; }
    // The background, the skin chooser, the language window and the interface text table; the update road (the
    // version window, the version check, the update prompt and the update start) that the appearance road holds.
    AppearanceRoad* appearance() const { return m_appearance; }
    UpdateRoad* updateRoad() const;
    // The command-line run, the progress display with the busy rule and the status line's bar, the records at the
    // service.
    CommandLineRun* commandLineRun() const { return m_commandLineRun; }
    ArchiveProgress* progress() const { return m_progress; }
    ServiceRecords* records() const { return m_records; }
    // The packing dialog, its advanced settings, the allowed users, the pack, its record and the source deletion;
    // the road holds its windows (the main window makes them for it and deletes them when it goes).
    PackRoad* packRoad() const { return m_packRoad; }
    // The unpacking dialog, the rule read, the permission question, the extraction, its record and the deletion of
    // the archive with its sibling volumes; the road holds the unpacking dialog and its chooser.
    UnpackRoad* unpackRoad() const { return m_unpackRoad; }

    // Ends the program: engine calls asked to stop, windows hidden, the process ends with 0 once the last call has
    // returned. Never blocks.
    void KillSelf();

signals:
    // Starting an update asks the program to end.
    void closeSoftware();
    // An extraction for a preview or a drag-out is done. Emitted on the GUI thread.
    void openDoubleClickFileInVnx(UnpackRequest request);

protected:
    void closeEvent(QCloseEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;

private:
    // The start-up steps and everything they make and connect; only the constructor runs them.
    struct Setup;

    // Keeps a parentless window for the whole run; the main window deletes it when it goes itself (never during a
    // run: the program ends without destroying the main window).
    template <class Window> Window* OwnWindow(Window* window)
    {
        m_ownedWindows.append(window);
        return window;
    }
    // Shows the network icon of the status line for the online state.
    void ShowNetworkIcon(bool online);

    QStringList m_startupSteps;
    MainFrame m_frame; // the bars, the main file tree, the settings menu and the layout
    QList<QPointer<QWidget>> m_ownedWindows;
    varnix::RequestPipeline* m_pipeline = nullptr;
    CommandLineRun* m_commandLineRun = nullptr;
    ArchiveProgress* m_progress = nullptr;
    ServiceRecords* m_records = nullptr;
    PackRoad* m_packRoad = nullptr;
    UnpackRoad* m_unpackRoad = nullptr;
    AppearanceRoad* m_appearance = nullptr;
    AccountFlows* m_account = nullptr;
    AccountWindows m_accountWindows;
    varnix::Session* m_session = nullptr;
    FileViewsRoad* m_fileViews = nullptr;
    CatalogView* m_catalog = nullptr;
    EntryEdits* m_edits = nullptr;
    OpenArchiveState m_openArchive;
    PreviewFlow* m_preview = nullptr;
    DragOutFlow* m_dragOut = nullptr;
    varnix::ProgramStore m_store; // the configuration store and the start-up values that locate it
};
