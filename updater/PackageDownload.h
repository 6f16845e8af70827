#pragma once

#include <QObject>
#include <QString>

#include <atomic>
#include <memory>

namespace varnixup {

// How long a download may stay silent: before its first progress report, and between two reports.
struct StallIntervals
{
    int firstMs = 1000;
    int laterMs = 10000;
};

// Fetches the update package into a file of the program folder, reporting progress and telling a complete
// download from a failed, stalled or cancelled one. The file is written under a temporary name and takes its own
// name only when the download is complete: HTTP 200, the size announced by the server, and exactly that many bytes
// written. Otherwise nothing of it stays. The whole transfer runs inside Download() on the worker's own thread,
// with a local event loop; signals are meant for direct connections, endStartDownload comes last on every path.
class startDownLaod : public QObject
{
    Q_OBJECT
public:
    // `cancel`, when given, may be set from any thread to abort the transfer.
    explicit startDownLaod(std::shared_ptr<std::atomic<bool>> cancel = nullptr);
    ~startDownLaod() override;

    // Downloads `url` into the program folder's `fileName`; returns when the transfer is over.
    void Download(QString url, QString fileName);
    void OnDownloadProgress(qint64 received, qint64 total);

    // Every download from now on uses these intervals (tests shorten them).
    static void setStallIntervals(StallIntervals intervals);
    static StallIntervals stallIntervals();

signals:
    void endStartDownload();
    void sendProgress(double percent);
    void DownloadSuccess();

private:
    // Appends what the reply holds now to the file.
    void writeAvailable();

    struct Transfer;
    std::shared_ptr<std::atomic<bool>> m_cancel;
    Transfer* m_transfer = nullptr; // valid while Download() runs
};

} // namespace varnixup
