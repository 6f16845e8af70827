// The main window's file watcher start, device information and device identifier.
#include "mainwindow/WidgetSetup.h"

#include "core/net/RequestPipeline.h"
#include "core/platform/AppPaths.h"
#include "core/platform/Logging.h"
#include "core/platform/ProcessControl.h"

#include <QDebug>
#include <QDir>

void Widget::Setup::StartWatchFile(Widget* /*w*/)
{
#ifdef Q_OS_WIN
    const QString name = QStringLiteral("watchFile/watchFile.exe");
#else
    const QString name = QStringLiteral("watchFile/watchFile");
#endif
    const QString program = varnix::AppPaths::instance().programFile(name);
    // The watcher keeps one instance per user itself; whether it starts is of no concern to the start-up.
    if (!varnix::ProcessControl::instance().startDetached(program, {}))
        qCDebug(lcStartup) << "file watcher not started:" << program;
}

void Widget::Setup::CreateDeviceInformation(Widget* w)
{
    FillDeviceInformation(w);
    // The identifier is computed from the fields as the packing dialog shows them; the session receives it
    // (Session::ApplyDeviceId).
    w->m_pipeline->ComputeHash(DeviceIdentifierInput(w), varnix::PurposeDeviceId);
}
