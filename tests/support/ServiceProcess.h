// Starts varnix-service for a test: a free loopback port, a fresh temporary data folder, the certificate the
// service makes on its first start, and admin helpers that run the service's command line on that folder.
#pragma once

#include <QMap>
#include <QString>
#include <QStringList>

#include <memory>

class QProcess;
class QTemporaryDir;

class ServiceProcess
{
public:
    // extraArgs go to the service and to its admin commands (for example {"--token-ttl", "2"}).
    explicit ServiceProcess(const QStringList& extraArgs = {});
    ~ServiceProcess();
    ServiceProcess(const ServiceProcess&) = delete;
    ServiceProcess& operator=(const ServiceProcess&) = delete;

    // Starts the service and waits until it listens. The data folder is made on the first start and kept across
    // stop() and start(), so a restart sees the same data. False (with output() telling why) on failure.
    bool start(int timeoutMs = 60000);
    // Asks the service to stop (SIGTERM) and waits for it; kills it after a while.
    void stop();
    bool restart();
    // Ends the service at once with SIGKILL, as a crash would; the data folder stays for the next start().
    void kill();
    bool isRunning() const;
    qint64 processId() const; // of the running service, 0 when none
    // The CPU time the running service has used so far (its own threads, not its helper's), in seconds; -1 when none.
    double cpuSeconds() const;

    QString baseUrl() const; // "https://127.0.0.1:<port>/varnix/"
    QString host() const { return QStringLiteral("127.0.0.1"); }
    quint16 port() const { return m_port; }
    QString caFile() const; // the service's self-signed certificate, to be trusted as a CA file
    QString dataDir() const;
    QString output() const { return m_output; } // what the service printed so far

    // Runs "varnix-service --data <dir> <args...>"; true when it exits with 0.
    bool admin(const QStringList& args, QString* out = nullptr, QString* err = nullptr) const;
    // Adds an account; returns its userId, or -1.
    int addUser(const QString& name, const QString& password, const QString& nickName = QString(),
                const QString& uniqueNumber = QString(), const QString& remark = QString(),
                const QStringList& groups = {}) const;
    int addNotice(const QString& html) const; // the noticeId, or -1
    bool publishVersion(const QString& number, const QString& packageFile) const;
    // The newest verification code sent to the user (the service's outbox), empty when none.
    QString latestCode(const QString& userName) const;
    // Row counts of the service's tables ("pack_records", "unpack_records", "feedback", ...).
    QMap<QString, qint64> stats() const;

    // The varnix-service executable used (env VARNIX_SERVICE_PROGRAM wins).
    static QString program();

private:
    QStringList commonArgs() const;
    void drain();

    QStringList m_extra;
    std::unique_ptr<QTemporaryDir> m_dir;
    std::unique_ptr<QProcess> m_proc;
    quint16 m_port = 0;
    QString m_output;
};
