/*
 * Turns an endpoint and a JSON body into a running web request. Send looks up the endpoint's table
 * row, checks the row's precondition, serialises the body and picks the token; it then calls
 * Launch directly or, for a hashed request, from the continuation of a hash thread. Launch creates
 * the client, connects the pipeline's signals first and the sender's hooks second, and starts the
 * client's thread last, so no early signal is missed. The token, the flags, the base address and
 * the last hash are shared between threads and are read and written under one mutex.
 */
#include "RequestPipeline.h"

#include "ClientInteractiveThreadPool.h"
#include "RequestBody.h"
#include "RequestThread.h"
#include "SendMsgtoserver.h"
#include "core/platform/AppThread.h"
#include "core/platform/DeploymentSettings.h"
#include "core/platform/Logging.h"

#include <QDebug>
#include <QMetaObject>
#include <QThread>
#include <QUrl>

#include <atomic>
#include <memory>

namespace varnix {

namespace {

    using B = EndpointInfo::Body;
    using T = EndpointInfo::Token;
    using C = EndpointInfo::Check;

    // One row per Endpoint value; InfoOf relies on that, so a new enumerator needs a row here. The
    // table must keep static storage, because Send's continuation holds a reference to a row until
    // the hash arrives.
    const EndpointInfo kEndpoints[] = {
        {Endpoint::SecretLogAdd, "server/secretLog/add", PurposeRecord, B::Indented, T::Given, C::None, true},
        {Endpoint::Login, "server/user/login", PurposeLogin, B::Compact, T::None, C::Online, false},
        {Endpoint::GetUserList, "server/user/getUserList", PurposeUserSearch, B::Compact, T::Session, C::LoggedIn,
         true},
        {Endpoint::GetCurrentVersion, "server/version/getCurrentVersion", PurposeVersion, B::Compact, T::Session,
         C::Online, false},
        {Endpoint::SendVerificationCode, "server/user/sendVerificationCode", PurposeVerificationCode, B::Compact,
         T::Session, C::None, true},
        {Endpoint::SignOut, "server/user/signOut", PurposeSignOut, B::Compact, T::Session, C::None, true},
        {Endpoint::JudgmentDecrypt, "server/secretLog/judgmentDecrypt", PurposeCanDecompress, B::Compact, T::Session,
         C::Online, true},
        {Endpoint::Feedback, "server/feedback/add", PurposeFeedback, B::Compact, T::Session, C::LoggedIn, true},
        {Endpoint::SecretLogList, "server/secretLog/list", PurposeRecordList, B::Compact, T::Session, C::LoggedIn,
         true},
        {Endpoint::Logout, "server/user/logout", -1, B::Indented, T::Session, C::None, true},
        {Endpoint::NoticeList, "server/notice/list", -1, B::Indented, T::None, C::None, false},
        {Endpoint::GetLatelyUserList, "server/user/getLatelyUserList", -1, B::Indented, T::Session, C::LoggedIn, true},
        {Endpoint::AddMac, "server/user/addMac", -1, B::Indented, T::None, C::Online, false},
    };

    // Which pipeline signals a request's SendServerResult and SendServerMsg reach; null: not connected.
    struct Route
    {
        void (RequestPipeline::*result)(int, QJsonObject);
        void (RequestPipeline::*msg)(QJsonObject);
    };

    // The switch has no default, which lets the compiler warn when a new endpoint is not routed. A
    // null entry silences only the pipeline's signal; the sender's own hooks are connected
    // separately in Launch.
    Route RouteOf(Endpoint endpoint)
    {
        using P = RequestPipeline;
        switch (endpoint) {
        case Endpoint::SecretLogAdd:
            return {&P::SecretLogAddResult, nullptr};
        case Endpoint::GetUserList:
            return {nullptr, &P::UserListReply};
        case Endpoint::GetCurrentVersion:
            return {&P::VersionResult, &P::VersionReply};
        case Endpoint::SendVerificationCode:
            return {&P::VerificationCodeResult, nullptr};
        case Endpoint::SignOut:
            return {&P::SignOutResult, nullptr};
        case Endpoint::JudgmentDecrypt:
            return {&P::CanDecompressResult, nullptr};
        case Endpoint::Feedback:
            return {&P::FeedbackResult, nullptr};
        case Endpoint::SecretLogList:
            return {&P::RecordListResult, &P::RecordListReply};
        case Endpoint::Logout:
            return {&P::LogoutResult, nullptr};
        case Endpoint::NoticeList:
            return {nullptr, &P::NoticeReply};
        case Endpoint::GetLatelyUserList:
            return {&P::LatelyUserListResult, &P::LatelyUserListReply};
        case Endpoint::Login:
        // Login uses another client class, which Launch wires by itself. AddMac has no reply
        // signal here, so its outcome reaches the sender through hooks alone.
        case Endpoint::AddMac:
            break;
        }
        return {nullptr, nullptr};
    }

    // Raised on the thread that asks for a hash and lowered on the hash thread, hence atomic. It
    // is shared by all pipelines.
    std::atomic<int> g_hashThreads {0};

    // One callback in its unbound form: posted to the application's (GUI) thread, where the context lives and is
    // destroyed, and run there only while the context still exists.
    template <class... Args>
    std::function<void(Args...)> PostedWhileAlive(const QPointer<QObject>& context,
                                                  const std::function<void(Args...)>& callback)
    {
        // An empty callback must stay empty: Launch tests each hook before connecting it, and a
        // wrapper around nothing would pass that test and throw when called.
        if (!callback)
            return {};
        // The inner closure captures copies of the arguments, since a reply passed by reference
        // may be gone by the time the posted call runs.
        return [context, callback](Args... args) {
            PostWhileAlive(context, [callback, args...]() { callback(args...); });
        };
    }

} // namespace

RequestHooks RequestHooks::resolved() const
{
    if (!m_bound)
        return *this;
    // The result has no context of its own, so resolving it again returns it unchanged and nothing
    // is posted twice.
    RequestHooks plain;
    plain.result = PostedWhileAlive(m_context, result);
    plain.msg = PostedWhileAlive(m_context, msg);
    plain.token = PostedWhileAlive(m_context, token);
    plain.data = PostedWhileAlive(m_context, data);
    plain.end = PostedWhileAlive(m_context, end);
    plain.done = PostedWhileAlive(m_context, done);
    return plain;
}

// Linear search; the returned reference stays valid for the whole run.
const EndpointInfo& InfoOf(Endpoint endpoint)
{
    for (const EndpointInfo& info : kEndpoints) {
        if (info.endpoint == endpoint)
            return info;
    }
    // Reached only if an enumerator has no row, which is undefined behaviour in a release build.
    Q_UNREACHABLE();
    return kEndpoints[0];
}

// Both flags start false, so requests that need Online or LoggedIn are refused until the setters
// have been called.
RequestPipeline::RequestPipeline(QObject* parent)
    : QObject(parent)
    , m_hashFunction(DefaultHashFunction())
    , m_serverBase(DeploymentSettings::current().serviceBase)
{
}

RequestPipeline::~RequestPipeline() = default;

// Affects computations started afterwards; one already started keeps the function it copied.
void RequestPipeline::setHashFunction(HashFunction function)
{
    QMutexLocker lock(&m_mutex);
    m_hashFunction = function ? std::move(function) : DefaultHashFunction();
}

// Send reads the base when it is called, so a request still waiting for its hash keeps the old
// address.
void RequestPipeline::setServerBase(const QString& base)
{
    QMutexLocker lock(&m_mutex);
    m_serverBase = base;
}

QString RequestPipeline::serverBase() const
{
    QMutexLocker lock(&m_mutex);
    return m_serverBase;
}

// As with the base address, requests already accepted keep the token they were given.
void RequestPipeline::setToken(const QString& token)
{
    QMutexLocker lock(&m_mutex);
    m_token = token;
}

QString RequestPipeline::token() const
{
    QMutexLocker lock(&m_mutex);
    return m_token;
}

void RequestPipeline::setNetworkOnline(bool online)
{
    QMutexLocker lock(&m_mutex);
    m_networkOnline = online;
}

bool RequestPipeline::networkOnline() const
{
    QMutexLocker lock(&m_mutex);
    return m_networkOnline;
}

void RequestPipeline::setLoggedIn(bool loggedIn)
{
    QMutexLocker lock(&m_mutex);
    m_isLogin = loggedIn;
}

bool RequestPipeline::isLoggedIn() const
{
    QMutexLocker lock(&m_mutex);
    return m_isLogin;
}

// With several hashes under way this is whichever was stored last, not necessarily the one started
// last.
QString RequestPipeline::lastHash() const
{
    QMutexLocker lock(&m_mutex);
    return m_hash;
}

int RequestPipeline::RunningHashThreads()
{
    return g_hashThreads.load();
}

void RequestPipeline::ComputeHash(QByteArray data, int purpose)
{
    ComputeHashThen(data, purpose, nullptr);
}

void RequestPipeline::ComputeHashThen(const QByteArray& data, int purpose, Continuation then)
{
    // The function is copied under the lock and called without it, so a slow hash never blocks the
    // getters and setters.
    HashFunction function;
    {
        QMutexLocker lock(&m_mutex);
        function = m_hashFunction;
    }
    auto* thread = new QThread;
    thread->setObjectName(QStringLiteral("hash"));
    MoveToApplicationThread(thread);
    // Runs on the hash thread: compute, dispatch this value with this purpose, and let the thread end. Nothing
    // here waits for the thread it runs on.
    connect(
        thread, &QThread::started, thread,
        [this, thread, function, data, purpose, then]() {
            // The direct connection is what puts this work on the hash thread: the QThread object
            // belongs to the application's thread, and an automatic connection would queue the
            // computation there.
            const QString value = function ? function(data) : QString();
            // The test is for null, not for empty: an empty but non-null text counts as a value
            // and is dispatched.
            if (!value.isNull())
                OnHashValue(value, purpose, then);
            else if (then)
                then(QString()); // nothing is dispatched; the request that waited for the value ends unsent
            // The started handler runs before the thread enters its event loop; the request to
            // quit is remembered, so the loop ends at once.
            thread->quit();
        },
        Qt::DirectConnection);
    // Direct, so the count drops on the ending thread without waiting for the application's event
    // loop. The deletion below does need that loop.
    connect(
        thread, &QThread::finished, thread, []() { --g_hashThreads; }, Qt::DirectConnection);
    connect(thread, &QThread::finished, thread, &QObject::deleteLater);
    // Counted before the start, otherwise a fast thread could lower the counter first and make it
    // negative.
    ++g_hashThreads;
    thread->start(QThread::InheritPriority);
}

// The order is store, purpose signal, continuation. A directly connected receiver therefore runs
// before the request is launched and delays it for as long as it takes.
void RequestPipeline::OnHashValue(const QString& value, int purpose, const Continuation& then)
{
    {
        // Released before the signals: a direct receiver may call lastHash() or a sender, and
        // locking this non-recursive mutex again on the same thread would deadlock.
        QMutexLocker lock(&m_mutex);
        m_hash = value;
    }
    switch (purpose) {
    case PurposeRecord:
        emit CompressOrDeCompressMsg();
        break;
    case PurposeDeviceId:
        // Queued to the pipeline's thread with its own copy of the value, because m_hash may have
        // been overwritten by then.
        QMetaObject::invokeMethod(
            this, [this, value]() { emit DeviceIdReady(value); }, Qt::QueuedConnection);
        break;
    case PurposeLogin:
        qCDebug(lcNet) << "发送登录的哈希值";
        emit LoginHashComplete();
        break;
    case PurposeUserSearch:
        emit SelectUserMsg();
        break;
    case PurposeVersion:
        emit GetVersionHashComplete();
        break;
    case PurposeVerificationCode:
        emit RequestYanzhengmaHashComplete();
        break;
    case PurposeSignOut:
        emit ConfirDelete();
        break;
    case PurposeCanDecompress:
        emit iscanDecompress();
        break;
    case PurposeNewUserList:
        emit SelectNewUserList();
        break;
    case PurposeFeedback:
        emit GetUserSuggests();
        break;
    case PurposeRecordList:
        emit SelectNewestFiveMsg();
        break;
    // An unknown purpose emits nothing, but the value has been stored and the continuation still
    // runs.
    default:
        break;
    }
    // The starter of the request that asked for this computation, with this very value.
    if (then)
        then(value);
}

// Reads the stored flags only. LoggedIn does not imply Online: with logged in true and online
// false, GetUserList passes while Login is refused.
bool RequestPipeline::PreconditionHolds(const EndpointInfo& info) const
{
    switch (info.precondition) {
    case EndpointInfo::Check::None:
        return true;
    case EndpointInfo::Check::Online:
        return networkOnline();
    case EndpointInfo::Check::LoggedIn:
        return isLoggedIn();
    }
    return false;
}

// The precondition is checked once, here, and not again when the hash arrives. When it fails, no
// hook runs, not even done; the return value is the sender's only notice.
bool RequestPipeline::Send(Endpoint endpoint, const QJsonObject& body, const RequestHooks& boundHooks,
                           const QString& token, const QString& userName)
{
    const EndpointInfo& info = InfoOf(endpoint);
    if (!PreconditionHolds(info))
        return false;
    // Resolved before the hooks are copied into the continuation, so the hash and request threads
    // deal with plain functions only.
    const RequestHooks hooks = boundHooks.resolved();

    const QByteArray bytes = info.body == EndpointInfo::Body::Indented ? IndentedJson(body) : CompactJson(body);
    QString requestToken;
    switch (info.token) {
    case EndpointInfo::Token::None:
        break;
    case EndpointInfo::Token::Session:
        // Written with this-> because the parameter named token hides the getter. The value is
        // fixed now, even if the session changes before the hash is ready.
        requestToken = this->token();
        break;
    case EndpointInfo::Token::Given:
        requestToken = token;
        break;
    }
    // The rows' paths have no leading slash and none is added, so the separator has to come from
    // the base address.
    const QUrl url(serverBase() + QLatin1String(info.path), QUrl::TolerantMode);

    // No hash thread is involved here; the client starts at once, and unbound hooks may run before
    // Send returns.
    if (info.purpose < 0) {
        Launch(info, url, bytes, requestToken, QStringLiteral("0"), hooks);
        return true;
    }
    const bool isLogin = endpoint == Endpoint::Login;
    // The hash is taken over the output of StripBlanks, while Launch posts the bytes as
    // serialised. For SecretLogAdd, the only hashed row with an indented body, these are different
    // inputs.
    ComputeHashThen(StripBlanks(bytes), info.purpose,
                    [this, &info, url, bytes, requestToken, hooks, isLogin, userName](const QString& hash) {
                        // No hash (the engine is missing) or a login without user name: nothing is sent, and the
                        // request is over all the same.
                        if (hash.isNull() || (isLogin && userName.isEmpty())) {
                            // No client exists yet whose destruction could report the end, so done
                            // is called here. Unbound, it runs on the hash thread in this case.
                            if (hooks.done)
                                hooks.done();
                            return;
                        }
                        Launch(info, url, bytes, requestToken, hash, hooks);
                    });
    return true;
}

// Runs on the sender's thread for unhashed requests and on the hash thread for the others.
void RequestPipeline::Launch(const EndpointInfo& info, const QUrl& url, const QByteArray& body, const QString& token,
                             const QString& hash, const RequestHooks& hooks)
{
    // The pipeline lives on another thread than the client, so an automatic connection would queue
    // these signals to it; direct keeps them on the request thread and ahead of the hooks.
    const auto direct = Qt::DirectConnection;
    if (info.endpoint == Endpoint::Login) {
        auto* client = new ClientInteractiveThreadPool(url, body);
        connect(client, &ClientInteractiveThreadPool::SendServerResult, this, &RequestPipeline::LoginResult, direct);
        connect(client, &ClientInteractiveThreadPool::SendToken, this, &RequestPipeline::LoginToken, direct);
        connect(client, &ClientInteractiveThreadPool::SendServerData, this, &RequestPipeline::LoginData, direct);
        connect(client, &ClientInteractiveThreadPool::EndLogin, this, &RequestPipeline::LoginEnded, direct);
        // The lambda has no receiver object, so it runs on the emitting thread. The login signal
        // carries only a code, hence the empty object.
        if (hooks.result)
            connect(client, &ClientInteractiveThreadPool::SendServerResult,
                    [f = hooks.result](int code) { f(code, QJsonObject()); });
        if (hooks.token)
            connect(client, &ClientInteractiveThreadPool::SendToken, [f = hooks.token](const QString& t) { f(t); });
        if (hooks.data)
            connect(client, &ClientInteractiveThreadPool::SendServerData,
                    [f = hooks.data](const QJsonObject& d) { f(d); });
        if (hooks.end)
            connect(client, &ClientInteractiveThreadPool::EndLogin, hooks.end);
        // Tied to destruction because EndLogin does not come after a network failure, whereas the
        // client is destroyed either way. Being connected before the thread's quit, done runs
        // while the thread is still up.
        if (hooks.done)
            connect(client, &QObject::destroyed, hooks.done);
        StartLoginThread(client, hash);
        return;
    }

    auto* client = new SendMsgtoserver(url, body, token);
    const Route route = RouteOf(info.endpoint);
    if (route.result)
        connect(client, &SendMsgtoserver::SendServerResult, this, route.result, direct);
    if (route.msg)
        connect(client, &SendMsgtoserver::SendServerMsg, this, route.msg, direct);
    // Only passes the signal on; the stored token and login flag stay as they are until the
    // setters are called. For rows with false, such as NoticeList, a 501 reply raises no
    // LoginExpired.
    if (info.resetOnExpiry)
        connect(client, &SendMsgtoserver::RequestLogin, this, &RequestPipeline::LoginExpired, direct);
    if (hooks.result)
        connect(client, &SendMsgtoserver::SendServerResult,
                [f = hooks.result](int code, const QJsonObject& reply) { f(code, reply); });
    if (hooks.msg)
        connect(client, &SendMsgtoserver::SendServerMsg, [f = hooks.msg](const QJsonObject& reply) { f(reply); });
    if (hooks.end)
        connect(client, &SendMsgtoserver::EndSendMsgtoserver, hooks.end);
    if (hooks.done)
        connect(client, &QObject::destroyed, hooks.done);
    StartRequestThread(client, hash);
}

// The only endpoint whose row takes the token from the caller instead of the session.
bool RequestPipeline::SendSecretLogAdd(const QJsonObject& record, const QString& token, const RequestHooks& hooks)
{
    return Send(Endpoint::SecretLogAdd, record, hooks, token);
}

// Returns false only when offline. With an empty user name it returns true, the hash is still
// computed and LoginHashComplete may fire, but the attempt ends through done.
bool RequestPipeline::SendLogin(const QJsonObject& body, const QString& userName, const RequestHooks& hooks)
{
    return Send(Endpoint::Login, body, hooks, QString(), userName);
}

bool RequestPipeline::SendGetUserList(const QJsonObject& body, const RequestHooks& hooks)
{
    return Send(Endpoint::GetUserList, body, hooks);
}

bool RequestPipeline::SendGetCurrentVersion(const QJsonObject& body, const RequestHooks& hooks)
{
    return Send(Endpoint::GetCurrentVersion, body, hooks);
}

// Its row has no precondition, so this returns true even while offline or logged out.
bool RequestPipeline::SendVerificationCode(const QJsonObject& body, const RequestHooks& hooks)
{
    return Send(Endpoint::SendVerificationCode, body, hooks);
}

bool RequestPipeline::SendSignOut(const QJsonObject& body, const RequestHooks& hooks)
{
    return Send(Endpoint::SignOut, body, hooks);
}

// Requires the online flag but not a login.
bool RequestPipeline::SendJudgmentDecrypt(const QJsonObject& body, const RequestHooks& hooks)
{
    return Send(Endpoint::JudgmentDecrypt, body, hooks);
}

bool RequestPipeline::SendFeedback(const QJsonObject& body, const RequestHooks& hooks)
{
    return Send(Endpoint::Feedback, body, hooks);
}

bool RequestPipeline::SendSecretLogList(const QJsonObject& body, const RequestHooks& hooks)
{
    return Send(Endpoint::SecretLogList, body, hooks);
}

// Posts an empty JSON object without a hash, and is accepted even when the login flag is already
// cleared.
bool RequestPipeline::SendLogout(const RequestHooks& hooks)
{
    return Send(Endpoint::Logout, QJsonObject(), hooks);
}

// Needs no token, hash or login, so it can be sent before anyone has logged in.
bool RequestPipeline::SendNoticeList(const RequestHooks& hooks)
{
    return Send(Endpoint::NoticeList, QJsonObject(), hooks);
}

// Unhashed like the logout, but refused while logged out.
bool RequestPipeline::SendGetLatelyUserList(const RequestHooks& hooks)
{
    return Send(Endpoint::GetLatelyUserList, QJsonObject(), hooks);
}

bool RequestPipeline::SendAddMac(const QJsonObject& body, const RequestHooks& hooks)
{
    return Send(Endpoint::AddMac, body, hooks);
}

} // namespace varnix
