// The main program: one instance per user, the main window built, then the command line decides what is shown.
#include "DataFolderChoice.h"
#include "SingleInstance.h"
#include "Startup.h"

#include "mainwindow/Widget.h"
#include "widgets/GuiPlatform.h"

#include "core/platform/AppPaths.h"
#include "core/platform/Logging.h"
#include "core/platform/ProcessControl.h"

#include <QApplication>
#include <QDebug>
#include <QElapsedTimer>
#include <QEvent>
#include <QItemSelection>

namespace {

// Writes to the debug log how long the start took once the main window is first painted.
class FirstExposure : public QObject
{
public:
    explicit FirstExposure(QObject* parent)
        : QObject(parent)
    {
        m_clock.start();
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Paint) {
            qCDebug(lcStartup) << "main window shown after" << m_clock.elapsed() << "ms";
            watched->removeEventFilter(this);
        }
        return false;
    }

private:
    QElapsedTimer m_clock;
};

} // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    auto* firstExposure = new FirstExposure(&app);
    installGuiPlatform();
    QStringList arguments = QApplication::arguments().mid(1);
    // The program's debug lines are off unless asked for: --verbose here, or QT_LOGGING_RULES.
    if (varnix::TakeVerboseFlag(arguments))
        varnix::EnableVerboseLogging();

    varnix::SingleInstance instance(varnix::AppPaths::instance().runtimeDir());
    if (!instance.acquire()) {
        if (!instance.folderProblem().isEmpty())
            return varnix::ReportUnusableRuntimeFolder(instance);
        return varnix::HandOverToRunningInstance(instance, !arguments.isEmpty());
    }

    // Before anything is written into a data folder: only one the program owns is used.
    const QString dataFolder
        = varnix::SettleDataFolder(varnix::AppPaths::instance().dataDir(), varnix::DefaultDataDir());
    if (dataFolder.isEmpty())
        return 1;
    varnix::UseDataFolder(dataFolder);

    qRegisterMetaType<QItemSelection>("QItemSelection");
    // The program ends only through EndProgram, which waits for engine calls in flight; never because a window
    // happened to close last.
    QApplication::setQuitOnLastWindowClosed(false);

    Widget window;
    window.installEventFilter(firstExposure);
    instance.setShowHandler([&window]() { return varnix::ShowRunningWindow(window); });

    const varnix::StartupOutcome outcome = varnix::ApplyCommandLine(window, arguments);
    if (!outcome.runLoop) {
        // Threads of the start-up may still run; the process ends without waiting for them.
        varnix::ProcessControl::instance().exitProcess(outcome.exitCode);
        return outcome.exitCode;
    }
    varnix::EndWithLastWindow(arguments);
    return QApplication::exec();
}
