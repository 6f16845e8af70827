// The main window's part of the online and login state: the session (core/net/Session) made with the request
// pipeline, and the window's answers to it (the network icon, the logged-out frame, the device identifier shown).
#include "mainwindow/WidgetSetup.h"

#include "account/AccountFlows.h"
#include "account/LogoutFlow.h"
#include "core/net/Session.h"

void Widget::Setup::CreateSession(Widget* w)
{
    w->m_session = new varnix::Session(w->m_pipeline, w);
    w->m_session->setStore(StoreReader(w), StoreWriter(w));
    w->m_session->setLoggedIn(false);
    QObject::connect(w->m_session, &varnix::Session::onlineChanged, w, &Widget::ShowNetworkIcon);
    QObject::connect(w->m_session, &varnix::Session::offlineBegan, w, &Widget::ResetToLoggedOut);
    QObject::connect(w->m_session, &varnix::Session::deviceIdKnown, w,
                     [w](const QString& identifier) { ShowDeviceIdentifier(w, identifier); });
}

void Widget::ResetToLoggedOut()
{
    // The one logged-out reset: login flag, login button, the logged-in rows of the settings menu, the language.
    if (m_account)
        m_account->logout()->ResetToLoggedOut();
    else
        m_session->setLoggedIn(false);
}
