#pragma once

#include "core/platform/DeploymentSettings.h"

#include <QJsonObject>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <atomic>
#include <memory>

class QLabel;
class QMovie;
class QProgressBar;
class QThread;

namespace varnixup {

class decPack;

// The status line's texts, in the order the sequence can show them.
namespace StatusText {
    inline const QString Downloading = QStringLiteral("正在下载文件...");
    inline const QString Downloaded = QStringLiteral("正在解压文件...");
    inline const QString Unpacking = QStringLiteral("正在解压文件，请勿关闭程序！");
    inline const QString UnpackFailed = QStringLiteral("解压失败,请检查是否安装Varnix工具!");
    inline const QString Installing = QStringLiteral("解压成功,正在更新文件,请稍后!");
    inline const QString PackageRefused = QStringLiteral("更新包校验失败，未安装");
    inline const QString InstallRestored = QStringLiteral("更新失败，已恢复原文件");
    inline const QString InstallNotRestored = QStringLiteral("更新失败，部分原文件未能恢复，备份位于：");
    inline const QString Installed = QStringLiteral("更新结束，正在打开软件！");
    inline const QString StartFailed = QStringLiteral("软件打开失败，请尝试手动打开！");
} // namespace StatusText

// The updater's window and the four steps it runs: ask the service for the package, download it, unpack it into
// the program folder's "silentPack", check its signature and install it, then start the program again and end.
// Each step runs on a thread of its own with a worker of its own; handlers run on the worker's thread and post every
// change of the window to the GUI thread. The window lives for the whole run; closing it is refused while the
// package is unpacked or installed, and during the download it aborts the transfer first. The destructor waits for
// the running step.
class Widget : public QWidget
{
    Q_OBJECT
public:
    enum class Phase { Requesting, Downloading, Unpacking, Installing, Stopped, Restarting };

    // The local name of the package and the staging folder, whatever the service calls its package.
    static const QString PackageFileName;
    static const QString StagingFolderName;

    // Builds the window and, as its last act, starts the version request.
    explicit Widget(QWidget* parent = nullptr);
    ~Widget() override;

    Phase phase() const { return m_phase.load(); }

    void CheckVersion();
    void OnServerResult(int code, QJsonObject reply);
    void StartDownload(QString url, QString fileName);
    // A download progress report: the bar (and with it the percent label) shows the truncated percentage. Any thread.
    void OnProgress(double percent);
    void OnDownloadSuccess(QString fileName);
    void StartDecPack(QString fileName);
    void OnUnpackThreadStarted(decPack* worker, QString fileName);
    void OnDecPackSuccess(QString fileName);
    // Starts the program again through the startNew script and ends the updater; false (and the window stays) when
    // the script is missing or cannot be started.
    bool RunStartNew();

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    void buildWindow();
    void postStatus(const QString& text);
    void adopt(QThread* thread);
    // Moves from `from` to Stopped unless another step has taken over. A status is always posted before the phase
    // changes, so whoever sees the phase stopped finds the last status already on its way to the window.
    void stopIf(Phase from);

    varnix::DeploymentSettings m_settings;
    QString m_serverBase;
    QString m_programDir;
    QProgressBar* m_progressBar = nullptr;
    QLabel* m_statusLabel = nullptr;
    QLabel* m_percentLabel = nullptr;
    QMovie* m_movie = nullptr;
    std::atomic<Phase> m_phase {Phase::Requesting};
    std::shared_ptr<std::atomic<bool>> m_cancel;
    std::atomic<int> m_shownProgress {0}; // the last whole percent posted to the bar
    QPointer<QThread> m_thread; // the running step's thread; GUI thread only
};

} // namespace varnixup
