/*
 * Drives the update sequence behind a small progress window. A start method on the GUI thread
 * creates a worker, connects its signals directly and starts its thread; the success handler then
 * runs on that worker's thread, advances m_phase and queues the next start method back to the GUI
 * thread. Installing has no worker of its own: it continues on the unpacking thread and leads
 * straight into the restart. The atomic m_phase ties this together, since the end signals use it
 * to tell success from failure and closeEvent uses it to decide whether the window may go.
 */
#include "Widget.h"

#include "FileOps.h"
#include "Installer.h"
#include "PackageDownload.h"
#include "PackageUnpack.h"
#include "UpdateManifest.h"
#include "VersionRequest.h"

#include "core/engine/WorkerThread.h"
#include "core/platform/AppPaths.h"
#include "core/platform/HelperScripts.h"
#include "core/platform/Logging.h"
#include "core/platform/ProcessControl.h"
#include "widgets/WindowStyle.h"

#include <QCloseEvent>
#include <QDebug>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QMovie>
#include <QProgressBar>
#include <QThread>
#include <QVBoxLayout>

// Resources of a static library are registered by name, outside any namespace.
static void initUpdaterResources()
{
    Q_INIT_RESOURCE(updater);
}

namespace varnixup {

const QString Widget::PackageFileName = QStringLiteral("silentPack.vnx");
const QString Widget::StagingFolderName = QStringLiteral("silentPack");

namespace {
    const char* const ProgressBarStyle
        = "QProgressBar {    border: 2px solid #bbb;    border-radius: 5px;    background-color: #eee;}"
          "QProgressBar::chunk {    background-color: #76c7c0;    width: 5px;    margin: 1px;    border-radius: 3px;}";
    constexpr int WindowWidth = 400;
    constexpr int WindowHeight = 300;
} // namespace

Widget::Widget(QWidget* parent)
    : QWidget(parent)
    , m_settings(varnix::DeploymentSettings::current())
    , m_serverBase(m_settings.serviceBase)
    , m_programDir(varnix::AppPaths::instance().programDir())
    , m_cancel(std::make_shared<std::atomic<bool>>(false))
{
    // The window comes first because the handlers of the request's sequence write to the label and
    // the bar created here.
    buildWindow();
    CheckVersion();
}

Widget::~Widget()
{
    // Set before the wait below, which would otherwise last until a running transfer ended by
    // itself.
    m_cancel->store(true);
    // Handlers called directly on the worker's thread use this object, so it must outlive them.
    // quit() takes effect once the running handler has returned to the event loop, and wait()
    // blocks until the thread has ended. The QPointer is null if the thread object is already
    // deleted.
    if (m_thread && m_thread->isRunning()) {
        m_thread->quit();
        m_thread->wait();
    }
}

void Widget::buildWindow()
{
    // Has to run before ":/bk.gif" is opened further down, or the resource would not be found.
    initUpdaterResources();
    setObjectName(QStringLiteral("Widget"));
    setWindowTitle(QStringLiteral("Varnix更新程序"));
    // Fixed pixels: the updater applies no screen scale.
    resize(WindowWidth, WindowHeight);

    auto* animation = new QLabel(this);
    animation->setObjectName(QStringLiteral("animationLabel"));
    // The animation is placed by geometry, outside the layout, so the status and the bar can lie
    // over it.
    animation->setGeometry(0, 0, WindowWidth, WindowHeight);
    m_movie = new QMovie(QStringLiteral(":/bk.gif"), QByteArray(), animation);
    m_movie->setScaledSize(QSize(WindowWidth, WindowHeight));
    // Keeps the decoded frames, so later rounds of the loop need not decode them again.
    m_movie->setCacheMode(QMovie::CacheAll);
    animation->setMovie(m_movie);
    m_movie->start();
    animation->lower();

    const QFont font = WindowStyle::Font(12);
    // This label, like the bar and the containers below, starts without a parent; adding it to a
    // layout gives it one, and the window then owns and deletes it.
    m_statusLabel = new QLabel(StatusText::Downloading);
    m_statusLabel->setObjectName(QStringLiteral("statusLabel"));
    m_statusLabel->setFont(font);
    // A folder's path can appear in the status, and characters such as "<" or "&" in it must not
    // be read as markup.
    m_statusLabel->setTextFormat(Qt::PlainText);
    // The whole width of the window, centred, and a second line where a status with a folder's path needs one.
    m_statusLabel->setWordWrap(true);
    m_statusLabel->setAlignment(Qt::AlignCenter);

    m_progressBar = new QProgressBar;
    m_progressBar->setObjectName(QStringLiteral("progressBar"));
    m_progressBar->setRange(0, 100);
    m_progressBar->setValue(0);
    // The empty format hides the bar's built-in text; the percentage has its own label beside the
    // bar.
    m_progressBar->setFormat(QString());
    m_progressBar->setFixedWidth(WindowWidth - 40);
    m_progressBar->setStyleSheet(QString::fromUtf8(ProgressBarStyle));

    m_percentLabel = new QLabel(QStringLiteral("0%"));
    m_percentLabel->setObjectName(QStringLiteral("percentLabel"));
    m_percentLabel->setFont(font);
    // valueChanged fires only on a real change, so the label gets its first "0%" from its
    // constructor and not from here.
    connect(m_progressBar, &QProgressBar::valueChanged, m_percentLabel,
            [this](int value) { m_percentLabel->setText(QString::number(value) + QLatin1Char('%')); });

    auto* barRow = new QWidget;
    auto* barLayout = new QHBoxLayout(barRow);
    barLayout->setContentsMargins(0, 0, 0, 0);
    // The bar leaves 40 pixels of the window's width; "100%" needs nearly all of them.
    barLayout->setSpacing(0);
    barLayout->addWidget(m_progressBar);
    barLayout->addWidget(m_percentLabel);

    auto* block = new QWidget;
    block->setFixedWidth(WindowWidth);
    auto* blockLayout = new QVBoxLayout(block);
    blockLayout->setContentsMargins(0, 0, 0, 0);
    blockLayout->addWidget(m_statusLabel);
    blockLayout->addWidget(barRow, 0, Qt::AlignHCenter);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 5);
    layout->addWidget(block, 0, Qt::AlignBottom);
}

void Widget::postStatus(const QString& text)
{
    // Handlers call this from worker threads, where widgets must not be touched. The queued call
    // runs on the window's thread and carries its own copy of the text.
    QMetaObject::invokeMethod(
        this, [this, text]() { m_statusLabel->setText(text); }, Qt::QueuedConnection);
}

void Widget::OnProgress(double percent)
{
    // Truncated, not rounded: 41.2 posts 41, 41.9 gives 41 again and is dropped, 42.0 posts 42.
    // Since m_shownProgress starts at 0, reports below 1 post nothing, and the bar already stands
    // at 0.
    const int value = int(percent);
    // A large package reports progress thousands of times; the window only needs each new whole percent.
    if (m_shownProgress.exchange(value) == value)
        return;
    QMetaObject::invokeMethod(
        this, [this, value]() { m_progressBar->setValue(value); }, Qt::QueuedConnection);
}

void Widget::adopt(QThread* thread)
{
    m_thread = thread;
    thread->start();
}

void Widget::stopIf(Phase from)
{
    // The exchange happens only if the phase still equals `from`. For example, stopIf(Requesting)
    // does nothing once OnServerResult has stored Downloading. On failure the current phase is
    // written into `from`, which is just this call's copy.
    m_phase.compare_exchange_strong(from, Phase::Stopped);
}

void Widget::CheckVersion()
{
    // The path is appended without a separator, so this relies on the base ending in "/".
    // PackageAddress removes that slash again for its own joining.
    const QUrl url(m_serverBase + QStringLiteral("server/version/getCurrentVersion"), QUrl::TolerantMode);
    auto* worker = new downLaod(url, VersionRequestBody());
    QThread* thread = varnix::PrepareWorkerThread(worker, &downLaod::endThread, [](downLaod* w) { w->PostRequest(); });
    // Direct, so OnServerResult has completed on the worker's thread by the time endThread is
    // emitted. If it were queued, the stopIf below would still find Requesting and stop a sequence
    // that was succeeding.
    connect(worker, &downLaod::SendServerResult, this, &Widget::OnServerResult, Qt::DirectConnection);
    connect(
        worker, &downLaod::endThread, this, [this]() { stopIf(Phase::Requesting); }, Qt::DirectConnection);
    adopt(thread);
}

void Widget::OnServerResult(int code, QJsonObject reply)
{
    qCDebug(lcUpdater) << "code:" << code;
    qCDebug(lcUpdater) << "obj:" << reply;
    // The reply's code is not judged: a package address is all the updater needs.
    QString why;
    const QUrl address = PackageAddress(m_serverBase, reply, &why);
    if (address.isEmpty()) {
        qWarning() << "no download:" << why;
        return; // endThread stops the sequence at its first status
    }
    qCDebug(lcUpdater) << "File name:" << PackageFileName;
    // Must be stored here and not only in StartDownload: endThread follows at once, before the
    // queued call has run, and its stopIf must no longer see Requesting.
    m_phase.store(Phase::Downloading);
    const QString url = address.toString(QUrl::FullyEncoded);
    // Queued because adopt() sets m_thread, which belongs to the GUI thread.
    QMetaObject::invokeMethod(
        this, [this, url]() { StartDownload(url, PackageFileName); }, Qt::QueuedConnection);
}

void Widget::StartDownload(QString url, QString fileName)
{
    m_phase.store(Phase::Downloading);
    // The worker shares the cancel flag, so closeEvent and the destructor can reach a running
    // transfer without a call into its thread.
    auto* worker = new startDownLaod(m_cancel);
    QThread* thread
        = varnix::PrepareWorkerThread(worker, &startDownLaod::endStartDownload, [url, fileName](startDownLaod* w) {
              qCDebug(lcUpdater) << "url:" << url;
              qCDebug(lcUpdater) << "fileName:" << fileName;
              w->Download(url, fileName);
          });
    connect(worker, &startDownLaod::sendProgress, this, &Widget::OnProgress, Qt::DirectConnection);
    connect(
        worker, &startDownLaod::DownloadSuccess, this, [this, fileName]() { OnDownloadSuccess(fileName); },
        Qt::DirectConnection);
    // After a success the phase is already Unpacking and this changes nothing; if it is still
    // Downloading, the transfer has failed or was cancelled and the sequence stops.
    connect(
        worker, &startDownLaod::endStartDownload, this, [this]() { stopIf(Phase::Downloading); }, Qt::DirectConnection);
    adopt(thread);
}

void Widget::OnDownloadSuccess(QString fileName)
{
    // Set before the queued StartDecPack runs, so the window already refuses to close in the gap
    // between the two steps.
    m_phase.store(Phase::Unpacking);
    postStatus(StatusText::Downloaded);
    QMetaObject::invokeMethod(
        this, [this, fileName]() { StartDecPack(fileName); }, Qt::QueuedConnection);
}

void Widget::StartDecPack(QString fileName)
{
    m_phase.store(Phase::Unpacking);
    auto* worker = new decPack;
    // The end signal needs no stopIf here, because the failure and success handlers below move the
    // phase on themselves.
    QThread* thread = varnix::PrepareWorkerThread(worker, &decPack::endDecPack,
                                                  [this, fileName](decPack* w) { OnUnpackThreadStarted(w, fileName); });
    connect(
        worker, &decPack::decPackFailed, this,
        [this]() {
            postStatus(StatusText::UnpackFailed);
            m_phase.store(Phase::Stopped);
        },
        Qt::DirectConnection);
    // Direct, so verifying and installing run on the unpacking thread and leave the window
    // responsive.
    connect(
        worker, &decPack::decPackSuccess, this, [this, fileName]() { OnDecPackSuccess(fileName); },
        Qt::DirectConnection);
    adopt(thread);
}

void Widget::OnUnpackThreadStarted(decPack* worker, QString fileName)
{
    postStatus(StatusText::Unpacking);
    const QString staging = m_programDir + QLatin1Char('/') + StagingFolderName;
    // Whatever an earlier run left there is no part of this package.
    if (EntryExists(staging) && !FileOps::instance().removeTree(staging))
        qWarning() << "an old staging folder could not be removed:" << staging;
    // Goes ahead even if the old folder could not be removed: leftovers that the manifest does not
    // list make VerifyStagedPackage refuse the package later, unless they are hidden entries,
    // which it ignores.
    worker->UnpackPackage(m_programDir + QLatin1Char('/') + fileName, staging, m_settings.defaultArchivePassword, {0});
}

void Widget::OnDecPackSuccess(QString fileName)
{
    m_phase.store(Phase::Installing);
    postStatus(StatusText::Installing);
    const QString package = m_programDir + QLatin1Char('/') + fileName;
    // The archive is not needed any more, since the steps below work from the staging folder. A
    // failed deletion is only logged and does not stop the update.
    if (QFile::exists(package) && !QFile::remove(package))
        qWarning() << "cannot delete the package" << package;
    const QString staging = m_programDir + QLatin1Char('/') + StagingFolderName;
    auto dropStaging = [&staging]() {
        if (FileOps::instance().removeTree(staging))
            qCDebug(lcUpdater) << "删除文件夹：" << staging;
    };

    QElapsedTimer clock;
    clock.start();
    UpdateManifest manifest;
    QString why;
    // Nothing is copied into the program folder before this check passes. The installer then works
    // from the manifest that was verified, not from whatever the folder contains.
    if (!VerifyStagedPackage(staging, m_settings.updatePublicKey, &manifest, &why)) {
        qWarning() << "update package refused:" << why;
        dropStaging();
        postStatus(StatusText::PackageRefused);
        m_phase.store(Phase::Stopped);
        return;
    }
    qCDebug(lcUpdater) << "package verified: version" << manifest.version << manifest.files.size() << "files in"
                       << clock.elapsed() << "ms";

    Installer installer(staging, m_programDir);
    switch (installer.install(manifest)) {
    case Installer::Result::Installed:
        break;
    // The old files are back in place, so the staged copy has no further use and goes before the
    // sequence stops.
    case Installer::Result::RolledBack:
        dropStaging();
        postStatus(StatusText::InstallRestored);
        m_phase.store(Phase::Stopped);
        return;
    case Installer::Result::RollbackIncomplete:
        // The staging folder may hold new files that were moved back; the backup holds the old ones.
        postStatus(StatusText::InstallNotRestored + installer.backupDir());
        m_phase.store(Phase::Stopped);
        return;
    }
    dropStaging();
    qCDebug(lcUpdater) << "安装完成：" << clock.elapsed() << "ms";
    postStatus(StatusText::Installed);
    // The phase is still Installing here, so the window cannot be closed until RunStartNew has set
    // Restarting or, on failure, Stopped.
    RunStartNew();
}

bool Widget::RunStartNew()
{
    const varnix::ScriptLaunch launch = varnix::HelperScriptLaunch(m_programDir, QStringLiteral("startNew"));
    // Checked separately because launch.program is what gets started and the script is a file of
    // its own; a missing script gets its own log line this way.
    if (!QFileInfo::exists(launch.scriptFile)) {
        qWarning() << "文件不存在：" << launch.scriptFile;
        postStatus(StatusText::StartFailed);
        m_phase.store(Phase::Stopped);
        return false;
    }
    if (!varnix::ProcessControl::instance().startDetached(launch.program, launch.arguments)) {
        qWarning() << "启动失败：" << launch.program << launch.arguments;
        postStatus(StatusText::StartFailed);
        m_phase.store(Phase::Stopped);
        return false;
    }
    qCDebug(lcUpdater) << "启动成功！";
    // Stored before the exit call so that a close request arriving in between is still refused.
    m_phase.store(Phase::Restarting);
    varnix::ProcessControl::instance().exitProcess(0);
    return true;
}

void Widget::closeEvent(QCloseEvent* event)
{
    // Stopped allows closing, so after a failure the user can read the last status and then
    // dismiss the window.
    switch (m_phase.load()) {
    case Phase::Unpacking:
    case Phase::Installing:
    case Phase::Restarting:
        // Half-unpacked or half-installed files must not be left behind.
        event->ignore();
        return;
    case Phase::Downloading:
        // Only raises the flag; the destructor does the waiting for the thread once the window is
        // destroyed.
        m_cancel->store(true); // the transfer aborts and its partial file goes
        break;
    case Phase::Requesting:
    case Phase::Stopped:
        break;
    }
    event->accept();
}

} // namespace varnixup
