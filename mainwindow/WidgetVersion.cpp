// The main window's version and update road (appearance/UpdateRoad): made with the version window and handed to the
// appearance road, which holds it; handed the update prompt and the prompt's switch in their start-up steps, and
// wired to the windows' buttons.
#include "mainwindow/Widget.h"

#include "appearance/AppearanceRoad.h"
#include "appearance/UpdateRoad.h"
#include "appearance/UpdateSoftware.h"
#include "appearance/Version.h"

#include "core/net/RequestPipeline.h"
#include "core/net/Session.h"
#include "dialogs/CompressUI.h"
#include "flows/PackRoad.h"

#include <QLineEdit>
#include <QPushButton>

void Widget::CreateUpdateRoad(Version* versionWindow)
{
    UpdateRoad::Services services;
    services.online = [this]() { return m_session->isOnline(); };
    services.clientType = [this]() {
        QLineEdit* system = m_packRoad ? m_packRoad->dialog()->getLineedit(1) : nullptr;
        return system ? system->text() : QString();
    };
    varnix::RequestPipeline* pipeline = m_pipeline;
    services.askVersion = [pipeline](const QJsonObject& body, const varnix::RequestHooks& hooks) {
        return pipeline->SendGetCurrentVersion(body, hooks);
    };
    services.readConfig = [this](const QString& key) {
        QString value;
        ReadConfig(key, value);
        return value;
    };
    services.writeConfig = [this](const QString& key, const QString& value) { WriteConfig(key, value); };
    services.archiveIdle = [this]() { return ArchiveIdle(); };
    services.hideMainWindow = [this]() { hide(); };
    services.endProgram = [this]() { emit closeSoftware(); };
    m_appearance->SetUpdateRoad(new UpdateRoad(this, versionWindow, std::move(services)));
}

UpdateRoad* Widget::updateRoad() const
{
    return m_appearance->updateRoad();
}

void Widget::CreateUpdatePrompt()
{
    updateRoad()->SetPrompt(OwnWindow(new UpdateSoftware));
}

void Widget::ReadUpdateSwitch()
{
    updateRoad()->ReadSwitch();
}

void Widget::ConnectVersion()
{
    UpdateRoad* road = updateRoad();
    // The reply's data reaches the window's widgets on the GUI thread, after the handler that emitted it.
    connect(road, &UpdateRoad::SendVersion, road, &UpdateRoad::OnSendVersion, Qt::QueuedConnection);
    connect(road->prompt()->okButton(), &QPushButton::clicked, road, &UpdateRoad::OnUpdateNow);
    connect(road->prompt()->cancelButton(), &QPushButton::clicked, road, &UpdateRoad::OnUpdateLater);
    connect(road->versionWindow()->getPushButton(0), &QPushButton::clicked, road, &UpdateRoad::OnUpdateClicked);
}

void Widget::GetCurrentVersion()
{
    updateRoad()->GetCurrentVersion();
}
