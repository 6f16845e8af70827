#include "ProgramEnd.h"

#include "core/engine/EngineCalls.h"
#include "core/platform/Logging.h"
#include "core/platform/ProcessControl.h"

#include <QApplication>
#include <QDebug>
#include <QWidget>

namespace {
// Touched on the GUI thread only.
bool g_ending = false;
bool g_exited = false;
int g_holds = 0;

// Ends the process once no engine call is in flight and no hold is taken; a hold released later asks again.
void ExitWhenNothingRuns()
{
    varnix::EngineCalls::instance().whenIdle(qApp, []() {
        if (!g_ending || g_exited || g_holds > 0)
            return;
        g_exited = true;
        varnix::ProcessControl::instance().exitProcess(0);
    });
}
} // namespace

void EndProgram()
{
    if (g_ending)
        return;
    g_ending = true;
    auto& calls = varnix::EngineCalls::instance();
    calls.cancelAll();
    const QWidgetList windows = QApplication::topLevelWidgets();
    for (QWidget* window : windows)
        window->hide();
    qCDebug(lcStartup) << "program ends once the engine calls in flight have returned:" << calls.inFlight()
                       << "and held work is done:" << g_holds;
    ExitWhenNothingRuns();
}

bool ProgramEnding()
{
    return g_ending;
}

void HoldProgramEnd()
{
    ++g_holds;
}

void ReleaseProgramEnd()
{
    if (g_holds > 0)
        --g_holds;
    if (g_ending && g_holds == 0)
        ExitWhenNothingRuns();
}

void ResetProgramEndForTests()
{
    g_ending = false;
    g_exited = false;
    varnix::EngineCalls::instance().resetForTests();
}
