/*
 * Streams one HTTP response to disk inside a blocking call. Download() opens the file, sends the
 * request and runs a local event loop until the reply finishes, the stall timer fires or the
 * cancel flag is seen. Meanwhile the handlers reach the call's local objects through m_transfer,
 * which points to a struct on the stack of Download(). After the loop the outcome is judged by a
 * fixed chain of checks, and the file is committed only if it passes them. The stall intervals are
 * shared by the whole process.
 */
#include "PackageDownload.h"

#include "core/net/Transport.h"
#include "core/platform/AppPaths.h"
#include "core/platform/Logging.h"

#include <QDebug>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QMetaEnum>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QSaveFile>
#include <QTimer>

namespace varnixup {

namespace {
    // Starts from the defaults of StallIntervals, so the numbers stand in one place. Atomic,
    // because the setter may run on another thread than a download.
    std::atomic<int> g_firstMs {StallIntervals {}.firstMs};
    std::atomic<int> g_laterMs {StallIntervals {}.laterMs};
    constexpr int CancelPollMs = 50;
} // namespace

struct startDownLaod::Transfer
{
    QNetworkReply* reply = nullptr;
    QSaveFile* file = nullptr;
    QTimer* stall = nullptr;
    qint64 written = 0;
    int reports = 0;
    bool writeFailed = false;
};

startDownLaod::startDownLaod(std::shared_ptr<std::atomic<bool>> cancel)
    : m_cancel(std::move(cancel))
{
}

startDownLaod::~startDownLaod() = default;

void startDownLaod::setStallIntervals(StallIntervals intervals)
{
    // A running download has already used its first interval, but picks up a new later interval at
    // its next progress report.
    g_firstMs.store(intervals.firstMs);
    g_laterMs.store(intervals.laterMs);
}

StallIntervals startDownLaod::stallIntervals()
{
    return {g_firstMs.load(), g_laterMs.load()};
}

void startDownLaod::Download(QString url, QString fileName)
{
    const QString path = varnix::AppPaths::instance().programFile(fileName);
    // A package left by an earlier run is never unpacked in place of this one.
    if (!fileName.isEmpty() && QFile::exists(path))
        QFile::remove(path);
    QSaveFile file(path);
    if (fileName.isEmpty() || !file.open(QIODevice::WriteOnly)) {
        qWarning() << "打开待下载文件失败！" << path;
        emit endStartDownload();
        return;
    }
    const QUrl address(url, QUrl::TolerantMode);
    // Checked before any request goes out. The file is open by now, so the refusal has to cancel
    // it as well.
    if (!varnix::IsPermittedServiceUrl(address)) {
        qWarning() << "请求失败！失败原因："
                   << "refused address" << address.toString();
        file.cancelWriting();
        emit endStartDownload();
        return;
    }

    QElapsedTimer clock;
    clock.start();
    QNetworkAccessManager manager;
    QNetworkReply* reply = manager.get(varnix::MakeServiceRequest(address));
    QTimer stall;
    QTimer cancelPoll;
    QEventLoop loop;
    Transfer transfer;
    transfer.reply = reply;
    transfer.file = &file;
    transfer.stall = &stall;
    // Must be set before the loop runs, because the handlers return at once while it is null.
    m_transfer = &transfer;

    bool timedOut = false;
    auto cancelRequested = [this]() { return m_cancel && m_cancel->load(); };
    connect(reply, &QNetworkReply::downloadProgress, this, &startDownLaod::OnDownloadProgress, Qt::DirectConnection);
    // Progress reports come at most every 100 ms; writing on every arrival keeps what waits in memory small.
    connect(
        reply, &QIODevice::readyRead, this, [this]() { writeAvailable(); }, Qt::DirectConnection);
    // Stops the stall timer with the reply, so a finished transfer is not reported as timed out.
    connect(reply, &QNetworkReply::finished, &stall, &QTimer::stop);
    connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
    connect(&stall, &QTimer::timeout, &loop, [&]() {
        timedOut = true;
        loop.quit();
    });
    connect(&cancelPoll, &QTimer::timeout, &loop, [&]() {
        if (cancelRequested())
            loop.quit();
    });
    stall.start(g_firstMs.load());
    cancelPoll.start(CancelPollMs);
    // A flag set beforehand skips the loop instead of waiting up to 50 ms for the first poll.
    if (!cancelRequested())
        loop.exec();
    cancelPoll.stop();
    // A quit of the thread (the window is closing) also ends the loop early.
    const bool cancelled = !timedOut && (cancelRequested() || !reply->isFinished());

    // Writes what is still buffered at the end; without it the byte count below could fall short.
    if (reply->isFinished())
        writeAvailable();
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    const QVariant announced = reply->header(QNetworkRequest::ContentLengthHeader);
    const QNetworkReply::NetworkError error = reply->error();
    // Cleared after the last write, which needs it, and before abort(), so a handler triggered by
    // that call does nothing.
    m_transfer = nullptr;

    bool complete = false;
    // Timeout and cancellation come first, because such a reply may be unfinished and its error
    // and status would not tell the cause.
    if (timedOut) {
        qWarning() << "请求超时！";
    } else if (cancelled) {
        qWarning() << "download cancelled";
    } else if (error != QNetworkReply::NoError) {
        qWarning() << "请求失败！失败原因：" << QMetaEnum::fromType<QNetworkReply::NetworkError>().valueToKey(error)
                   << reply->errorString();
    } else if (status != 200) {
        qWarning() << "请求失败！失败原因："
                   << "HTTP status" << status;
    } else if (transfer.writeFailed) {
        qWarning() << "请求失败！失败原因："
                   << "cannot write" << path << file.errorString();
    } else if (!announced.isValid() || announced.toLongLong() != transfer.written) {
        qWarning() << "请求失败！失败原因："
                   << "incomplete:" << transfer.written << "bytes of"
                   << (announced.isValid() ? announced.toString() : QStringLiteral("an unannounced size"));
    } else {
        complete = true;
    }
    stall.stop();
    reply->abort();
    delete reply;

    // The commit can fail too, so success is announced only after the file has its final name.
    if (complete && file.commit()) {
        qCDebug(lcUpdater) << "下载完成：" << transfer.written << "bytes in" << clock.elapsed() << "ms,"
                           << transfer.reports << "progress reports";
        emit DownloadSuccess();
    } else {
        if (complete)
            qWarning() << "请求失败！失败原因："
                       << "cannot save" << path << file.errorString();
        file.cancelWriting();
    }
    emit endStartDownload();
}

void startDownLaod::OnDownloadProgress(qint64 received, qint64 total)
{
    Transfer* t = m_transfer;
    if (!t)
        return;
    ++t->reports;
    qCDebug(lcUpdater) << "当前下载的文件大小：" << received << "总文件大小：" << total;
    // The total is -1 when the server announces no size, and then no percentage is sent. 250 of
    // 1000 bytes give 25.0.
    if (total > 0) {
        const double percent = double(received) / double(total) * 100.0;
        qCDebug(lcUpdater) << "下载进度：" << percent << "%";
        emit sendProgress(percent);
    }
    // Restarts only a running timer, so a report that comes after the end cannot start it again.
    if (t->stall->isActive())
        t->stall->start(g_laterMs.load());
    writeAvailable();
}

void startDownLaod::writeAvailable()
{
    Transfer* t = m_transfer;
    if (!t || t->writeFailed)
        return;
    const QByteArray chunk = t->reply->readAll();
    // A short write counts as a failure. An empty chunk passes and leaves the count unchanged.
    if (t->file->write(chunk) != chunk.size()) {
        t->writeFailed = true;
        t->reply->abort();
        return;
    }
    t->written += chunk.size();
}

} // namespace varnixup
