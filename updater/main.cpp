// The updater: one window that fetches, checks and installs the current package, then starts Varnix again.
#include "Widget.h"

#include "widgets/GuiPlatform.h"

#include <QApplication>

int main(int argc, char* argv[])
{
    QApplication app(argc, argv);
    installGuiPlatform();
    int code;
    {
        varnixup::Widget window;
        window.show();
        code = app.exec();
    }
    return code;
}
