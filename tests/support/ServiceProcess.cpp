/*
 * Runs the service as a child process and drives it from a test. start() launches it on a port the
 * system picks and reads its merged output until the line naming that port appears, which
 * baseUrl() then uses. The admin helpers launch the same program as a second, short-lived process
 * on the same data folder and parse what it prints. They therefore need an earlier start(), which
 * makes the folder, but not a service that is still running. Stopping or killing drops the process
 * and keeps the folder.
 */
#include "ServiceProcess.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <unistd.h>

#ifndef VARNIX_SERVICE_PROGRAM
#define VARNIX_SERVICE_PROGRAM ""
#endif

ServiceProcess::ServiceProcess(const QStringList& extraArgs)
    : m_extra(extraArgs)
{
}

ServiceProcess::~ServiceProcess()
{
    // Runs before the members are destroyed, so the service has ended by the time its temporary
    // folder is removed.
    stop();
}

QString ServiceProcess::program()
{
    // Three places are tried in order: the environment, the path compiled in when that file
    // exists, then the program folder. Only the compiled path is checked for existence.
    QString env = qEnvironmentVariable("VARNIX_SERVICE_PROGRAM");
    if (!env.isEmpty())
        return env;
    QString built = QStringLiteral(VARNIX_SERVICE_PROGRAM);
    if (!built.isEmpty() && QFileInfo::exists(built))
        return built;
    return qEnvironmentVariable("VARNIX_PROGRAM_DIR") + QStringLiteral("/varnix-service");
}

QStringList ServiceProcess::commonArgs() const
{
    // Minimal password-hash cost keeps account set-up in tests fast; everything else is the production default.
    return QStringList {QStringLiteral("--data"), dataDir(), QStringLiteral("--pwhash-cost"), QStringLiteral("min")}
    + m_extra;
}

QString ServiceProcess::dataDir() const
{
    // Empty until the first start() has made the folder.
    return m_dir ? m_dir->path() + QStringLiteral("/data") : QString();
}

QString ServiceProcess::caFile() const
{
    return dataDir() + QStringLiteral("/tls/cert.pem");
}

QString ServiceProcess::baseUrl() const
{
    // The port is chosen anew on each start, so an address fetched before restart() may no longer
    // be right.
    return QStringLiteral("https://127.0.0.1:%1/varnix/").arg(m_port);
}

bool ServiceProcess::isRunning() const
{
    return m_proc && m_proc->state() != QProcess::NotRunning;
}

void ServiceProcess::drain()
{
    // Collects what has arrived without waiting. It must run before m_proc is reset, because
    // unread output goes with the process object.
    if (m_proc)
        m_output += QString::fromUtf8(m_proc->readAll());
}

bool ServiceProcess::start(int timeoutMs)
{
    if (isRunning())
        return true;
    if (!m_dir) {
        m_dir = std::make_unique<QTemporaryDir>(QDir::tempPath() + QStringLiteral("/varnix-service-test-XXXXXX"));
        if (!m_dir->isValid()) {
            m_output += QStringLiteral("cannot make a temporary folder\n");
            return false;
        }
    }
    m_proc = std::make_unique<QProcess>();
    m_proc->setProcessChannelMode(QProcess::MergedChannels);
    QStringList args = commonArgs();
    // Port 0 lets the system choose a free port, so services started side by side don't collide.
    args << QStringLiteral("--address") << QStringLiteral("127.0.0.1") << QStringLiteral("--port")
         << QStringLiteral("0");
    m_proc->start(program(), args);
    if (!m_proc->waitForStarted(timeoutMs)) {
        m_output += QStringLiteral("cannot start %1: %2\n").arg(program(), m_proc->errorString());
        return false;
    }
    // The path after the digits is part of the pattern, so a port number of which only some digits
    // have arrived can't match.
    static const QRegularExpression listening(QStringLiteral("listening on https://127\\.0\\.0\\.1:(\\d+)/varnix/"));
    QElapsedTimer timer;
    timer.start();
    // m_output keeps growing across restarts. Searching only from here on prevents a match on the
    // line an earlier run printed, with its old port.
    size_t seen = static_cast<size_t>(m_output.size());
    while (timer.elapsed() < timeoutMs) {
        // Waits in slices of 100 ms, so a service that exits early ends the loop long before the
        // timeout.
        if (!m_proc->waitForReadyRead(100) && m_proc->state() == QProcess::NotRunning)
            break;
        drain();
        QRegularExpressionMatch m = listening.match(m_output.mid(static_cast<int>(seen)));
        if (m.hasMatch()) {
            m_port = static_cast<quint16>(m.captured(1).toUInt());
            return true;
        }
    }
    drain();
    m_output += QStringLiteral("varnix-service did not start listening\n");
    stop();
    return false;
}

void ServiceProcess::stop()
{
    if (!m_proc)
        return;
    // A process that has already ended skips the signals, but its last output is still collected
    // below.
    if (m_proc->state() != QProcess::NotRunning) {
        m_proc->terminate();
        if (!m_proc->waitForFinished(30000)) {
            m_proc->kill();
            m_proc->waitForFinished(30000);
        }
    }
    drain();
    m_proc.reset();
}

void ServiceProcess::kill()
{
    if (!m_proc)
        return;
    m_proc->kill();
    m_proc->waitForFinished(30000);
    drain();
    m_proc.reset();
}

qint64 ServiceProcess::processId() const
{
    return isRunning() ? m_proc->processId() : 0;
}

double ServiceProcess::cpuSeconds() const
{
    QFile stat(QStringLiteral("/proc/%1/stat").arg(processId()));
    if (!isRunning() || !stat.open(QIODevice::ReadOnly))
        return -1;
    const QByteArray text = stat.readAll();
    // The fields after the command name, which may hold blanks: state is the third field, utime and stime the 14th
    // and 15th.
    const QList<QByteArray> fields = text.mid(text.lastIndexOf(')') + 2).split(' ');
    // Counting restarts at the state, the third field, so field n is at index n - 3: utime (14) is
    // at 11 and stime (15) at 12. Both are in clock ticks; 150 + 50 ticks at 100 per second give
    // 2.0.
    if (fields.size() < 13)
        return -1;
    return (fields[11].toDouble() + fields[12].toDouble()) / static_cast<double>(::sysconf(_SC_CLK_TCK));
}

bool ServiceProcess::restart()
{
    stop();
    return start();
}

bool ServiceProcess::admin(const QStringList& args, QString* out, QString* err) const
{
    if (!m_dir)
        return false;
    QProcess p;
    p.start(program(), commonArgs() + args);
    // Both outputs are handed over even when the command fails, so a test can show the reason.
    bool finished = p.waitForStarted(30000) && p.waitForFinished(60000);
    if (out)
        *out = QString::fromUtf8(p.readAllStandardOutput());
    if (err)
        *err = QString::fromUtf8(p.readAllStandardError());
    return finished && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
}

int ServiceProcess::addUser(const QString& name, const QString& password, const QString& nickName,
                            const QString& uniqueNumber, const QString& remark, const QStringList& groups) const
{
    QStringList args {QStringLiteral("user"),       QStringLiteral("add"),
                      QStringLiteral("--name"),     name,
                      QStringLiteral("--password"), password};
    if (!nickName.isEmpty())
        args << QStringLiteral("--nickname") << nickName;
    if (!uniqueNumber.isEmpty())
        args << QStringLiteral("--unique-number") << uniqueNumber;
    if (!remark.isEmpty())
        args << QStringLiteral("--remark") << remark;
    if (!groups.isEmpty())
        args << QStringLiteral("--groups") << groups.join(QLatin1Char(','));
    QString out;
    if (!admin(args, &out))
        return -1;
    // The id is read from the command's output: "userId=17" gives 17, and output without such a
    // text gives -1.
    QRegularExpressionMatch m = QRegularExpression(QStringLiteral("userId=(\\d+)")).match(out);
    return m.hasMatch() ? m.captured(1).toInt() : -1;
}

int ServiceProcess::addNotice(const QString& html) const
{
    QString out;
    if (!admin({QStringLiteral("notice"), QStringLiteral("add"), QStringLiteral("--content"), html}, &out))
        return -1;
    QRegularExpressionMatch m = QRegularExpression(QStringLiteral("noticeId=(\\d+)")).match(out);
    return m.hasMatch() ? m.captured(1).toInt() : -1;
}

bool ServiceProcess::publishVersion(const QString& number, const QString& packageFile) const
{
    return admin({QStringLiteral("version"), QStringLiteral("publish"), QStringLiteral("--number"), number,
                  QStringLiteral("--package"), packageFile});
}

QString ServiceProcess::latestCode(const QString& userName) const
{
    QString out;
    if (!admin({QStringLiteral("outbox"), QStringLiteral("--user"), userName, QStringLiteral("--limit"),
                QStringLiteral("1")},
               &out))
        return QString();
    // Takes the first line, which must have exactly three tab-separated columns; the code is the
    // third.
    QStringList cols = out.split(QLatin1Char('\n')).value(0).split(QLatin1Char('\t'));
    return cols.size() == 3 ? cols[2].trimmed() : QString();
}

QMap<QString, qint64> ServiceProcess::stats() const
{
    QMap<QString, qint64> result;
    QString out;
    if (!admin({QStringLiteral("stats")}, &out))
        return result;
    for (const QString& line : out.split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
        // A line such as "feedback=3" becomes feedback → 3. Lines without "=" or with nothing
        // before it are skipped.
        int eq = line.indexOf(QLatin1Char('='));
        if (eq > 0)
            result.insert(line.left(eq), line.mid(eq + 1).toLongLong());
    }
    return result;
}
