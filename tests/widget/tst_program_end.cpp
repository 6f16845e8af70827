// The end of the program: closing the main window, KillSelf and an update start all end it the same way: engine
// calls in flight asked to stop, windows hidden at once, the process ended with 0 only after the last call returned,
// and the GUI thread never blocked meanwhile.
#include "PostedEvents.h"
#include "WidgetFixture.h"

#include "core/net/Session.h"
#include "mainwindow/ProgramEnd.h"
#include "mainwindow/Widget.h"

#include "core/engine/ArchiveWorkers.h"
#include "core/engine/EngineCalls.h"
#include "core/engine/WorkerThread.h"
#include "core/net/RequestPipeline.h"

#include <QJsonObject>
#include <QTest>

using namespace varnix;
using namespace varnix::test;

namespace {

// Notes, when the end is asked for, how many engine calls were still in flight.
class EndRecorder : public ProcessControl
{
public:
    bool startDetached(const QString&, const QStringList&, const QString&) override { return true; }
    void exitProcess(int code) override
    {
        exits.append(code);
        callsInFlightAtExit = EngineCalls::instance().inFlight();
    }
    QList<int> exits;
    int callsInFlightAtExit = -1;
};

// Starts a rule read on its own thread, as the unpack flow does.
void startSlowEngineCall(const QString& archive)
{
    auto* worker = new GetRule;
    QThread* thread = PrepareWorkerThread(worker, &GetRule::EndGetRule, [archive](GetRule* w) {
        w->Run(archive, QStringLiteral("/tmp/out"), QString());
    });
    thread->start();
}

} // namespace

class TestProgramEnd : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void endWaitsForEngineCall_data();
    void endWaitsForEngineCall();
    void idleEndIsImmediateAndHappensOnce();

private:
    std::unique_ptr<WidgetFixture> m_fx;
    EndRecorder m_end;
};

void TestProgramEnd::init()
{
    m_fx = std::make_unique<WidgetFixture>();
    m_end = EndRecorder();
    ProcessControl::setInstance(&m_end);
}

void TestProgramEnd::cleanup()
{
    QTRY_COMPARE_WITH_TIMEOUT(EngineCalls::instance().inFlight(), 0, 30000);
    QTRY_COMPARE_WITH_TIMEOUT(RequestPipeline::RunningHashThreads(), 0, 30000);
    m_fx.reset();
}

void TestProgramEnd::endWaitsForEngineCall_data()
{
    QTest::addColumn<QString>("trigger");
    QTest::newRow("closing the main window") << "close";
    QTest::newRow("KillSelf") << "kill";
    QTest::newRow("an update start") << "update";
}

void TestProgramEnd::endWaitsForEngineCall()
{
    QFETCH(QString, trigger);
    Widget* window = m_fx->build();
    window->show();
    QTRY_VERIFY_WITH_TIMEOUT(!window->session()->deviceId().isEmpty(), 30000);

    // A call that does not notice the cancel byte and is held until the test lets it go.
    m_fx->engine.setScript(QJsonObject {{QStringLiteral("waitForFile"), m_fx->engine.gate()}});
    startSlowEngineCall(m_fx->folders.path(QStringLiteral("a.vnx")));
    QTRY_COMPARE_WITH_TIMEOUT(EngineCalls::instance().inFlight(), 1, 30000);

    if (trigger == QLatin1String("close"))
        window->close();
    else if (trigger == QLatin1String("kill"))
        window->KillSelf();
    else
        emit window->closeSoftware();

    // The GUI thread is back at once: the call still runs, the windows are hidden, the process goes on.
    QCOMPARE(EngineCalls::instance().inFlight(), 1);
    QVERIFY(!window->isVisible());
    QVERIFY(m_end.exits.isEmpty());
    QVERIFY(EngineCalls::instance().cancelling());
    // However long the call takes, the end waits for it.
    QVERIFY(RunPostedEvents(3));
    QVERIFY(m_end.exits.isEmpty());
    m_fx->engine.openGate();

    // Once the call has returned the process ends, with 0, exactly once.
    QTRY_COMPARE_WITH_TIMEOUT(m_end.exits, QList<int> {0}, 30000);
    QCOMPARE(m_end.callsInFlightAtExit, 0);
    // The engine was asked to stop (its cancel byte was set by the time it returned).
    const QList<QJsonObject> calls = m_fx->engine.calls(QStringLiteral("Varnix_GetRule"));
    QCOMPARE(calls.size(), 1);
    QVERIFY(calls.first().value(QStringLiteral("cancelAtEnd")).toBool());
}

void TestProgramEnd::idleEndIsImmediateAndHappensOnce()
{
    Widget* window = m_fx->build();
    window->show();
    QTRY_VERIFY_WITH_TIMEOUT(!window->session()->deviceId().isEmpty(), 30000);
    QTRY_COMPARE_WITH_TIMEOUT(EngineCalls::instance().inFlight(), 0, 30000);
    window->close();
    QVERIFY(ProgramEnding());
    QTRY_COMPARE_WITH_TIMEOUT(m_end.exits, QList<int> {0}, 30000);
    // Whatever else asks for the end afterwards changes nothing.
    window->KillSelf();
    EndProgram();
    QCoreApplication::processEvents();
    QCOMPARE(m_end.exits, QList<int> {0});
}

QTEST_MAIN(TestProgramEnd)
#include "tst_program_end.moc"
