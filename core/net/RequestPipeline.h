#pragma once

#include <QByteArray>
#include <QJsonObject>
#include <QMutex>
#include <QObject>
#include <QPointer>
#include <QString>

#include <functional>

namespace varnix {

// The number handed to ComputeHash with the data; it decides what the arrival of the hash starts.
enum HashPurpose : int {
    PurposeRecord = 0, // pack or unpack record ("server/secretLog/add")
    PurposeDeviceId = 1, // the device identifier, no request
    PurposeLogin = 2, // "server/user/login"
    PurposeUserSearch = 3, // "server/user/getUserList"
    PurposeVersion = 4, // "server/version/getCurrentVersion"
    PurposeVerificationCode = 5, // "server/user/sendVerificationCode"
    PurposeSignOut = 6, // "server/user/signOut"
    PurposeCanDecompress = 7, // "server/secretLog/judgmentDecrypt"
    PurposeNewUserList = 8, // nothing asks for it
    PurposeFeedback = 9, // "server/feedback/add"
    PurposeRecordList = 10, // "server/secretLog/list"
};

// The requests the program sends to the web service.
enum class Endpoint {
    SecretLogAdd,
    Login,
    GetUserList,
    GetCurrentVersion,
    SendVerificationCode,
    SignOut,
    JudgmentDecrypt,
    Feedback,
    SecretLogList,
    Logout,
    NoticeList,
    GetLatelyUserList,
    AddMac,
};

// How one request travels.
struct EndpointInfo
{
    enum class Body { Compact, Indented };
    enum class Token { None, Session, Given }; // none; the in-memory login token; the one the sender passes
    enum class Check { None, Online, LoggedIn }; // what must hold before anything is sent

    Endpoint endpoint;
    const char* path; // appended to the service base address
    int purpose; // HashPurpose, or -1 for a request sent without hash
    Body body;
    Token token;
    Check precondition;
    bool resetOnExpiry; // a 501 reply (RequestLogin) leads to the logged-out reset
};

const EndpointInfo& InfoOf(Endpoint endpoint);

// Per-request callbacks for senders that need the context of their own request.
//
// Unbound (the default), they run on the request thread, right after the pipeline's signal of the same result; like
// the signals' receivers they post every change of a window to the GUI thread.
// Bound to a context object (bindTo, or the constructor), they run on the GUI thread instead, in the order the
// request produced them, and only while the context exists: a window that is closed and deleted while its request
// is under way is never called back. The context must live on the GUI thread (a window, or an object of it).
//
// For the login, result carries an empty object and token/data are used; for the other requests token/data never
// run.
struct RequestHooks
{
    std::function<void(int, const QJsonObject&)> result;
    std::function<void(const QJsonObject&)> msg;
    std::function<void(const QString&)> token;
    std::function<void(const QJsonObject&)> data;
    std::function<void()> end; // the reply was read (not after a network failure)
    // The request is over, whatever the outcome; runs once for every send that returned true: after the reply
    // (or its failure), and also when nothing went out (no hash could be computed, a login without user name).
    std::function<void()> done;

    RequestHooks() = default;
    explicit RequestHooks(QObject* context) { bindTo(context); }

    // Binds the callbacks to `context` (GUI thread), as described above.
    void bindTo(QObject* context)
    {
        m_context = context;
        m_bound = context != nullptr;
    }
    bool isBound() const { return m_bound; }
    // The context while it exists; null when unbound or when the context is gone.
    QObject* context() const { return m_context.data(); }

    // The same callbacks in the unbound form: each bound one posts itself to the GUI thread and runs there only
    // while the context exists. The pipeline resolves the hooks once, when a request is sent.
    RequestHooks resolved() const;

private:
    QPointer<QObject> m_context;
    bool m_bound = false;
};

// The request pipeline of the main window: computes the request hash of a body on a hash thread of its own,
// dispatches the value by its purpose, and starts the request that waits for it with that very value (each request
// carries its own hash; several may be under way at once). One client and one thread per request; every thread ends.
//
// Lives on the GUI thread. The request senders and ComputeHash may be called from any thread. The result signals
// are emitted on the request's thread and the purpose signals on the hash thread: connect them directly and post
// window changes to the GUI thread. DeviceIdReady is emitted on the GUI thread.
// The pipeline must outlive the hashes and requests it started: the main window keeps it for the whole run.
class RequestPipeline : public QObject
{
    Q_OBJECT
public:
    // Computes the 32-digit request hash of the data; a null text when it cannot (the engine or its hash export is
    // missing). Called on a hash thread, possibly on several at once.
    using HashFunction = std::function<QString(const QByteArray& data)>;

    explicit RequestPipeline(QObject* parent = nullptr);
    ~RequestPipeline() override;

    // The engine's hash through the hash worker.
    static HashFunction DefaultHashFunction();
    // Replaces the hash computation (tests); a null function restores the default.
    void setHashFunction(HashFunction function);

    // State the senders read; safe from any thread. The base address starts as the deployment's service address.
    void setServerBase(const QString& base);
    QString serverBase() const;
    void setToken(const QString& token);
    QString token() const;
    void setNetworkOnline(bool online);
    bool networkOnline() const;
    void setLoggedIn(bool loggedIn);
    bool isLoggedIn() const;
    // The hash value received last (empty until one arrives). No request takes its hash from here.
    QString lastHash() const;

    // Computes the request hash of `data` on a new hash thread and dispatches the value by `purpose`: stores it as
    // the last hash, then emits the purpose's signal (purpose 1: DeviceIdReady on the GUI thread; any other number:
    // nothing). Without a value (engine missing) nothing is dispatched. The hash thread ends in both cases.
    void ComputeHash(QByteArray data, int purpose);

    // The requests. Each returns false when its precondition fails: nothing is sent and the sender reacts as its
    // flow says. True: the request is under way (a hashed one is sent when its own hash arrives).
    bool SendSecretLogAdd(const QJsonObject& record, const QString& token, const RequestHooks& hooks = {});
    // Sent only when `userName` (the user name of this attempt) is not empty.
    bool SendLogin(const QJsonObject& body, const QString& userName, const RequestHooks& hooks = {});
    bool SendGetUserList(const QJsonObject& body, const RequestHooks& hooks = {});
    bool SendGetCurrentVersion(const QJsonObject& body, const RequestHooks& hooks = {});
    bool SendVerificationCode(const QJsonObject& body, const RequestHooks& hooks = {});
    bool SendSignOut(const QJsonObject& body, const RequestHooks& hooks = {});
    bool SendJudgmentDecrypt(const QJsonObject& body, const RequestHooks& hooks = {});
    bool SendFeedback(const QJsonObject& body, const RequestHooks& hooks = {});
    bool SendSecretLogList(const QJsonObject& body, const RequestHooks& hooks = {});
    bool SendLogout(const RequestHooks& hooks = {});
    bool SendNoticeList(const RequestHooks& hooks = {});
    bool SendGetLatelyUserList(const RequestHooks& hooks = {});
    bool SendAddMac(const QJsonObject& body, const RequestHooks& hooks = {});

    // Generic form of the senders above: the body form, hash, token and precondition come from the endpoint's
    // table row. `token` is used only where the row says the sender gives it; `userName` only for the login.
    bool Send(Endpoint endpoint, const QJsonObject& body, const RequestHooks& hooks = {},
              const QString& token = QString(), const QString& userName = QString());

    // Hash threads started by any pipeline that have not finished yet.
    static int RunningHashThreads();

signals:
    // Purpose signals, emitted on the hash thread when a value of that purpose arrives.
    void CompressOrDeCompressMsg(); // 0
    void LoginHashComplete(); // 2
    void SelectUserMsg(); // 3
    void GetVersionHashComplete(); // 4
    void RequestYanzhengmaHashComplete(); // 5
    void ConfirDelete(); // 6
    void iscanDecompress(); // 7
    void SelectNewUserList(); // 8
    void GetUserSuggests(); // 9
    void SelectNewestFiveMsg(); // 10
    // Purpose 1: the device identifier, on the GUI thread.
    void DeviceIdReady(QString deviceId);

    // Results, emitted on the request's thread.
    void SecretLogAddResult(int code, QJsonObject reply);
    void LoginResult(int code);
    void LoginToken(QString token);
    void LoginData(QJsonObject data);
    void LoginEnded();
    void UserListReply(QJsonObject reply);
    void VersionResult(int code, QJsonObject reply);
    void VersionReply(QJsonObject reply);
    void VerificationCodeResult(int code, QJsonObject reply);
    void SignOutResult(int code, QJsonObject reply);
    void CanDecompressResult(int code, QJsonObject reply);
    void FeedbackResult(int code, QJsonObject reply);
    void RecordListResult(int code, QJsonObject reply);
    void RecordListReply(QJsonObject reply);
    void LogoutResult(int code, QJsonObject reply);
    void NoticeReply(QJsonObject reply);
    void LatelyUserListResult(int code, QJsonObject reply);
    void LatelyUserListReply(QJsonObject reply);
    // A 501 reply to a request whose row asks for the logged-out reset.
    void LoginExpired();

private:
    // Runs on the hash thread after the dispatch, with the value; with a null text when no value came.
    using Continuation = std::function<void(const QString& hash)>;

    void ComputeHashThen(const QByteArray& data, int purpose, Continuation then);
    void OnHashValue(const QString& value, int purpose, const Continuation& then);
    bool PreconditionHolds(const EndpointInfo& info) const;
    void Launch(const EndpointInfo& info, const QUrl& url, const QByteArray& body, const QString& token,
                const QString& hash, const RequestHooks& hooks);

    mutable QMutex m_mutex;
    HashFunction m_hashFunction;
    QString m_hash;
    QString m_token;
    QString m_serverBase;
    bool m_networkOnline = false;
    bool m_isLogin = false;
};

} // namespace varnix
