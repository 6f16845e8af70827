// The main window's version and update handling: the version check at start, the version window's newest version,
// the update prompt with its seven quiet days, and the two ways an update starts, both refused while an archive
// operation runs.
#include "mainwindow/Widget.h"

#include "appearance/DownloadInServer.h"
#include "appearance/UpdateRules.h"
#include "appearance/UpdateSoftware.h"
#include "appearance/Version.h"

#include "account/AccountContext.h"
#include "core/engine/WorkerThread.h"
#include "core/net/RequestPipeline.h"
#include "core/platform/Clock.h"
#include "core/platform/HelperScripts.h"
#include "core/platform/MessageSink.h"
#include "dialogs/CompressUI.h"
#include "flows/PackRoad.h"

#include <QCheckBox>
#include <QDebug>
#include <QJsonValue>
#include <QLineEdit>
#include <QMetaObject>
#include <QPushButton>
#include <QThread>

void Widget::CreateUpdatePrompt()
{
    m_updateUi = OwnWindow(new UpdateSoftware);
}

void Widget::ConnectVersion()
{
    // The reply's data reaches the window's widgets on the GUI thread, after the handler that emitted it.
    connect(this, &Widget::SendVersion, this, &Widget::OnSendVersion, Qt::QueuedConnection);
    connect(m_updateUi->okButton(), &QPushButton::clicked, this, &Widget::OnUpdateNow);
    connect(m_updateUi->cancelButton(), &QPushButton::clicked, this, &Widget::OnUpdateLater);
    connect(m_versionUi->getPushButton(0), &QPushButton::clicked, this, &Widget::OnUpdateClicked);
}

void Widget::GetCurrentVersion()
{
    if (!m_networkOnline.load())
        return;
    QJsonObject body;
    QLineEdit* system = m_packRoad ? m_packRoad->dialog()->getLineedit(1) : nullptr;
    body.insert(QStringLiteral("clientType"), system ? system->text() : QString());
    // The replies are handled on the GUI thread, and only while this window exists.
    varnix::RequestHooks hooks(this);
    hooks.result = [this](int code, const QJsonObject& reply) { OnVersionResult(code, reply); };
    hooks.msg = [this](const QJsonObject& reply) { OnVersionReply(reply); };
    m_pipeline->SendGetCurrentVersion(body, hooks);
}

void Widget::OnVersionResult(int code, const QJsonObject&)
{
    qDebug() << (code == 200 ? "获取成功" : "获取失败");
}

void Widget::OnVersionReply(const QJsonObject& reply)
{
    if (reply.contains(QLatin1String("data")))
        emit SendVersion(reply.value(QLatin1String("data")).toObject());
}

void Widget::OnSendVersion(const QJsonObject& data)
{
    const std::optional<QString> version = UpdateRules::VersionNumberOf(data);
    if (!version)
        return;
    qDebug() << "version:" << *version;
    WriteConfig(QStringLiteral("Version"), *version);
    m_versionUi->getLineEdit(1)->setText(*version);
    // Any other text than the running version's, older ones included, leads to the prompt's decision.
    if (m_versionUi->getLineEdit(0)->text() != m_versionUi->getLineEdit(1)->text())
        QMetaObject::invokeMethod(this, &Widget::MaybeShowUpdatePrompt, Qt::QueuedConnection);
}

void Widget::MaybeShowUpdatePrompt()
{
    QString tipTime;
    if (m_isTip == QLatin1String("0"))
        ReadConfig(QStringLiteral("tipTime"), tipTime);
    if (!UpdateRules::PromptWanted(m_isTip, tipTime, varnix::Clock::instance().today()))
        return;
    CentreOn(this, m_updateUi);
    m_updateUi->show();
}

void Widget::OnUpdateLater()
{
    if (m_updateUi->quietBox()->isChecked()) {
        WriteConfig(QStringLiteral("isTip"), QStringLiteral("0"));
        WriteConfig(QStringLiteral("tipTime"), UpdateRules::QuietUntil(varnix::Clock::instance().today()));
    }
    m_updateUi->hide();
}

void Widget::OnUpdateNow()
{
    if (!UpdateMayStart())
        return;
    m_updateUi->hide();
    // On disk before the update starts: the program ends right after.
    WriteConfig(QStringLiteral("isTip"), QStringLiteral("1"));
    StartUpdateDownload();
}

void Widget::StartUpdateDownload()
{
    auto* worker = new DownloadInServer;
    QThread* thread = varnix::PrepareWorkerThread(worker, &DownloadInServer::endDownload, [this](DownloadInServer* w) {
        QMetaObject::invokeMethod(
            this, [this]() { hide(); }, Qt::QueuedConnection);
        w->Run();
    });
    // The end of the program belongs to the GUI thread: the script has been started, the program ends.
    connect(
        worker, &DownloadInServer::endDownload, this, [this]() { emit closeSoftware(); }, Qt::QueuedConnection);
    thread->start();
}

void Widget::OnUpdateClicked()
{
    if (!UpdateMayStart())
        return;
    if (!varnix::StartHelperScript(QStringLiteral("endWatch")))
        qDebug() << "Failed to start batch file";
    if (!varnix::StartHelperScript(QStringLiteral("update")))
        qDebug() << "Failed to start batch file";
    emit closeSoftware();
}

bool Widget::UpdateMayStart()
{
    if (ArchiveIdle())
        return true;
    varnix::ShowWarningBox(QStringLiteral("Warning"), QStringLiteral("请等待当前操作完成后再更新"));
    return false;
}
