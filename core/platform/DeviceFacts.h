#pragma once

#include <QDateTime>
#include <QString>

#include <array>
#include <cstdint>

namespace varnix {

// Facts that identify this computer and this run towards the web service. Any thread; nothing is cached.
class DeviceFacts
{
public:
    virtual ~DeviceFacts() = default;
    // The operating system's type word ("windows", "linux", ...).
    virtual QString osType() const = 0;
    // Hardware address of the first interface that is up, running and not loopback, colon form
    // ("00:1A:2B:3C:4D:5E"); "" when none qualifies or it has no address.
    virtual QString macAddress() const = 0;
    // Processor identification leaf 0 as 32 upper-case hex digits (EAX, EBX, ECX, EDX).
    virtual QString processorId() const = 0;
    // When this process started.
    virtual QDateTime startTime() const = 0;

    static DeviceFacts& instance();
    static void setInstance(DeviceFacts* replacement);
};

// One network interface as the platform lists it.
struct InterfaceFacts
{
    bool up = false;
    bool running = false;
    bool loopback = false;
    QString hardwareAddress;
};

// The first interface that is up, running and not loopback gives the address; later ones are never looked at.
QString ChooseMacAddress(const QList<InterfaceFacts>& interfaces);
// "00:1A" -> "00-1A".
QString MacDashForm(const QString& colonForm);
// The four registers formatted as "%08X%08X%08X%08X".
QString FormatProcessorId(const std::array<uint32_t, 4>& eaxEbxEcxEdx);

class SystemDeviceFacts : public DeviceFacts
{
public:
    QString osType() const override;
    QString macAddress() const override;
    QString processorId() const override;
    QDateTime startTime() const override;
};

class FixedDeviceFacts : public DeviceFacts
{
public:
    QString os = QStringLiteral("linux");
    QString mac = QStringLiteral("00:1A:2B:3C:4D:5E");
    QString cpu = QStringLiteral("0000000D756E65476C65746E49656E69");
    QDateTime start = QDateTime(QDate(2026, 1, 1), QTime(8, 0));
    QString osType() const override { return os; }
    QString macAddress() const override { return mac; }
    QString processorId() const override { return cpu; }
    QDateTime startTime() const override { return start; }
};

} // namespace varnix
