// The HTTP endpoints of the service: request checks (size, hash, JSON, token), the endpoint logic, replies.
#pragma once

#include "Config.h"
#include "Store.h"

#include <nlohmann/json.hpp>

#include <chrono>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <unordered_map>

namespace httplib {
class Server;
struct Request;
struct Response;
} // namespace httplib

namespace vnxsvc {

// The reply envelope: always HTTP 200 with {"code", "msg", "data"}.
struct Reply
{
    int code = 200;
    std::string msg;
    nlohmann::json data; // null when there is nothing to say
};

enum class HashRule { None, Required, WhenPresent };
enum class LoginRule { None, Required, Optional };

struct Auth
{
    enum State { Absent, Stale, Valid } state = Absent;
    int64_t userId = 0;
    std::string digest; // of the presented token
};

class Service
{
public:
    Service(Store& store, const Config& cfg);

    // Registers every route under /varnix/ on the server.
    void install(httplib::Server& server);

    // Seconds since the epoch; tests of the service itself do not need to move the clock.
    static int64_t now();

private:
    using Handler = std::function<Reply(const nlohmann::json& body, const Auth& auth)>;
    void route(httplib::Server& server, const std::string& path, HashRule hash, LoginRule login, Handler h);
    Reply dispatch(const httplib::Request& req, HashRule hash, LoginRule login, const Handler& h);
    Auth authenticate(const httplib::Request& req);
    void serveFile(const httplib::Request& req, httplib::Response& res, const std::string& folder);

    Reply login(const nlohmann::json& b);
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

    // Repeated login failures for one user name lock it out for a growing time.
    bool loginLocked(const std::string& name, int64_t nowMs);
    void loginFailed(const std::string& name, int64_t nowMs);
    void loginSucceeded(const std::string& name);

    Store& m_store;
    Config m_cfg;
    std::string m_dummyHash; // verified against for unknown users, so both cases take the same time

    struct Failures
    {
        int count = 0;
        int64_t lockedUntilMs = 0;
        int64_t lastMs = 0;
    };
    std::mutex m_failMutex;
    std::unordered_map<std::string, Failures> m_failures;

    std::mutex m_codeMutex; // verification codes: the rate check and the attempt count are read-modify-write
};

// Exposed for tests of the rules: the device comparison ignores case and the separators : - . _ and blanks.
std::string normaliseDevice(const std::string& s);
// Number of Unicode code points in valid UTF-8.
size_t utf8Length(const std::string& s);

} // namespace vnxsvc
