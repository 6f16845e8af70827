/*
 * Gives each window test a known process-wide state and undoes it afterwards. The constructor
 * resets the shared fake engine, installs the fixture's own network, device and process objects as
 * current instances, starts the canned service and points the deployment settings at it. build()
 * then creates the window against that state, so useService() has to come before it. The
 * destructor lets background work finish, deletes the window and then clears the instances. The
 * free functions fill and select tree rows directly.
 */
#include "WidgetFixture.h"
#include "PostedEvents.h"

#include "core/net/Session.h"
#include "mainwindow/ProgramEnd.h"
#include "mainwindow/Widget.h"

#include "core/config/StoreKey.h"
#include "core/engine/EngineCalls.h"
#include "core/net/RequestPipeline.h"
#include "core/net/RequestThread.h"
#include "core/platform/AppPaths.h"
#include "core/platform/DeploymentSettings.h"

#include "fileviews/FileSelectBar.h"
#include "fileviews/FolderListing.h"
#include "fileviews/TreeWidgetUI.h"
#include "fileviews/TypeTexts.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFileInfo>
#include <QLineEdit>
#include <QSignalBlocker>
#include <QTest>

namespace varnix::test {

namespace {
    FakeEngine& sharedEngine()
    {
        // Built on the first call and kept until the program exits, so scripts and recorded calls
        // outlive a fixture; the constructor clears both.
        static FakeEngine engine;
        return engine;
    }
} // namespace

WidgetFixture::WidgetFixture(Engine engineKind)
    : engine(sharedEngine())
{
    engine.setScript({});
    engine.clearCalls();
    NetworkStatus::setInstance(&network);
    DeviceFacts::setInstance(&device);
    ProcessControl::setInstance(&processes);
    ForgetStoreKeyForTests();
    ResetProgramEndForTests();
    service.start();
    service.setDefaultReply(CannedReply::json(R"({"code":200,"msg":"ok","data":{}})"));
    // Starting from defaults drops what an earlier test's useService() stored, such as its CA file
    // and 60000 ms timeout.
    DeploymentSettings settings;
    settings.serviceBase = service.serviceBase();
    settings.webSite = service.url().toString();
    DeploymentSettings::setCurrent(settings);
    if (engineKind == Engine::Real) {
        // The real engine lies in the program folder of the build (the environment names it); the fixture's own
        // program folder has none.
        settings.engineLibrary = SystemAppPaths().programFile(QStringLiteral("libVarnixCore.so"));
        DeploymentSettings::setCurrent(settings);
    } else {
        FakeEngine::use();
    }
}

WidgetFixture::~WidgetFixture()
{
    // A test that ended the program lets that end arrive here, while the test's process end is still installed:
    // coming later, it would end the test program itself with code 0 and hide what failed.
    if (ProgramEnding()) {
        if (!QTest::qWaitFor([]() { return EngineCalls::instance().inFlight() == 0; }, 30000))
            qFatal("an engine call never returned after the end of the program");
        RunPostedEvents(3);
    }
    // The window's pipeline must outlive the hashes and requests it started.
    QDeadlineTimer deadline(30000);
    // qWait keeps the event loop running between checks. After 30 seconds teardown goes on
    // regardless, unlike the engine wait above, which aborts.
    while ((RequestPipeline::RunningHashThreads() > 0 || RunningRequestThreads() > 0) && !deadline.hasExpired())
        QTest::qWait(10);
    // Left to member destruction, the window would go after this body, with the instances below
    // already null.
    m_window.reset();
    NetworkStatus::setInstance(nullptr);
    DeviceFacts::setInstance(nullptr);
    ProcessControl::setInstance(nullptr);
    ForgetStoreKeyForTests();
    ResetProgramEndForTests();
}

Widget* WidgetFixture::build()
{
    m_window = std::make_unique<Widget>();
    return m_window.get();
}

void WidgetFixture::useService(const QString& serviceBase, const QString& caFile)
{
    // Starts from the current settings to keep the engine library the constructor chose.
    DeploymentSettings settings = DeploymentSettings::current();
    settings.serviceBase = serviceBase;
    settings.caFile = caFile;
    settings.requestTimeoutMs = 60000;
    DeploymentSettings::setCurrent(settings);
}

// Each of the three waits gets the full timeout, so the default can take up to 90 seconds. The
// device identifier comes first because an idle window that has not started its requests would
// already pass the last check.
bool WidgetFixture::waitForStartup(bool cannedService, int timeoutMs)
{
    Widget* window = m_window.get();
    if (!window || !QTest::qWaitFor([window]() { return !window->session()->deviceId().isEmpty(); }, timeoutMs))
        return false;
    if (cannedService && !service.waitForRequests(1, timeoutMs))
        return false;
    return QTest::qWaitFor([window]() { return RunningRequestThreads() == 0 && !window->folderListing()->isBusy(); },
                           timeoutMs);
}

QTreeWidgetItem* AddListingRow(Widget& window, const QString& path)
{
    auto* row = new QTreeWidgetItem;
    row->setText(0, QFileInfo(path).fileName());
    row->setData(0, Qt::UserRole, path);
    // A path that does not exist counts as a plain file.
    row->setText(3, QFileInfo(path).isDir() ? TypeTexts::Folder : TypeTexts::PlainFile);
    window.treeWidget()->addTopLevelItem(row);
    return row;
}

void SelectRows(Widget& window, const QList<QTreeWidgetItem*>& rows, const QString& pathBar)
{
    window.pathBar()->getLineEdit(FileSelectBar::EditFileSelect)->setText(pathBar);
    // Blocks the tree's signals until return; the path bar's edit above still sends its own.
    const QSignalBlocker blocker(window.treeWidget());
    window.treeWidget()->clearSelection();
    for (QTreeWidgetItem* row : rows)
        row->setSelected(true);
    // NoUpdate moves the current item without changing the selection just made.
    if (!rows.isEmpty())
        window.treeWidget()->setCurrentItem(rows.first(), 0, QItemSelectionModel::NoUpdate);
}

QString WidgetFixture::storePath() const
{
    return QDir(folders.dataDir()).filePath(QStringLiteral("mycfg.cof"));
}

} // namespace varnix::test
