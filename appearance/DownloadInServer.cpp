/*
 * Tries to launch the "update" helper script, then emits endDownload even when that fails.
 */
#include "DownloadInServer.h"

#include "core/platform/HelperScripts.h"
#include "core/platform/Logging.h"

#include <QDebug>

void DownloadInServer::Run()
{
    if (!varnix::StartHelperScript(QStringLiteral("update")))
        qCDebug(lcAppearance) << "Failed to start batch file";
    emit endDownload();
}
