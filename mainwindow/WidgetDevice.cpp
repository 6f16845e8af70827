// The main window's file watcher start, device information and device identifier.
#include "Widget.h"

#include "core/net/RequestPipeline.h"
#include "core/platform/AppPaths.h"
#include "core/platform/DeviceFacts.h"
#include "core/platform/ProcessControl.h"

#include <QDateTime>
#include <QDebug>
#include <QDir>
#include <QJsonObject>

void Widget::StartWatchFile()
{
#ifdef Q_OS_WIN
    const QString name = QStringLiteral("watchFile/watchFile.exe");
#else
    const QString name = QStringLiteral("watchFile/watchFile");
#endif
    const QString program = varnix::AppPaths::instance().programFile(name);
    // The watcher keeps one instance per user itself; whether it starts is of no concern to the start-up.
    if (!varnix::ProcessControl::instance().startDetached(program, {}))
        qDebug() << "file watcher not started:" << program;
}

QString Widget::CurrentDateTimeString()
{
    return DateTimeText(QDateTime::currentDateTime());
}

QString Widget::GetMacAddress() const
{
    return varnix::DeviceFacts::instance().macAddress();
}

void Widget::CreateDeviceInformation()
{
    m_deviceInfo = DeviceInformation::Collect();
    // [dialogs] The packing and unpacking dialogs' device fields (keys 6, 1, 2, 3, 4) show m_deviceInfo; both user
    //           fields start as "user".
    // [account] The query window's device tree: "当前用户ID:" "user", "操作系统类型:", "当前MAC地址:",
    //           "软件启动时间:", "本机设备标识:" "未计算", "本机CPU编号:".

    // The identifier is computed from the fields as the packing dialog shows them; ApplyDeviceId receives it.
    m_pipeline->ComputeHash(m_deviceInfo.IdentifierInput(), varnix::PurposeDeviceId);
}

void Widget::ApplyDeviceId(const QString& value)
{
    QString identifier;
    ReadConfig(QStringLiteral("hashValue"), identifier);
    if (identifier.isEmpty()) {
        identifier = value;
        WriteConfig(QStringLiteral("hashValue"), identifier);
    }
    // [dialogs] The packing and unpacking dialogs' field 5. [account] The device tree's fifth row.
    AddMac(identifier);
    m_deviceId = identifier;
    m_deviceIdKnown.store(true, std::memory_order_release);
}

QString Widget::deviceId() const
{
    return m_deviceIdKnown.load(std::memory_order_acquire) ? m_deviceId : QString();
}

void Widget::AddMac(const QString& value)
{
    if (!m_networkOnline.load())
        return;
    QJsonObject body;
    body.insert(QStringLiteral("mac"), value);
    m_pipeline->SendAddMac(body);
}
