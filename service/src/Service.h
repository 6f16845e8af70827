// The HTTP endpoints of the service: request checks (size, hash, JSON, token), the endpoint logic, replies.
#pragma once

#include "Config.h"
#include "Http.h"
#include "LoginGuard.h"
#include "PasswordChecker.h"
#include "Store.h"

#include <nlohmann/json.hpp>

#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>

namespace vnxsvc {

// The reply envelope: always HTTP 200 with {"code", "msg", "data"}.
struct Reply
{
    int code = 200;
    std::string msg;
    nlohmann::json data; // null when there is nothing to say
    int holdMs = 0; // the reply is sent this long after it is ready (see HttpResponse::delay)
};

enum class HashRule { None, Required, WhenPresent };
enum class LoginRule { None, Required, Optional };

struct Auth
{
    enum State { Absent, Stale, Valid } state = Absent;
    int64_t userId = 0;
    std::string digest; // of the presented token
};

// The endpoints under /varnix/: checks every request (size, hash, strict JSON, token), runs the endpoint and forms
// the reply. Thread-safe: handle() is called from many worker threads at once; the service outlives the server.
class Service
{
public:
    Service(Store& store, const Config& cfg);

    // Answers one complete request: the API under /varnix/server/, update packages and notice pictures.
    HttpResponse handle(const HttpRequest& req);

    // Whether the request carries a valid login token (Authorization: Bearer).
    bool loggedIn(const HttpRequest& req);

    // The reply envelope with an HTTP status, for requests the transport refuses before they reach an endpoint.
    static HttpResponse envelope(int status, int code, const std::string& msg);

    // Seconds since the epoch; tests of the service itself do not need to move the clock.
    static int64_t now();

private:
    using Handler = std::function<Reply(const nlohmann::json& body, const Auth& auth, const HttpRequest& req)>;
    struct Route
    {
        HashRule hash;
        LoginRule login;
        Handler handler;
    };
    void route(const std::string& path, HashRule hash, LoginRule login, Handler h);
    Reply dispatch(const HttpRequest& req, const Route& route);
    Auth authenticate(const HttpRequest& req);
    HttpResponse serveFile(const std::string& name, const std::string& folder);

    Reply login(const nlohmann::json& b, const std::string& peer);
    Reply logout(const Auth& a);
    Reply sendVerificationCode(const nlohmann::json& b, const Auth& a);
    Reply signOut(const nlohmann::json& b, const Auth& a);
    Reply getUserList(const nlohmann::json& b, const Auth& a);
    Reply getLatelyUserList(const Auth& a);
    Reply addMac(const nlohmann::json& b);
    Reply addSecretLog(const nlohmann::json& b, const Auth& a);
    Reply judgmentDecrypt(const nlohmann::json& b, const Auth& a);
    Reply listSecretLog(const nlohmann::json& b, const Auth& a);
    Reply addFeedback(const nlohmann::json& b, const Auth& a);
    Reply listNotices();
    Reply currentVersion(const nlohmann::json& b);

    Store& m_store;
    Config m_cfg;
    std::map<std::string, Route> m_routes; // by path below /varnix/
    // Checked against for a name that is no account when no check of the last seconds tells how long one takes.
    std::string m_dummyHash;
    HashGate m_hashGate;
    LoginThrottle m_throttle;
    KnownLogins m_known; // who logged in before, and from where
    CheckTimes m_checkTimes; // how long strangers' password checks took lately
    PasswordChecker m_checker; // password hashes, in a helper process
    LowPriorityRunner m_lowPriority; // strangers' password hashes while the helper is not there

    std::mutex m_codeMutex; // verification codes: the rate check and the attempt count are read-modify-write
};

// Parses a request body as one JSON object with nothing after it but blanks. On failure returns false with the
// reply's message in msg; a number beyond what a double holds is named by its field like other numbers out of range.
bool parseBody(const std::string& body, nlohmann::json& out, std::string& msg);

// Exposed for tests of the rules: the device comparison ignores case and the separators : - . _ and blanks.
std::string normaliseDevice(const std::string& s);
// Number of Unicode code points in valid UTF-8.
size_t utf8Length(const std::string& s);

} // namespace vnxsvc
