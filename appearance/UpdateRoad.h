#pragma once

#include <QJsonObject>
#include <QObject>
#include <QString>

#include <functional>

class UpdateSoftware;
class Version;
class QWidget;

namespace varnix {
struct RequestHooks;
} // namespace varnix

// The version window's newest version, the version check at start, the update prompt with its seven quiet days and
// the two ways an update starts (both refused while an archive operation runs). It owns the two windows' pointers
// and the prompt's switch as the store held it at the start; the windows themselves belong to the main window.
// GUI thread, except the version request's replies (OnVersionResult, OnVersionReply), which run on the request's
// thread and hand the reply's data to the GUI thread through SendVersion.
class UpdateRoad : public QObject
{
    Q_OBJECT

public:
    struct Services
    {
        // Whether the network is up now (any thread).
        std::function<bool()> online;
        // The system name the version request carries (the packing dialog's system field).
        std::function<QString()> clientType;
        // Sends the version request; its hooks get the replies.
        std::function<bool(const QJsonObject& body, const varnix::RequestHooks& hooks)> askVersion;
        // The configuration store.
        std::function<QString(const QString& key)> readConfig;
        std::function<void(const QString& key, const QString& value)> writeConfig;
        // True when no archive operation runs.
        std::function<bool()> archiveIdle;
        // Hides the main window while the update starts; ends the program once it has started.
        std::function<void()> hideMainWindow;
        std::function<void()> endProgram;
    };

    // `mainWindow` is what the prompt is centred on; `versionWindow` shows the newest version the store holds.
    UpdateRoad(QWidget* mainWindow, Version* versionWindow, Services services, QObject* parent = nullptr);

    // The update prompt, made in a later start-up step than the version window.
    void SetPrompt(UpdateSoftware* prompt) { m_prompt = prompt; }
    // Reads the prompt's switch ("isTip") from the store; what is written later applies from the next start.
    void ReadSwitch();

    Version* versionWindow() const { return m_versionWindow; }
    UpdateSoftware* prompt() const { return m_prompt; }
    // "isTip" as the store held it at the start.
    const QString& promptSwitch() const { return m_isTip; }

    // Asks the web service for the current version (only while online); the request carries its own hash.
    void GetCurrentVersion();
    // The version request's replies, on the request's thread: the result's debug line; the reply's `data` handed
    // to the GUI thread through SendVersion.
    void OnVersionResult(int code, const QJsonObject& reply);
    void OnVersionReply(const QJsonObject& reply);
    // GUI thread: stores and shows the service's version and, when it differs from the running one, queues the
    // update prompt's decision.
    void OnSendVersion(const QJsonObject& data);
    // Shows the update prompt unless it was declined for seven days that have not passed yet.
    void MaybeShowUpdatePrompt();
    // The prompt's "确定": the update starts, the program ends. "取消": hidden, with the box ticked quiet for seven
    // days.
    void OnUpdateNow();
    void OnUpdateLater();
    // The version window's "版本更新": the watcher is ended, the updater started, the program ends.
    void OnUpdateClicked();

signals:
    // The version reply's `data`, emitted on the request's thread; OnSendVersion receives it on the GUI thread.
    void SendVersion(QJsonObject data);

private:
    // Starts the update script on a thread of its own; its end ends the program.
    void StartUpdateDownload();
    // True when no archive operation runs; otherwise shows "请等待当前操作完成后再更新" and returns false.
    bool UpdateMayStart();

    QWidget* m_mainWindow = nullptr;
    Version* m_versionWindow = nullptr;
    UpdateSoftware* m_prompt = nullptr;
    Services m_services;
    QString m_isTip;
};
