/*
 * Turns the signals of the network clients into short text entries, so that a test can compare
 * what happened, and in which order, with a plain list of strings. The Record overloads connect a
 * client to a log, which is locked because entries may come from several threads.
 */
#pragma once

#include "core/net/ClientInteractiveThreadPool.h"
#include "core/net/RequestPipeline.h"
#include "core/net/SendMsgtoserver.h"

#include <QCryptographicHash>
#include <QJsonDocument>
#include <QMutex>
#include <QObject>
#include <QStringList>

namespace varnix::test {

// A thread-safe list of what happened, filled from request and hash threads, read by the test's thread.
class EventLog
{
public:
    void add(const QString& event)
    {
        QMutexLocker lock(&m_mutex);
        m_events.append(event);
    }
    // Returns a copy taken under the lock, so the caller can walk through it while other threads
    // go on adding.
    QStringList events() const
    {
        QMutexLocker lock(&m_mutex);
        return m_events;
    }
    void clear()
    {
        QMutexLocker lock(&m_mutex);
        m_events.clear();
    }

private:
    // Mutable because the const reader has to lock it too.
    mutable QMutex m_mutex;
    QStringList m_events;
};

inline QString compact(const QJsonObject& object)
{
    return QString::fromUtf8(QJsonDocument(object).toJson(QJsonDocument::Compact));
}

// Records the client's signals in the order they were emitted, on the client's thread.
inline void Record(SendMsgtoserver* client, EventLog* log)
{
    // A direct connection adds the entry before the emit returns, so the log keeps the order of
    // emission. The log is held by bare pointer and must outlive the client.
    const auto direct = Qt::DirectConnection;
    QObject::connect(
        client, &SendMsgtoserver::SendServerResult, client,
        [log](int code, const QJsonObject&) { log->add(QStringLiteral("result %1").arg(code)); }, direct);
    QObject::connect(
        client, &SendMsgtoserver::SendServerMsg, client, [log](const QJsonObject&) { log->add(QStringLiteral("msg")); },
        direct);
    QObject::connect(
        client, &SendMsgtoserver::RequestLogin, client, [log]() { log->add(QStringLiteral("login")); }, direct);
    QObject::connect(
        client, &SendMsgtoserver::EndSendMsgtoserver, client, [log]() { log->add(QStringLiteral("end")); }, direct);
}

// Unlike the other overload, this one also logs the values of tokens and data, for example "token
// tk".
inline void Record(ClientInteractiveThreadPool* client, EventLog* log)
{
    const auto direct = Qt::DirectConnection;
    QObject::connect(
        client, &ClientInteractiveThreadPool::SendServerResult, client,
        [log](int code) { log->add(QStringLiteral("result %1").arg(code)); }, direct);
    QObject::connect(
        client, &ClientInteractiveThreadPool::SendToken, client,
        [log](const QString& token) { log->add(QStringLiteral("token ") + token); }, direct);
    QObject::connect(
        client, &ClientInteractiveThreadPool::SendServerData, client,
        [log](const QJsonObject& data) { log->add(QStringLiteral("data ") + compact(data)); }, direct);
    QObject::connect(
        client, &ClientInteractiveThreadPool::EndLogin, client, [log]() { log->add(QStringLiteral("end")); }, direct);
}

// A deterministic stand-in for the engine's request hash: 32 lower-case hex digits of MD5.
inline QString Md5Hex(const QByteArray& data)
{
    return QString::fromLatin1(QCryptographicHash::hash(data, QCryptographicHash::Md5).toHex());
}

} // namespace varnix::test
