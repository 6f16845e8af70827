#include "ProgramEnd.h"

#include "core/engine/EngineCalls.h"
#include "core/platform/ProcessControl.h"

#include <QApplication>
#include <QDebug>
#include <QWidget>

namespace {
// Touched on the GUI thread only.
bool g_ending = false;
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
    qDebug() << "program ends once the engine calls in flight have returned:" << calls.inFlight();
    calls.whenIdle(qApp, []() { varnix::ProcessControl::instance().exitProcess(0); });
}

bool ProgramEnding()
{
    return g_ending;
}

void ResetProgramEndForTests()
{
    g_ending = false;
    varnix::EngineCalls::instance().resetForTests();
}
