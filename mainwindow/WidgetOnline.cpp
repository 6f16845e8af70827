// The main window's online state and login state, kept in step with the request pipeline, which refuses every
// online request while its own flags say offline or logged out.
#include "Widget.h"

#include "account/AccountFlows.h"
#include "account/LogoutFlow.h"
#include "core/net/RequestPipeline.h"
#include "core/platform/MessageSink.h"

#include <QDebug>

void Widget::SetToken(const QString& token)
{
    m_token = token;
    m_pipeline->setToken(token);
}

void Widget::SetLoggedIn(bool loggedIn)
{
    m_isLogin.store(loggedIn);
    m_pipeline->setLoggedIn(loggedIn);
}

void Widget::SetNetworkOnline(bool online)
{
    m_networkOnline.store(online);
    m_pipeline->setNetworkOnline(online);
}

void Widget::OnNetworkUpdate(bool online)
{
    SetNetworkOnline(online);
    if (online) {
        ShowNetworkIcon(true);
        m_offlineHandled = false;
        return;
    }
    if (!m_offlineHandled) {
        // Marked before the box: while the box waits, a further report must not open a second one.
        m_offlineHandled = true;
        varnix::ShowWarningBox(QStringLiteral("warning"), QStringLiteral("网络已经断开，请检查网络！"));
        ResetToLoggedOut();
        // The token in memory goes; the stored one stays for the next start.
        SetToken(QString());
    }
    ShowNetworkIcon(false);
}

void Widget::ResetToLoggedOut()
{
    // The one logged-out reset: login flag, login button, the logged-in rows of the settings menu, the language.
    if (m_account)
        m_account->logout()->ResetToLoggedOut();
    else
        SetLoggedIn(false);
}
