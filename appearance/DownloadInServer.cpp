#include "DownloadInServer.h"

#include "core/platform/HelperScripts.h"

#include <QDebug>

void DownloadInServer::Run()
{
    if (!varnix::StartHelperScript(QStringLiteral("update")))
        qDebug() << "Failed to start batch file";
    emit endDownload();
}
