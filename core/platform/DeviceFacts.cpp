/*
 * Reads the computer's identifying facts from Qt and the processor, and offers them through a
 * replaceable instance. SystemDeviceFacts makes the platform calls and leaves choosing and
 * formatting to free functions that work on plain values, so those rules can be tried without real
 * hardware. The start time is not read afresh on a call: it is fixed once at load.
 */
#include "DeviceFacts.h"

#include "Seam.h"

#include <QNetworkInterface>
#include <QSysInfo>

#if defined(_MSC_VER)
#include <intrin.h>
#elif defined(__x86_64__) || defined(__i386__)
#include <cpuid.h>
#endif

namespace varnix {

using DeviceFactsSeam = SeamHolder<DeviceFacts, SystemDeviceFacts>;

DeviceFacts& DeviceFacts::instance()
{
    return DeviceFactsSeam::get();
}
void DeviceFacts::setInstance(DeviceFacts* replacement)
{
    DeviceFactsSeam::set(replacement);
}

QString ChooseMacAddress(const QList<InterfaceFacts>& interfaces)
{
    for (const InterfaceFacts& facts : interfaces) {
        // A loopback, an interface that is up but not running, and one that is both up and running
        // give the third one's address.
        if (facts.up && facts.running && !facts.loopback)
            return facts.hardwareAddress;
    }
    return QString();
}

QString MacDashForm(const QString& colonForm)
{
    QString dash = colonForm;
    return dash.replace(QLatin1Char(':'), QLatin1Char('-'));
}

QString FormatProcessorId(const std::array<uint32_t, 4>& r)
{
    // Each register is zero-padded to eight digits, so 0xD becomes "0000000D" and the length stays
    // 32.
    return QString::asprintf("%08X%08X%08X%08X", r[0], r[1], r[2], r[3]);
}

QString SystemDeviceFacts::osType() const
{
    return QSysInfo::productType();
}

QString SystemDeviceFacts::macAddress() const
{
    QList<InterfaceFacts> list;
    const auto all = QNetworkInterface::allInterfaces();
    for (const QNetworkInterface& iface : all) {
        InterfaceFacts facts;
        facts.up = iface.flags().testFlag(QNetworkInterface::IsUp);
        facts.running = iface.flags().testFlag(QNetworkInterface::IsRunning);
        facts.loopback = iface.flags().testFlag(QNetworkInterface::IsLoopBack);
        facts.hardwareAddress = iface.hardwareAddress();
        list.append(facts);
    }
    return ChooseMacAddress(list);
}

QString SystemDeviceFacts::processorId() const
{
    // On other processors these zeros stay and the result is 32 "0" digits.
    std::array<uint32_t, 4> regs {0, 0, 0, 0};
#if defined(_MSC_VER)
    int info[4] = {0, 0, 0, 0};
    __cpuidex(info, 0, 0);
    // The intrinsic fills signed ints in the order EAX, EBX, ECX, EDX; the casts keep the bits.
    regs = {uint32_t(info[0]), uint32_t(info[1]), uint32_t(info[2]), uint32_t(info[3])};
#elif defined(__x86_64__) || defined(__i386__)
    unsigned int eax = 0, ebx = 0, ecx = 0, edx = 0;
    __cpuid_count(0, 0, eax, ebx, ecx, edx);
    regs = {eax, ebx, ecx, edx};
#endif
    return FormatProcessorId(regs);
}

namespace {
    // Taken when the library is loaded, that is when the process starts.
    const QDateTime processStart = QDateTime::currentDateTime();
} // namespace

QDateTime SystemDeviceFacts::startTime() const
{
    return processStart;
}

} // namespace varnix
