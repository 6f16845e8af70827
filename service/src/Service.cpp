#include "Service.h"

#include "Crypto.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <iostream>
#include <memory>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <unordered_set>

using nlohmann::json;

namespace vnxsvc {

namespace {

    // A request whose body breaks the rules: the text is the reply's msg.
    class BadInput : public std::runtime_error
    {
    public:
        using std::runtime_error::runtime_error;
    };

    // Thrown from the parser's callback to stop at the first key given twice in one object.
    struct DuplicateKey
    {
    };

    // How long a stranger's login turned away (locked out, or no place for its hash) waits for its reply.
    constexpr int kStrangerBusyHoldMs = 1000;

    const char* const kMsgLoginNeeded = "登录已失效，请重新登录";
    const char* const kMsgBadCredentials = "用户名或密码错误";
    const char* const kMsgLocked = "登录失败次数过多，请稍后再试";
    const char* const kMsgNotJson = "请求内容不是有效的JSON（或含无效的UTF-8）";

    const json& field(const json& o, const char* key)
    {
        auto it = o.find(key);
        if (it == o.end())
            throw BadInput(std::string("缺少字段: ") + key);
        return *it;
    }

    std::string text(const json& v, const char* key, size_t maxChars)
    {
        if (!v.is_string())
            throw BadInput(std::string("字段类型错误: ") + key + " 应为字符串");
        const std::string& s = v.get_ref<const std::string&>();
        if (utf8Length(s) > maxChars)
            throw BadInput(std::string("字段过长: ") + key);
        return s;
    }

    std::string str(const json& o, const char* key, size_t maxChars)
    {
        return text(field(o, key), key, maxChars);
    }

    std::optional<std::string> optStr(const json& o, const char* key, size_t maxChars)
    {
        auto it = o.find(key);
        if (it == o.end())
            return std::nullopt;
        return text(*it, key, maxChars);
    }

    int64_t integer(const json& o, const char* key, int64_t lo, int64_t hi)
    {
        const json& v = field(o, key);
        if (!v.is_number_integer())
            throw BadInput(std::string("字段类型错误: ") + key + " 应为整数");
        if (v.is_number_unsigned() && v.get<uint64_t>() > static_cast<uint64_t>(hi))
            throw BadInput(std::string("字段超出范围: ") + key);
        int64_t n = v.get<int64_t>();
        if (n < lo || n > hi)
            throw BadInput(std::string("字段超出范围: ") + key);
        return n;
    }

    bool allDigits(const std::string& s)
    {
        return !s.empty() && std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; });
    }

    // The archive's file mark: hex digits, compared without regard to case (stored upper-case).
    std::string fileMark(const json& o)
    {
        std::string s = str(o, "fileId", 128);
        if (s.empty())
            throw BadInput("字段内容无效: fileId");
        for (char& c : s) {
            if (c >= 'a' && c <= 'f')
                c = static_cast<char>(c - 'a' + 'A');
            else if (!((c >= '0' && c <= '9') || (c >= 'A' && c <= 'F')))
                throw BadInput("字段内容无效: fileId");
        }
        return s;
    }

    std::string timeText(const json& o, const char* key)
    {
        std::string s = str(o, key, 32);
        if (!s.empty() && !parseLocalTime(s))
            throw BadInput(std::string("时间格式错误: ") + key + " 应为 yyyy-MM-dd HH:mm:ss");
        return s;
    }

    json userJson(const User& u)
    {
        return json {{"type", "0"},
                     {"nickName", u.nickName},
                     {"uniqueNumber", u.uniqueNumber},
                     {"userId", u.id},
                     {"remark", u.remark}};
    }

    std::string lowerAscii(std::string s)
    {
        for (char& c : s)
            if (c >= 'A' && c <= 'Z')
                c = static_cast<char>(c - 'A' + 'a');
        return s;
    }

    std::string trim(const std::string& s)
    {
        size_t b = s.find_first_not_of(" \t");
        if (b == std::string::npos)
            return {};
        return s.substr(b, s.find_last_not_of(" \t") - b + 1);
    }

    int64_t nowMs()
    {
        return std::chrono::duration_cast<std::chrono::milliseconds>(
                   std::chrono::steady_clock::now().time_since_epoch())
            .count();
    }

    const char* contentTypeFor(const std::string& name)
    {
        std::string lower = lowerAscii(name);
        auto ends = [&](const char* suffix) {
            size_t n = std::strlen(suffix);
            return lower.size() >= n && lower.compare(lower.size() - n, n, suffix) == 0;
        };
        if (ends(".png"))
            return "image/png";
        if (ends(".jpg") || ends(".jpeg"))
            return "image/jpeg";
        if (ends(".gif"))
            return "image/gif";
        if (ends(".bmp"))
            return "image/bmp";
        if (ends(".webp"))
            return "image/webp";
        return "application/octet-stream";
    }

} // namespace

size_t utf8Length(const std::string& s)
{
    size_t n = 0;
    for (unsigned char c : s)
        if ((c & 0xC0) != 0x80)
            ++n;
    return n;
}

std::string normaliseDevice(const std::string& s)
{
    std::string out;
    for (char c : s) {
        if (c == ':' || c == '-' || c == '.' || c == '_' || c == ' ' || c == '\t')
            continue;
        out.push_back(static_cast<char>(c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c));
    }
    return out;
}

int64_t Service::now()
{
    return static_cast<int64_t>(std::time(nullptr));
}

namespace {

    // Password hashes at once for logins of strangers: each takes 64 MiB, a core and much memory bandwidth for a
    // while, so one or two whatever the number of cores (a flood of strangers gets no more of the machine on a
    // bigger one); known logins (see KnownLogins) have one more place of their own.
    int hashSlots()
    {
        return static_cast<int>(std::clamp(std::thread::hardware_concurrency() / 4, 1u, 2u));
    }
    constexpr int kKeptHashSlots = 1;
    // The nice value strangers' hashes run at, in the helper or, without it, here.
    constexpr int kStrangerNiceness = 10;

    // Strangers' logins from one client address that may hash or wait for a place at once.
    constexpr int kStrangersPerAddress = 2;

    PasswordChecker::Options checkerOptions()
    {
        PasswordChecker::Options o;
        o.strangerThreads = hashSlots();
        o.knownThreads = hashSlots() + kKeptHashSlots; // known logins may take any free place
        o.strangerNiceness = kStrangerNiceness;
        return o;
    }

} // namespace

Service::Service(Store& store, const Config& cfg)
    : m_store(store)
    , m_cfg(cfg)
    // Logins waiting for a hash hold worker threads, so both lines together are a small part of them. Strangers wait
    // at most 2 s; known logins, served first, up to 4 s, so they are answered within 5 s.
    , m_hashGate(hashSlots(), std::clamp(cfg.threads / 8, 1, 8), std::chrono::seconds(2), kKeptHashSlots,
                 std::clamp(cfg.threads / 8, 1, 8), std::chrono::seconds(4), kStrangersPerAddress)
    , m_known(store)
    , m_checker(checkerOptions())
    , m_lowPriority(hashSlots(), kStrangerNiceness)
{
    m_dummyHash = hashPassword("varnix-service timing guard", cfg.pwhashCost);

    using H = HashRule;
    using L = LoginRule;
    route("server/user/login", H::Required, L::None,
          [this](const json& b, const Auth&, const HttpRequest& r) { return login(b, r.peer); });
    route("server/user/logout", H::None, L::Required, [this](const json&, const Auth& a, auto&) { return logout(a); });
    route("server/user/sendVerificationCode", H::Required, L::Required,
          [this](const json& b, const Auth& a, auto&) { return sendVerificationCode(b, a); });
    route("server/user/signOut", H::Required, L::Required,
          [this](const json& b, const Auth& a, auto&) { return signOut(b, a); });
    route("server/user/getUserList", H::Required, L::Required,
          [this](const json& b, const Auth& a, auto&) { return getUserList(b, a); });
    route("server/user/getLatelyUserList", H::None, L::Required,
          [this](const json&, const Auth& a, auto&) { return getLatelyUserList(a); });
    route("server/user/addMac", H::None, L::None, [this](const json& b, const Auth&, auto&) { return addMac(b); });
    route("server/secretLog/add", H::Required, L::Optional,
          [this](const json& b, const Auth& a, auto&) { return addSecretLog(b, a); });
    route("server/secretLog/judgmentDecrypt", H::Required, L::Optional,
          [this](const json& b, const Auth& a, auto&) { return judgmentDecrypt(b, a); });
    route("server/secretLog/list", H::Required, L::Required,
          [this](const json& b, const Auth& a, auto&) { return listSecretLog(b, a); });
    route("server/feedback/add", H::Required, L::Required,
          [this](const json& b, const Auth& a, auto&) { return addFeedback(b, a); });
    route("server/notice/list", H::None, L::None, [this](const json&, const Auth&, auto&) { return listNotices(); });
    route("server/version/getCurrentVersion", H::WhenPresent, L::None,
          [this](const json& b, const Auth&, auto&) { return currentVersion(b); });
}

// ---- request plumbing ----

bool parseBody(const std::string& body, json& out, std::string& msg)
{
    // The parser takes a NUL byte for the end of the text, so anything after one would go unseen; JSON text never
    // holds a raw NUL (inside strings it must be escaped).
    if (body.find('\0') != std::string::npos) {
        msg = kMsgNotJson;
        return false;
    }
    std::string lastKey; // the field whose value is being read, to name it when its number is out of range
    // The keys seen so far in each object being read, innermost last: a key given twice in one object would
    // otherwise silently take its last value, so two readers of the same body could disagree about it.
    std::vector<std::unordered_set<std::string>> open;
    auto track = [&](int, json::parse_event_t event, json& parsed) {
        if (event == json::parse_event_t::object_start) {
            open.emplace_back();
        } else if (event == json::parse_event_t::object_end) {
            if (!open.empty())
                open.pop_back();
        } else if (event == json::parse_event_t::key && parsed.is_string()) {
            lastKey = parsed.get<std::string>();
            if (!open.empty()) {
                if (!open.back().insert(lastKey).second)
                    throw DuplicateKey();
            }
        }
        return true;
    };
    try {
        out = json::parse(body, track);
    } catch (const DuplicateKey&) {
        msg = "字段重复: " + lastKey;
        return false;
    } catch (const json::out_of_range&) {
        msg = lastKey.empty() ? std::string("数值超出范围") : "字段超出范围: " + lastKey;
        return false;
    } catch (const json::exception&) {
        msg = kMsgNotJson;
        return false;
    }
    if (!out.is_object()) {
        msg = "请求内容必须是JSON对象";
        return false;
    }
    return true;
}

HttpResponse Service::envelope(int status, int code, const std::string& msg)
{
    HttpResponse res;
    res.status = status;
    json out = {{"code", code}, {"msg", msg}, {"data", nullptr}};
    res.body = out.dump(-1, ' ', false, json::error_handler_t::replace);
    return res;
}

void Service::route(const std::string& path, HashRule hash, LoginRule login, Handler h)
{
    m_routes.emplace(path, Route {hash, login, std::move(h)});
}

HttpResponse Service::handle(const HttpRequest& req)
{
    static const std::string kPrefix = "/varnix/";
    const std::string& path = req.path;
    if (path.compare(0, kPrefix.size(), kPrefix) == 0) {
        const std::string rest = path.substr(kPrefix.size());
        if (req.method == "POST") {
            auto it = m_routes.find(rest);
            if (it != m_routes.end()) {
                int64_t start = nowMs();
                Reply r = dispatch(req, it->second);
                HttpResponse res;
                json out = {{"code", r.code}, {"msg", r.msg}, {"data", r.data}};
                res.body = out.dump(-1, ' ', false, json::error_handler_t::replace);
                res.delay = std::chrono::milliseconds(r.holdMs);
                if (m_cfg.logRequests) {
                    std::fprintf(stderr, "%s POST /varnix/%s -> %d (%lld ms)\n", formatLocalTime(now()).c_str(),
                                 rest.c_str(), r.code, static_cast<long long>(nowMs() - start));
                }
                return res;
            }
        } else if (req.method == "GET" || req.method == "HEAD") {
            for (const char* folder : {"packages", "pictures"}) {
                const std::string dir = std::string(folder) + "/";
                if (rest.compare(0, dir.size(), dir) == 0 && rest.find('/', dir.size()) == std::string::npos)
                    return serveFile(rest.substr(dir.size()), folder);
            }
        }
    }
    // Unknown paths and methods still get the envelope, so a client shows a message.
    return envelope(404, 500, "接口不存在");
}

Reply Service::dispatch(const HttpRequest& req, const Route& route)
{
    try {
        if (req.body.size() > m_cfg.maxBody)
            return {500, "请求内容过大", nullptr};
        const std::string* hashHeader = req.header("hash");
        if (route.hash == HashRule::Required || (route.hash == HashRule::WhenPresent && hashHeader)) {
            if (!hashHeader || !requestHashMatches(req.body, *hashHeader))
                return {500, "hash校验失败", nullptr};
        }
        json body;
        std::string why;
        if (!parseBody(req.body, body, why))
            return {500, why, nullptr};
        Auth auth;
        if (route.login != LoginRule::None)
            auth = authenticate(req);
        if (route.login == LoginRule::Required && auth.state != Auth::Valid)
            return {501, kMsgLoginNeeded, nullptr};
        return route.handler(body, auth, req);
    } catch (const BadInput& e) {
        return {500, e.what(), nullptr};
    } catch (const std::exception& e) {
        std::fprintf(stderr, "%s error in %s: %s\n", formatLocalTime(now()).c_str(), req.path.c_str(), e.what());
        return {500, "服务器内部错误", nullptr};
    }
}

bool Service::loggedIn(const HttpRequest& req)
{
    try {
        return authenticate(req).state == Auth::Valid;
    } catch (const std::exception&) {
        return false;
    }
}

Auth Service::authenticate(const HttpRequest& req)
{
    Auth a;
    const std::string* header = req.header("Authorization");
    if (!header)
        return a;
    std::string v = trim(*header);
    if (v.empty())
        return a;
    a.state = Auth::Stale;
    if (v.size() < 7 || lowerAscii(v.substr(0, 7)) != "bearer ")
        return a;
    std::string token = trim(v.substr(7));
    if (token.empty()) {
        a.state = Auth::Absent;
        return a;
    }
    a.digest = tokenDigest(token);
    if (auto uid = m_store.tokenUser(a.digest, now())) {
        a.state = Auth::Valid;
        a.userId = *uid;
    }
    return a;
}

HttpResponse Service::serveFile(const std::string& name, const std::string& folder)
{
    bool safe
        = !name.empty() && name[0] != '.' && name.size() <= 200 && std::all_of(name.begin(), name.end(), [](char c) {
              return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' || c == '-'
                  || c == '_';
          });
    FileHandle fd;
    struct stat st
    {
    };
    if (safe) {
        std::string path = m_cfg.dataDir + "/" + folder + "/" + name;
        fd = FileHandle(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW));
        if (fd && (::fstat(fd.get(), &st) != 0 || !S_ISREG(st.st_mode)))
            fd = FileHandle();
    }
    HttpResponse res;
    if (!fd) {
        res.status = 404;
        res.contentType = "text/plain";
        res.body = "not found\n";
        return res;
    }
    res.contentType = contentTypeFor(name);
    res.headers.emplace_back("X-Content-Type-Options", "nosniff");
    res.file = std::move(fd);
    res.fileSize = static_cast<uint64_t>(st.st_size);
    return res;
}

// ---- login ----

Reply Service::login(const json& b, const std::string& peer)
{
    std::string name = str(b, "userName", 128);
    std::string cipherHex = str(b, "password", 8192);
    optStr(b, "clientType", 64);
    // The identity of the client's machine is read and checked like the other fields, but plays no part: it is no
    // secret (a MAC address shows on the local network, a processor id is a model code).
    optStr(b, "cpuId", 256);
    optStr(b, "mac", 256);
    if (name.empty() || cipherHex.empty())
        return {500, kMsgBadCredentials, nullptr};
    int64_t ms = nowMs();
    std::optional<User> user = m_store.userByName(name);
    LoginThrottle::Attempt attempt {name, peer, false};
    attempt.known = m_known.known(user ? user->id : 0, peer, now());
    // A stranger turned away (locked out, or no place for its hash) gets the reply after a while (no thread waits
    // for it), so each attempt of a flood costs it time, and it sends fewer of them: fewer handshakes and requests to
    // serve beside everybody else's.
    const int hold = attempt.known ? 0 : kStrangerBusyHoldMs;
    // The lock a held-back attempt runs into outlasts the hold by a lock's length, so the next attempt, sent when
    // the reply comes, still finds it.
    const int64_t keepLocked = hold > 0 ? 2 * hold : 0;
    // Strangers wait in line behind the names that strangers from elsewhere tried less often lately (every attempt
    // counts, the locked-out ones too), so a flood that keeps guessing at some names does not hold up the logins of
    // the others, nor a person who tries again from her address those of her own name.
    const int rank = attempt.known ? 0 : m_throttle.rankAttempt(name, peer, ms);
    if (m_throttle.locked(attempt, ms, keepLocked))
        return {500, kMsgLocked, nullptr, hold};
    const Reply busy {500, "服务器繁忙，请稍后再试", nullptr, hold};

    std::optional<std::string> plain = decipherHex(cipherHex, m_cfg.cipherKey);
    if (!user) {
        // A name that is no account has no password to check, and a flood of such names must not take the places
        // of those that are. It goes through the same address share and line as a stranger's login, gives back at
        // once the place it gets, and is answered as late as a check of late took (drawn from their times), so
        // neither the reply nor its time tells that the name is no account. Only when no check of the last seconds
        // tells how long one takes is a stand-in hash checked for real, which gives a new time.
        if (std::optional<int64_t> took = m_checkTimes.draw(ms)) {
            if (!m_hashGate.pass(peer, rank, std::chrono::milliseconds(*took)))
                return busy;
            int64_t at = nowMs();
            if (m_throttle.locked(attempt, at, keepLocked))
                return {500, kMsgLocked, nullptr, hold};
            m_throttle.failed(attempt, at, *took); // counts when the reply goes, as after a check
            return {500, kMsgBadCredentials, nullptr, static_cast<int>(*took)};
        }
    }
    bool ok = false;
    {
        HashGate::Ticket ticket = m_hashGate.enter(attempt.known, attempt.address, rank);
        if (!ticket)
            return busy;
        // Failures that came in while this login waited for its place may have locked it out meanwhile.
        if (m_throttle.locked(attempt, nowMs(), keepLocked))
            return {500, kMsgLocked, nullptr, hold};
        const std::string& stored = user && plain ? user->pwhash : m_dummyHash;
        const std::string given = plain ? *plain : std::string("-");
        // The hash runs in the helper process (a stranger's at a lower CPU priority there), so its memory and CPU
        // stay out of the way of the threads serving everybody else; without the helper it runs here, a stranger's
        // on a thread of lower priority.
        const int64_t start = nowMs();
        std::optional<bool> match = m_checker.verify(stored, given, attempt.known);
        if (!match) {
            auto verify = [&] { match = verifyPassword(stored, given); };
            if (attempt.known)
                verify();
            else
                m_lowPriority.run(verify);
        }
        if (!attempt.known)
            m_checkTimes.add(nowMs() - start, nowMs());
        ok = user && plain && *match;
    }
    if (!ok) {
        // Counted when the hash has answered, not when the login came in: a login that waited for its place and
        // hashed at a low priority would otherwise start its lock in the past, and the lock could be over already.
        m_throttle.failed(attempt, nowMs());
        return {500, kMsgBadCredentials, nullptr};
    }
    m_throttle.succeeded(attempt, nowMs());
    std::string token = newToken();
    int64_t t = now();
    m_known.remember(tokenDigest(token), user->id, t, t + m_cfg.tokenTtl, attempt.address);
    return {200, "登录成功",
            json {{"token", token},
                  {"nickName", user->nickName},
                  {"uniqueNumber", user->uniqueNumber},
                  {"userId", user->id}}};
}

Reply Service::logout(const Auth& a)
{
    m_store.removeToken(a.digest);
    return {200, "已退出登录", nullptr};
}

// ---- account cancellation ----

Reply Service::sendVerificationCode(const json& b, const Auth& a)
{
    str(b, "type", 16);
    std::optional<User> user = m_store.userById(a.userId);
    if (!user)
        return {501, kMsgLoginNeeded, nullptr};
    std::lock_guard<std::mutex> lock(m_codeMutex);
    int64_t t = now();
    std::optional<CodeState> last = m_store.latestCode(a.userId);
    if (last && t - last->created < 60)
        return {500, "验证码发送过于频繁，请一分钟后再试", nullptr};
    m_store.addCode(a.userId, user->name, newVerificationCode(), t, t + 5 * 60);
    return {200, "验证码已发送", nullptr};
}

Reply Service::signOut(const json& b, const Auth& a)
{
    std::string code = str(b, "verificationCode", 16);
    std::lock_guard<std::mutex> lock(m_codeMutex);
    std::optional<CodeState> last = m_store.latestCode(a.userId);
    if (!last || last->expires <= now())
        return {500, "验证码已失效，请重新获取验证码", nullptr};
    if (constantTimeEquals(code, last->code)) {
        m_store.removeUserById(a.userId); // its tokens, codes and memberships go with it
        return {200, "账号已注销", nullptr};
    }
    int attempts = last->attempts + 1;
    bool voided = attempts >= 5;
    m_store.setCodeAttempts(last->id, attempts, voided);
    return {500, voided ? "验证码错误次数过多，请重新获取验证码" : "验证码错误", nullptr};
}

// ---- users ----

Reply Service::getUserList(const json& b, const Auth&)
{
    std::string search = str(b, "searchValue", 64);
    int64_t pageNum = integer(b, "pageNum", 1, 1000000);
    int64_t pageSize = integer(b, "pageSize", 1, 100);
    json list = json::array();
    for (const Store::SearchHit& h : m_store.search(search, (pageNum - 1) * pageSize, pageSize)) {
        if (!h.isGroup) {
            list.push_back(userJson(h.user));
            continue;
        }
        json members = json::array();
        for (const User& u : h.group.members)
            members.push_back(json {
                {"nickName", u.nickName}, {"remark", u.remark}, {"uniqueNumber", u.uniqueNumber}, {"userId", u.id}});
        list.push_back(json {{"type", "1"}, {"nickName", h.group.name}, {"userList", members}});
    }
    return {200, "查询成功", list};
}

Reply Service::getLatelyUserList(const Auth& a)
{
    json list = json::array();
    for (const User& u : m_store.latelyAllowedUsers(a.userId, 10))
        list.push_back(userJson(u));
    return {200, "查询成功", list};
}

Reply Service::addMac(const json& b)
{
    std::string mac = str(b, "mac", 256);
    if (mac.empty())
        throw BadInput("字段内容无效: mac");
    m_store.registerDevice(mac, now());
    return {200, "设备已登记", nullptr};
}

// ---- records ----

Reply Service::addSecretLog(const json& b, const Auth& a)
{
    std::string type = str(b, "type", 4);
    if (type != "0" && type != "1")
        throw BadInput("字段内容无效: type");
    std::string fileId = fileMark(b);
    std::string fileName = str(b, "fileName", 1024);
    std::string fileSize = str(b, "fileSize", 20);
    if (!allDigits(fileSize))
        throw BadInput("字段内容无效: fileSize");
    std::string mac = str(b, "mac", 256);
    std::string permission = str(b, "permission", 8);
    std::string beginTime = timeText(b, "beginTime");
    std::string endTime = timeText(b, "endTime");
    std::string cpuid = str(b, "cpuid", 256);
    std::string uniqueSign = str(b, "uniqueSign", 256);
    std::string clientUserId = optStr(b, "userId", 256).value_or("");

    std::vector<std::string> devices;
    if (auto it = b.find("macs"); it != b.end()) {
        if (!it->is_array() || it->size() > 1000)
            throw BadInput("字段类型错误: macs 应为字符串数组");
        for (const json& v : *it) {
            std::string d = text(v, "macs", 256);
            // Blank rows are no device (the client drops them too); they never restrict an archive to nobody.
            if (!normaliseDevice(d).empty())
                devices.push_back(d);
        }
    }
    std::vector<int64_t> userIds;
    if (auto it = b.find("userIds"); it != b.end()) {
        if (!it->is_array() || it->size() > 1000)
            throw BadInput("字段类型错误: userIds 应为整数数组");
        for (const json& v : *it) {
            if (!v.is_number_integer() || (v.is_number_unsigned() && v.get<uint64_t>() > INT64_MAX))
                throw BadInput("字段类型错误: userIds 应为整数数组");
            userIds.push_back(v.get<int64_t>());
        }
    }
    std::optional<int64_t> user;
    if (a.state == Auth::Valid)
        user = a.userId;

    if (type == "0") {
        if (permission != "0" && permission != "1001" && permission != "1002")
            throw BadInput("字段内容无效: permission");
        PackRecord r;
        r.fileId = fileId;
        r.fileName = fileName;
        r.fileSize = fileSize;
        r.permission = permission;
        r.beginTime = beginTime;
        r.endTime = endTime;
        r.mac = mac;
        r.uniqueSign = uniqueSign;
        r.cpuid = cpuid;
        r.clientUserId = clientUserId;
        r.packerId = user;
        r.userIds = userIds;
        r.devices = devices;
        if (!m_store.addPackRecord(r, now()))
            return {500, "该文件已登记，不能重复登记", nullptr};
    } else {
        if (!permission.empty() && permission != "0" && permission != "1001" && permission != "1002")
            throw BadInput("字段内容无效: permission");
        UnpackRecord r;
        r.fileId = fileId;
        r.fileName = fileName;
        r.fileSize = fileSize;
        r.time = beginTime;
        r.mac = mac;
        r.uniqueSign = uniqueSign;
        r.cpuid = cpuid;
        r.clientUserId = clientUserId;
        r.unpackerId = user;
        m_store.addUnpackRecord(r, now());
    }
    if (a.state == Auth::Stale)
        return {501, "登录已失效，记录已保存，请重新登录", nullptr};
    return {200, "记录成功", nullptr};
}

Reply Service::judgmentDecrypt(const json& b, const Auth& a)
{
    std::string fileId = fileMark(b);
    std::string mac = str(b, "mac", 256);
    std::string vnxHash = str(b, "vnxHash", 256);
    std::optional<int64_t> user;
    if (a.state == Auth::Valid)
        user = a.userId;
    int64_t t = now();
    auto refuse = [&](int code, const std::string& why) {
        m_store.addJudgment(fileId, user, mac, vnxHash, code, why, t);
        return Reply {code, why, nullptr};
    };

    std::optional<PackRecord> rec = m_store.packRecord(fileId);
    if (!rec)
        return refuse(500, "文件未登记");
    if (rec->permission == "1002")
        return {200, "仅可查看目录", "1002"};
    if (!rec->userIds.empty()) {
        if (a.state != Auth::Valid)
            return refuse(501, "此文件仅允许指定用户解压，请先登录");
        if (std::find(rec->userIds.begin(), rec->userIds.end(), a.userId) == rec->userIds.end())
            return refuse(500, "当前用户没有解压此文件的权限");
    }
    if (!rec->devices.empty()) {
        std::string m = normaliseDevice(mac), h = normaliseDevice(vnxHash);
        bool listed = false;
        for (const std::string& d : rec->devices) {
            std::string n = normaliseDevice(d);
            if ((!m.empty() && n == m) || (!h.empty() && n == h))
                listed = true;
        }
        if (!listed)
            return refuse(500, "当前设备不允许解压此文件");
    }
    if (!rec->beginTime.empty()) {
        std::optional<int64_t> begin = parseLocalTime(rec->beginTime);
        if (!begin || t < *begin)
            return refuse(500, "未到允许解压的时间（" + rec->beginTime + " 起）");
    }
    if (!rec->endTime.empty()) {
        std::optional<int64_t> end = parseLocalTime(rec->endTime);
        if (!end || t > *end)
            return refuse(500, "已超过允许解压的时间（" + rec->endTime + " 止）");
    }
    return {200, "允许解压", rec->permission};
}

Reply Service::listSecretLog(const json& b, const Auth& a)
{
    std::string type = str(b, "type", 4);
    std::vector<LogRow> rows;
    if (type == "0")
        rows = m_store.packLog(a.userId, 50);
    else if (type == "1")
        rows = m_store.unpackLog(a.userId, 50);
    else if (type != "2")
        throw BadInput("字段内容无效: type");
    json list = json::array();
    for (const LogRow& r : rows)
        list.push_back(json {{"userName", r.userName},
                             {"fileName", r.fileName},
                             {"fileSize", r.fileSize},
                             {"createTime", r.createTime}});
    return {200, "查询成功", json {{"list", list}}};
}

Reply Service::addFeedback(const json& b, const Auth& a)
{
    const json& content = field(b, "content");
    if (!content.is_string())
        throw BadInput("字段类型错误: content 应为字符串");
    size_t len = utf8Length(content.get_ref<const std::string&>());
    if (len < 1 || len > 499)
        throw BadInput("反馈内容字数不合法（1到499个字）");
    const json& types = field(b, "types");
    if (!types.is_array() || types.size() > 4)
        throw BadInput("字段类型错误: types 应为字符串数组");
    for (const json& v : types) {
        std::string t = text(v, "types", 1);
        if (t != "0" && t != "1" && t != "2" && t != "3")
            throw BadInput("字段内容无效: types");
    }
    m_store.addFeedback(a.userId, content.get<std::string>(), types.dump(), now());
    return {200, "提交成功", nullptr};
}

Reply Service::listNotices()
{
    json list = json::array();
    for (const Notice& n : m_store.notices(20))
        list.push_back(json {{"noticeId", n.id}, {"noticeContent", n.content}});
    return {200, "查询成功", json {{"list", list}}};
}

Reply Service::currentVersion(const json& b)
{
    str(b, "clientType", 64);
    json data = json::object();
    if (std::optional<Version> v = m_store.currentVersion()) {
        data["versionNumber"] = v->number;
        data["fileUrl"] = v->fileUrl;
    }
    return {200, "查询成功", data};
}

} // namespace vnxsvc
