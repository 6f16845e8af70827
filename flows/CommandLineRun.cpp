#include "flows/CommandLineRun.h"

#include "core/platform/MessageSink.h"

#include <utility>

CommandLineRun::CommandLineRun(std::function<void()> endProgram, QObject* parent)
    : QObject(parent)
    , m_endProgram(std::move(endProgram))
{
}

void CommandLineRun::EndAfterBoxes()
{
    // Something still running holds the end (the deletion of a pack's sources or of an unpacked archive's
    // volumes): its release ends the run.
    if (m_holds > 0) {
        m_endAsked = true;
        return;
    }
    varnix::WhenNoBoxes(this, [this]() {
        if (m_endProgram)
            m_endProgram();
    });
}

void CommandLineRun::Hold()
{
    ++m_holds;
}

void CommandLineRun::Release()
{
    if (m_holds > 0)
        --m_holds;
    if (m_holds == 0 && m_endAsked) {
        m_endAsked = false;
        EndAfterBoxes();
    }
}
