#include "WidgetFixture.h"

#include "mainwindow/ProgramEnd.h"
#include "mainwindow/Widget.h"

#include "core/config/StoreKey.h"
#include "core/engine/EngineCalls.h"
#include "core/net/RequestPipeline.h"
#include "core/net/RequestThread.h"
#include "core/platform/AppPaths.h"
#include "core/platform/DeploymentSettings.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QTest>

namespace varnix::test {

namespace {
    FakeEngine& sharedEngine()
    {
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
        QTest::qWait(100);
    }
    // The window's pipeline must outlive the hashes and requests it started.
    QDeadlineTimer deadline(30000);
    while ((RequestPipeline::RunningHashThreads() > 0 || RunningRequestThreads() > 0) && !deadline.hasExpired())
        QTest::qWait(10);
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

QString WidgetFixture::storePath() const
{
    return QDir(folders.dataDir()).filePath(QStringLiteral("mycfg.cof"));
}

} // namespace varnix::test
