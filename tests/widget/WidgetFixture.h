#pragma once

#include "CannedHttpServer.h"
#include "FakeEngineControl.h"
#include "MessageRecorder.h"
#include "TempFolders.h"

#include "core/platform/DeviceFacts.h"
#include "core/platform/NetworkStatus.h"
#include "core/platform/ProcessControl.h"

#include <QList>
#include <QString>

#include <memory>

class QTreeWidgetItem;
class Widget;

namespace varnix::test {

// Everything a test needs to build the main window offscreen without touching the machine: its own data, program,
// runtime and configuration folders; message boxes recorded; the network forced (online unless told otherwise);
// fixed device facts; helper programs and the process end recorded; the fake engine; and a canned web service on
// loopback that answers every request with code 200 ({"code":200,"msg":"ok","data":{}}) unless the test queues other
// replies.
// Create one per test function (init()), on the GUI thread. It owns the window it builds; when it goes it waits for
// the window's hash and request threads to end, deletes the window and restores every seam.
class WidgetFixture
{
public:
    // The fake engine scripts every call; the real one (beside the program) serves the string cipher of the store.
    enum class Engine { Fake, Real };

    explicit WidgetFixture(Engine engineKind = Engine::Fake);
    ~WidgetFixture();

    // Builds the main window with the seams in place; the fixture keeps it.
    Widget* build();
    // Before build(): the window talks to the service at `serviceBase` (its certificate as a CA file) instead of
    // the canned one.
    void useService(const QString& serviceBase, const QString& caFile);
    // After build(): waits until the window knows its device identifier, (with the canned service) its first request
    // arrived, and its start-up requests and the start folder's listing are over. False when that took too long.
    bool waitForStartup(bool cannedService, int timeoutMs = 30000);

    TempFolders folders;
    MessageRecorder boxes;
    ForcedNetworkStatus network;
    FixedDeviceFacts device;
    RecordingProcessControl processes;
    // One fake engine for the whole test program (it sets its environment once, before any worker runs).
    FakeEngine& engine;
    CannedHttpServer service;
    QString storePath() const;

private:
    std::unique_ptr<Widget> m_window;
};

// A folder-listing row of the main tree for `path` (its name, its type text, the path under Qt::UserRole), not
// selected.
QTreeWidgetItem* AddListingRow(Widget& window, const QString& path);
// Selects exactly these rows of the main tree, the first current, as with Ctrl held (the tree's one-row rule leaves
// a selection of several rows alone then); the path bar shows `pathBar`.
void SelectRows(Widget& window, const QList<QTreeWidgetItem*>& rows, const QString& pathBar);

} // namespace varnix::test
