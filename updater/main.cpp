// The updater: one window that fetches, checks and installs the current package, then starts Varnix again.
#include "Widget.h"

#include "widgets/GuiPlatform.h"

#include "core/platform/Logging.h"

#include <QApplication>

int main(int argc, char* argv[])
{
    QApplication app(argc, argv);
    installGuiPlatform();
    // Its debug lines are off unless asked for: --verbose, or QT_LOGGING_RULES.
    QStringList arguments = QApplication::arguments();
    if (varnix::TakeVerboseFlag(arguments))
        varnix::EnableVerboseLogging();
    int code;
    {
        varnixup::Widget window;
        window.show();
        code = app.exec();
    }
    return code;
}
