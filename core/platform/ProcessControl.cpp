#include "ProcessControl.h"

#include "Seam.h"

#include <QCoreApplication>
#include <QProcess>

#include <cstdlib>

namespace varnix {

using ProcessControlSeam = SeamHolder<ProcessControl, SystemProcessControl>;

ProcessControl& ProcessControl::instance() { return ProcessControlSeam::get(); }
void ProcessControl::setInstance(ProcessControl* replacement) { ProcessControlSeam::set(replacement); }

bool SystemProcessControl::startDetached(const QString& program, const QStringList& arguments,
                                         const QString& workingDirectory)
{
    return QProcess::startDetached(program, arguments, workingDirectory);
}

void SystemProcessControl::exitProcess(int code)
{
    // Ends without running destructors or waiting for threads, as a forced end of the program must.
    std::fflush(nullptr);
    std::_Exit(code);
}

} // namespace varnix
