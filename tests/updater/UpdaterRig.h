#pragma once

#include "CannedHttpServer.h"
#include "MessageRecorder.h"

#include "Widget.h"

#include "core/platform/AppPaths.h"
#include "core/platform/DeploymentSettings.h"
#include "core/platform/ProcessControl.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QLabel>
#include <QMutex>
#include <QStringList>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

namespace varnixup::test {

// Everything one run of the updater's window needs, installed for the rig's lifetime: a program folder (its path
// holds a blank), the canned server as the service, a message-box recorder, a process-control double, and the
// deployment settings pointing at them and at the given engine library.
class UpdaterRig
{
public:
    explicit UpdaterRig(const QString& engineLibrary, const QString& publicKey = QString())
        : m_paths(m_root.filePath(QStringLiteral("data")), m_root.filePath(QStringLiteral("program folder")))
        , m_saved(varnix::DeploymentSettings::current())
    {
        QDir().mkpath(m_paths.programDir());
        varnix::AppPaths::setInstance(&m_paths);
        varnix::ProcessControl::setInstance(&processes);
        server.start();
        varnix::DeploymentSettings settings;
        settings.serviceBase = server.serviceBase();
        settings.engineLibrary = engineLibrary;
        settings.updatePublicKey = publicKey;
        varnix::DeploymentSettings::setCurrent(settings);
    }

    ~UpdaterRig()
    {
        window.reset();
        varnix::DeploymentSettings::setCurrent(m_saved);
        varnix::ProcessControl::setInstance(nullptr);
        varnix::AppPaths::setInstance(nullptr);
    }

    QString programDir() const { return m_paths.programDir(); }
    QString programFile(const QString& name) const { return m_paths.programDir() + QLatin1Char('/') + name; }
    // The program folder's entries, hidden ones included.
    QStringList programEntries() const
    {
        return QDir(programDir()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System);
    }

    Widget* start()
    {
        window = std::make_unique<Widget>();
        return window.get();
    }
    QString status() const { return window->findChild<QLabel*>(QStringLiteral("statusLabel"))->text(); }
    // Waits until the sequence has stopped by itself.
    bool waitStopped(int timeoutMs = 30000)
    {
        QDeadlineTimer deadline(timeoutMs);
        while (window->phase() != Widget::Phase::Stopped) {
            if (deadline.hasExpired())
                return false;
            QTest::qWait(10);
        }
        QCoreApplication::processEvents(); // the last status, posted before the phase changed
        return true;
    }

    varnix::test::CannedHttpServer server;
    varnix::test::MessageRecorder boxes;
    varnix::RecordingProcessControl processes;
    std::unique_ptr<Widget> window;

private:
    QTemporaryDir m_root;
    varnix::FixedAppPaths m_paths;
    varnix::DeploymentSettings m_saved;
};

// Collects every debug line of the process while it lives, so a test can tell that a secret never reached the log.
class LogCapture
{
public:
    LogCapture() { s_self = this, m_previous = qInstallMessageHandler(&LogCapture::handle); }
    ~LogCapture()
    {
        qInstallMessageHandler(m_previous);
        s_self = nullptr;
    }
    QString text() const
    {
        QMutexLocker lock(&m_mutex);
        return m_lines.join(QLatin1Char('\n'));
    }

private:
    static void handle(QtMsgType type, const QMessageLogContext& context, const QString& message)
    {
        if (LogCapture* self = s_self) {
            QMutexLocker lock(&self->m_mutex);
            self->m_lines.append(message);
            if (self->m_previous)
                self->m_previous(type, context, message);
        }
    }
    static inline LogCapture* s_self = nullptr;
    QtMessageHandler m_previous = nullptr;
    mutable QMutex m_mutex;
    QStringList m_lines;
};

} // namespace varnixup::test
