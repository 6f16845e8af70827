#pragma once

#include <QList>
#include <QPoint>
#include <QRect>
#include <QSize>
#include <QString>

#include <functional>

class CanceAccount;
class HelpUI;
class LoginBtnAction;
class QLineEdit;
class QListWidget;
class QObject;
class QPushButton;
class QueryUi;
class QuitLoginUI;
class QWidget;
class Verification;

namespace varnix {
class RequestPipeline;
}

// What the account flows use of the main window: its request pipeline, its configuration store, the account
// windows it made and the parts of its frame that show the login state. The main window fills it once, before it
// makes the flows, and keeps every window for the run. A null window or hook is skipped where it would be used.
struct AccountContext
{
    varnix::RequestPipeline* pipeline = nullptr; // token, login flag, online flag and the requests

    QWidget* mainWindow = nullptr; // the windows are centred on it
    QPushButton* loginButton = nullptr; // title bar button 0: "登录" or the nickname
    QWidget* settingsMenu = nullptr; // the settings popup
    QListWidget* settingsList = nullptr; // the settings menu's list
    // The user-id fields (line edit 6 of the packing and the unpacking dialog) that exist.
    std::function<QList<QLineEdit*>()> userIdFields;

    LoginBtnAction* loginUi = nullptr;
    QuitLoginUI* quitLoginUi = nullptr;
    CanceAccount* cancelAccountUi = nullptr;
    Verification* verificationUi = nullptr;
    QueryUi* queryUi = nullptr;
    HelpUI* helpUi = nullptr;

    // The configuration store; callable from any thread. ReadConfig deciphers the token, WriteConfig enciphers it.
    std::function<QString(const QString& key)> readConfig;
    std::function<void(const QString& key, const QString& value)> writeConfig;
    // The key under which the remembered login values are enciphered (this installation's own key).
    std::function<QString()> storeKey;

    // GUI thread: applies the current interface language to every text again.
    std::function<void()> reapplyLanguage;
    // GUI thread: sets the texts of the settings menu's rows for the current language.
    std::function<void()> setSettingsMenuTexts;
    // True while the interface is Chinese.
    std::function<bool()> chinese;
    // GUI thread: hides the settings menu and the quick-location list when they are shown.
    std::function<void()> hidePopups;
    // GUI thread: told after every change of the login flag or the in-memory token (the pipeline already holds
    // the new value), for the main window's own copies.
    std::function<void(bool loggedIn)> loginChanged;
    std::function<void(const QString& token)> tokenChanged;
};

// Where a window goes to stand centred on the main window: integer halves, truncated toward zero.
QPoint CentredPosition(const QRect& mainGeometry, const QSize& windowSize);
// Moves the window there.
void CentreOn(const QWidget* mainWindow, QWidget* window);

// Runs `work` on the thread of `context` (the GUI thread for the flows), after what was posted before it; not at
// all when the context is destroyed first.
void PostTo(QObject* context, std::function<void()> work);

// The login state as the account flows change it (GUI thread): the pipeline's flag and token, which the requests
// read, and the main window's copies.
void SetLoggedIn(const AccountContext& context, bool loggedIn);
void SetToken(const AccountContext& context, const QString& token);
bool IsLoggedIn(const AccountContext& context);

// The frame of the logged-in state (GUI thread).
// Appends "退出登录" and "注销账号" to the settings menu and applies the current language again.
void AddAccountMenuItems(const AccountContext& context);
// Removes row 3 twice (the two account rows); a menu of three rows stays as it is.
void RemoveAccountMenuItems(const AccountContext& context);
// The user id on the packing and unpacking dialogs and in the query window's device list.
void SetUserIdDisplays(const AccountContext& context, const QString& userId);
// The title bar's login button back to `text`, without icon or tool tip.
void ResetLoginButton(const AccountContext& context, const QString& text);
// True while the title bar's login button reads "登录" or "Login", the sign that nobody is logged in.
bool LoginButtonSaysLoggedOut(const AccountContext& context);
void ApplyLanguage(const AccountContext& context);
bool InterfaceIsChinese(const AccountContext& context);
void HidePopups(const AccountContext& context);
