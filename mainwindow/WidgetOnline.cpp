// The main window's online state and login state, kept in step with the request pipeline, which refuses every
// online request while its own flags say offline or logged out.
#include "Widget.h"

#include "core/net/RequestPipeline.h"
#include "core/platform/MessageSink.h"

#include "mainwindow/SettingSelect.h"
#include "mainwindow/TitleBar.h"

#include <QDebug>
#include <QIcon>
#include <QListWidget>
#include <QPushButton>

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
    SetLoggedIn(false);
    QPushButton* login = m_titleBar->getPushButton(0);
    login->setIcon(QIcon());
    login->setText(QStringLiteral("登录"));
    login->setToolTip(QString());
    // The logout and account-cancellation rows exist only while logged in.
    QListWidget* menu = m_settingSelect->getListWidget(0);
    if (menu->count() == 5) {
        delete menu->takeItem(3);
        delete menu->takeItem(3);
    }
    // [appearance] The current language's texts applied again (Chinese while the language dialog's "简体中文"
    //              is ticked).
}
