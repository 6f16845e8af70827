/*
 * Leads a version reply to the update prompt and from there to the start of an update.
 * OnVersionReply emits the reply's `data` as SendVersion, OnSendVersion stores the number and
 * queues MaybeShowUpdatePrompt, and that weighs the cached switch against the stored date. Both
 * ways to update pass through UpdateMayStart and finish in endProgram. SetPrompt and ReadSwitch
 * have to come before that decision: showing needs the prompt's window, and an unread switch
 * counts as wanting it.
 */
#include "appearance/UpdateRoad.h"

#include "appearance/DownloadInServer.h"
#include "appearance/UpdateRules.h"
#include "appearance/UpdateSoftware.h"
#include "appearance/Version.h"

#include "core/engine/WorkerThread.h"
#include "core/net/RequestPipeline.h"
#include "core/platform/Clock.h"
#include "core/platform/HelperScripts.h"
#include "core/platform/Logging.h"
#include "core/platform/MessageCatalogue.h"

#include <QCheckBox>
#include <QDebug>
#include <QJsonValue>
#include <QLineEdit>
#include <QMetaObject>
#include <QPushButton>
#include <QThread>
#include <QWidget>

#include <optional>

UpdateRoad::UpdateRoad(QWidget* mainWindow, Version* versionWindow, Services services, QObject* parent)
    : QObject(parent)
    , m_mainWindow(mainWindow)
    , m_versionWindow(versionWindow)
    , m_services(std::move(services))
{
    // Read through the member, because `services` has been moved from by now. The stored number
    // replaces the one Version put into the field and stands until a reply brings another.
    m_versionWindow->getLineEdit(Version::NewestVersionEdit)->setText(m_services.readConfig(QStringLiteral("Version")));
}

void UpdateRoad::ReadSwitch()
{
    m_isTip = m_services.readConfig(QStringLiteral("isTip"));
    qCDebug(lcAppearance) << "istip:" << m_isTip;
}

void UpdateRoad::GetCurrentVersion()
{
    if (!m_services.online())
        return;
    QJsonObject body;
    body.insert(QStringLiteral("clientType"), m_services.clientType());
    // The replies are handled on the GUI thread, and only while this road exists.
    varnix::RequestHooks hooks(this);
    hooks.result = [this](int code, const QJsonObject& reply) { OnVersionResult(code, reply); };
    hooks.msg = [this](const QJsonObject& reply) { OnVersionReply(reply); };
    m_services.askVersion(body, hooks);
}

void UpdateRoad::OnVersionResult(int code, const QJsonObject&)
{
    qCDebug(lcAppearance) << (code == 200 ? "获取成功" : "获取失败");
}

void UpdateRoad::OnVersionReply(const QJsonObject& reply)
{
    // A `data` that is not an object turns into an empty one, which OnSendVersion then drops for
    // want of a version number.
    if (reply.contains(QLatin1String("data")))
        emit SendVersion(reply.value(QLatin1String("data")).toObject());
}

void UpdateRoad::OnSendVersion(const QJsonObject& data)
{
    const std::optional<QString> version = UpdateRules::VersionNumberOf(data);
    if (!version)
        return;
    qCDebug(lcAppearance) << "version:" << *version;
    m_services.writeConfig(QStringLiteral("Version"), *version);
    // Set before the comparison, which reads both fields back: with V1.1.3 running, a reply of
    // V1.1.3 queues nothing, while V1.2.0 queues the decision.
    m_versionWindow->getLineEdit(Version::NewestVersionEdit)->setText(*version);
    // Any other text than the running version's, older ones included, leads to the prompt's decision.
    if (m_versionWindow->getLineEdit(Version::CurrentVersionEdit)->text()
        != m_versionWindow->getLineEdit(Version::NewestVersionEdit)->text())
        QMetaObject::invokeMethod(this, &UpdateRoad::MaybeShowUpdatePrompt, Qt::QueuedConnection);
}

void UpdateRoad::MaybeShowUpdatePrompt()
{
    QString tipTime;
    if (m_isTip == QLatin1String("0"))
        tipTime = m_services.readConfig(QStringLiteral("tipTime"));
    if (!UpdateRules::PromptWanted(m_isTip, tipTime, varnix::Clock::instance().today()))
        return;
    if (m_mainWindow) {
        // Centred on the main window, the halves truncated toward zero.
        const QRect over = m_mainWindow->geometry();
        // A main window 1000 wide at x 100 puts a prompt 400 wide at 100 + 600 / 2 = 400.
        m_prompt->move(over.x() + (over.width() - m_prompt->width()) / 2,
                       over.y() + (over.height() - m_prompt->height()) / 2);
    }
    m_prompt->show();
}

void UpdateRoad::OnUpdateLater()
{
    if (m_prompt->quietBox()->isChecked()) {
        m_services.writeConfig(QStringLiteral("isTip"), QStringLiteral("0"));
        // The date has to go with the "0" above: PromptWanted answers no for "0" with an empty
        // date, so the prompt would not come back after seven days.
        m_services.writeConfig(QStringLiteral("tipTime"), UpdateRules::QuietUntil(varnix::Clock::instance().today()));
    }
    m_prompt->hide();
}

void UpdateRoad::OnUpdateNow()
{
    if (!UpdateMayStart())
        return;
    m_prompt->hide();
    // On disk before the update starts: the program ends right after.
    m_services.writeConfig(QStringLiteral("isTip"), QStringLiteral("1"));
    StartUpdateDownload();
}

void UpdateRoad::StartUpdateDownload()
{
    auto* worker = new DownloadInServer;
    QThread* thread = varnix::PrepareWorkerThread(worker, &DownloadInServer::endDownload, [this](DownloadInServer* w) {
        // Posted before Run(), so the GUI thread can hide the window while the worker is busy;
        // widgets must not be touched from the worker's thread.
        QMetaObject::invokeMethod(
            this, [this]() { m_services.hideMainWindow(); }, Qt::QueuedConnection);
        w->Run();
    });
    // The end of the program belongs to the GUI thread: the script has been started, the program ends.
    connect(
        worker, &DownloadInServer::endDownload, this, [this]() { m_services.endProgram(); }, Qt::QueuedConnection);
    // Started last, so the connection above exists before the worker can emit endDownload.
    thread->start();
}

void UpdateRoad::OnUpdateClicked()
{
    if (!UpdateMayStart())
        return;
    if (!varnix::StartHelperScript(QStringLiteral("endWatch")))
        qCDebug(lcAppearance) << "Failed to start batch file";
    if (!varnix::StartHelperScript(QStringLiteral("update")))
        qCDebug(lcAppearance) << "Failed to start batch file";
    m_services.endProgram();
}

bool UpdateRoad::UpdateMayStart()
{
    // OnUpdateNow and OnUpdateClicked ask here before they change anything; the box is shown here,
    // so a refused caller just returns.
    if (m_services.archiveIdle())
        return true;
    varnix::ShowBox(varnix::Box::WaitBeforeUpdate);
    return false;
}
