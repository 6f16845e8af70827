// The main window's side of the allowed users and devices: the packing dialog's four list buttons, the user picker
// with its recent users and search, and the two look-ups at the service that feed them.
#include "mainwindow/Widget.h"

#include "core/net/RequestPipeline.h"
#include "dialogs/AllowedUsers.h"
#include "dialogs/CompressUI.h"
#include "dialogs/SelectUsers.h"
#include "fileviews/DropDownList.h"

#include <QDebug>
#include <QJsonObject>
#include <QLineEdit>
#include <QTabWidget>

void Widget::OnCompressUsersButton()
{
    // The gate is the text of the login button. GetLatelyUserList makes its own test of m_isLogin,
    // and its early return does not keep the picker from being shown below.
    if (LoginButtonLoggedOut()) {
        AskForLogin(QStringLiteral("请先登录账号!"));
        return;
    }
    GetLatelyUserList();
    compressUi->getTabWidget(0)->setCurrentIndex(1);
    // Centres the picker over the main window. With the window at x 100 and 800 wide and a picker
    // 300 wide, x becomes 100 + 250 = 350.
    m_selectUsers->move(x() + (width() - m_selectUsers->width()) / 2, y() + (height() - m_selectUsers->height()) / 2);
    m_selectUsers->show();
}

void Widget::OnCompressUsersTab()
{
    m_allowedUsers->OnCompressUsersTab();
}

void Widget::OnRemoveCompressUser()
{
    m_allowedUsers->OnRemoveCompressUser();
}

void Widget::OnAddMacRow()
{
    m_allowedUsers->OnAddMacRow();
}

void Widget::OnClearDevicesButton()
{
    m_allowedUsers->OnClearDevicesButton();
}

void Widget::OnSelectUsersTextChanged(const QString& text)
{
    m_allowedUsers->OnSelectUsersTextChanged(text);
}

void Widget::OnSelectUsersSearch()
{
    // The place is worked out again for each search, since the main window may have moved after
    // the picker was opened.
    m_selectUsers->move(x() + (width() - m_selectUsers->width()) / 2, y() + (height() - m_selectUsers->height()) / 2);
    m_allowedUsers->OnSelectUsersSearch();
}

void Widget::OnSelectUserDoubleClicked(QTreeWidgetItem* item)
{
    m_allowedUsers->OnSelectUserDoubleClicked(item);
}

void Widget::OnUserSuggestionDoubleClicked(QListWidgetItem* row)
{
    m_allowedUsers->AddSelectedUsers(row);
}

void Widget::OnSelectUsersClosed()
{
    m_allowedUsers->OnSelectUsersClosed();
}

void Widget::OnSelectUsersClicked()
{
    m_allowedUsers->OnSelectUsersClicked();
}

// Reached through the search callback that ConnectPackRoad gives to AllowedUsers; the answer goes
// back to the same object through the msg hook.
void Widget::GetUserList(const QString& searchValue)
{
    if (!m_isLogin) {
        AskForLogin(QStringLiteral("请先登录账号"));
        return;
    }
    // The number is captured by the hook and handed back with the reply, so FillUserSuggestions
    // can tell which search an answer belongs to.
    const int request = m_allowedUsers->BeginSearch();
    // One page of at most ten users is asked for, and no later page is requested here.
    const QJsonObject body {
        {QStringLiteral("searchValue"), searchValue}, {QStringLiteral("pageNum"), 1}, {QStringLiteral("pageSize"), 10}};
    varnix::RequestHooks hooks(this);
    hooks.msg = [this, request](const QJsonObject& reply) { m_allowedUsers->FillUserSuggestions(reply, request); };
    m_pipeline->SendGetUserList(body, hooks);
}

void Widget::GetLatelyUserList()
{
    if (!m_isLogin) {
        AskForLogin(QStringLiteral("请先登录账号"));
        return;
    }
    // As in GetUserList, the number ties the reply to this request. The two hooks share the work:
    // result looks at the code, msg fills the tree.
    const int request = m_allowedUsers->BeginRecentUsers();
    varnix::RequestHooks hooks(this);
    hooks.result = [this](int code, const QJsonObject&) { OnLatelyUserListResult(code); };
    hooks.msg = [this, request](const QJsonObject& reply) { m_allowedUsers->FillUserTree(reply, request); };
    m_pipeline->SendGetLatelyUserList(hooks);
}

void Widget::OnLatelyUserListResult(int code)
{
    // Success needs no work here because the msg hook fills the rows. On 501 the stored token is
    // emptied, the login state dropped and the picker hidden; other codes change nothing here.
    if (code == 200) {
        qDebug() << "查询加密解密用户列表成功";
    } else if (code == 501) {
        ForgetExpiredLogin();
        m_selectUsers->hide();
    }
}
