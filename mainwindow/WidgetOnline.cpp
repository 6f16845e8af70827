// The main window's part of the online and login state: the session (core/net/Session) made with the request
// pipeline, and the window's answers to it (the network icon, the logged-out frame, the device identifier shown).
#include "Widget.h"

#include "account/AccountFlows.h"
#include "account/LogoutFlow.h"
#include "core/net/Session.h"

void Widget::CreateSession()
{
    m_session = new varnix::Session(m_pipeline, this);
    m_session->setStore(
        [this](const QString& key) {
            QString value;
            ReadConfig(key, value);
            return value;
        },
        [this](const QString& key, const QString& value) { WriteConfig(key, value); });
    m_session->setLoggedIn(false);
    connect(m_session, &varnix::Session::onlineChanged, this, &Widget::ShowNetworkIcon);
    connect(m_session, &varnix::Session::offlineBegan, this, &Widget::ResetToLoggedOut);
    connect(m_session, &varnix::Session::deviceIdKnown, this, &Widget::ShowDeviceIdentifier);
}

void Widget::ResetToLoggedOut()
{
    // The one logged-out reset: login flag, login button, the logged-in rows of the settings menu, the language.
    if (m_account)
        m_account->logout()->ResetToLoggedOut();
    else
        m_session->setLoggedIn(false);
}
