#pragma once

#include "CannedHttpServer.h"
#include "FakeEngineControl.h"
#include "MessageRecorder.h"
#include "TempFolders.h"

#include "core/platform/DeviceFacts.h"
#include "core/platform/NetworkStatus.h"
#include "core/platform/ProcessControl.h"

#include <QString>

#include <memory>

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

} // namespace varnix::test
