#pragma once

#include <QObject>

// Starts the update script of the program folder (update.sh through /bin/sh, update.bat through cmd.exe /c on
// Windows), detached, and reports endDownload whatever came of it. A parentless worker for one update start, run
// on a thread of its own; deleted when that thread finishes.
class DownloadInServer : public QObject
{
    Q_OBJECT

public:
    using QObject::QObject;

    // Worker thread: starts the script, writes "Failed to start batch file" when it cannot, then emits endDownload.
    void Run();

signals:
    void endDownload();
};
