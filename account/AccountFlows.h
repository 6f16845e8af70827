#pragma once

#include "AccountContext.h"

#include <QObject>

class CancelAccountFlow;
class FeedbackFlow;
class LoginFlow;
class LogoutFlow;
class NoticeFlow;
class RecordQueryFlow;
class SettingsMenuHandler;

// Every account flow of the main window, made together and wired to the account windows of the context: the
// login panel, the logout and cancellation confirmations, the verification dialog, the feedback window and the
// query window's tabs; the logged-out reset after an expired login; the account rows of the settings menu.
// The main window connects its own bars (title bar, tool bar, settings menu) to the flows' handlers.
// Lives on the GUI thread, owned by the main window for the whole run.
class AccountFlows : public QObject
{
    Q_OBJECT
public:
    AccountFlows(const AccountContext& context, QObject* parent = nullptr);

    LoginFlow* login() const { return m_login; }
    LogoutFlow* logout() const { return m_logout; }
    CancelAccountFlow* cancelAccount() const { return m_cancelAccount; }
    RecordQueryFlow* recordQuery() const { return m_recordQuery; }
    FeedbackFlow* feedback() const { return m_feedback; }
    NoticeFlow* notices() const { return m_notices; }
    SettingsMenuHandler* settingsMenu() const { return m_settingsMenu; }

    // For a flow that needs a logged-in user and finds none (after its own warning): the login panel where it last
    // stood, filled from the remembered values.
    void ShowLoginPanel();
    // Fills the login panel from the remembered values without showing it.
    void PrefillLoginPanel();
    // The packing dialog asks for a login: the login panel, filled from the remembered values.
    void OnNeedLogin();

private:
    void ConnectWindows(const AccountContext& context);

    LoginFlow* m_login = nullptr;
    LogoutFlow* m_logout = nullptr;
    CancelAccountFlow* m_cancelAccount = nullptr;
    RecordQueryFlow* m_recordQuery = nullptr;
    FeedbackFlow* m_feedback = nullptr;
    NoticeFlow* m_notices = nullptr;
    SettingsMenuHandler* m_settingsMenu = nullptr;
};
