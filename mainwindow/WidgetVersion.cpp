// The main window's version and update road (appearance/UpdateRoad): made with the version window and handed to the
// appearance road, which holds it; handed the update prompt and the prompt's switch in their start-up steps, and
// wired to the windows' buttons.
#include "mainwindow/WidgetSetup.h"

#include "appearance/AppearanceRoad.h"
#include "appearance/UpdateRoad.h"
#include "appearance/UpdateSoftware.h"
#include "appearance/Version.h"

#include "core/net/RequestPipeline.h"
#include "core/net/Session.h"
#include "dialogs/CompressUI.h"
#include "flows/ArchiveProgress.h"
#include "flows/PackRoad.h"

#include <QLineEdit>
#include <QPushButton>

void Widget::Setup::CreateUpdateRoad(Widget* w, Version* versionWindow)
{
    UpdateRoad::Services services;
    services.online = [w]() { return w->m_session->isOnline(); };
    services.clientType = [w]() {
        QLineEdit* system = w->m_packRoad ? w->m_packRoad->dialog()->getLineedit(CompressUI::SystemEdit) : nullptr;
        return system ? system->text() : QString();
    };
    varnix::RequestPipeline* pipeline = w->m_pipeline;
    services.askVersion = [pipeline](const QJsonObject& body, const varnix::RequestHooks& hooks) {
        return pipeline->SendGetCurrentVersion(body, hooks);
    };
    services.readConfig = StoreReader(w);
    services.writeConfig = StoreWriter(w);
    ArchiveProgress* progress = w->m_progress;
    services.archiveIdle = [progress]() { return progress->ArchiveIdle(); };
    services.hideMainWindow = [w]() { w->hide(); };
    services.endProgram = [w]() { emit w->closeSoftware(); };
    w->m_appearance->SetUpdateRoad(new UpdateRoad(w, versionWindow, std::move(services)));
}

UpdateRoad* Widget::updateRoad() const
{
    return m_appearance->updateRoad();
}

void Widget::Setup::CreateUpdatePrompt(Widget* w)
{
    w->updateRoad()->SetPrompt(w->OwnWindow(new UpdateSoftware));
}

void Widget::Setup::ReadUpdateSwitch(Widget* w)
{
    w->updateRoad()->ReadSwitch();
}

void Widget::Setup::ConnectVersion(Widget* w)
{
    UpdateRoad* road = w->updateRoad();
    // The reply's data reaches the window's widgets on the GUI thread, after the handler that emitted it.
    QObject::connect(road, &UpdateRoad::SendVersion, road, &UpdateRoad::OnSendVersion, Qt::QueuedConnection);
    QObject::connect(road->prompt()->okButton(), &QPushButton::clicked, road, &UpdateRoad::OnUpdateNow);
    QObject::connect(road->prompt()->cancelButton(), &QPushButton::clicked, road, &UpdateRoad::OnUpdateLater);
    QObject::connect(road->versionWindow()->getPushButton(Version::UpdateButton), &QPushButton::clicked, road,
                     &UpdateRoad::OnUpdateClicked);
}

void Widget::Setup::GetCurrentVersion(Widget* w)
{
    w->updateRoad()->GetCurrentVersion();
}
