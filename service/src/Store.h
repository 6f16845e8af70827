// Durable state of the service: accounts, groups, tokens, verification codes, records, notices, versions.
// One SQLite file in WAL mode; every statement goes through bound parameters. The store is thread-safe: writes go
// through one writer connection in group commits, lookups through a small pool of reader connections.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

struct sqlite3;
struct sqlite3_stmt;

namespace vnxsvc {

struct User
{
    int64_t id = 0;
    std::string name;
    std::string pwhash;
    std::string nickName;
    std::string uniqueNumber;
    std::string remark;
};

struct Group
{
    int64_t id = 0;
    std::string name;
    std::string remark;
    std::vector<User> members;
};

struct PackRecord
{
    int64_t id = 0;
    std::string fileId; // upper-case hex
    std::string fileName;
    std::string fileSize;
    std::string permission;
    std::string beginTime; // "" or "yyyy-MM-dd HH:mm:ss"
    std::string endTime;
    std::string mac;
    std::string uniqueSign;
    std::string cpuid;
    std::string clientUserId;
    std::optional<int64_t> packerId;
    std::vector<int64_t> userIds; // allowed users; empty = no restriction
    std::vector<std::string> devices; // allowed devices as sent; empty = no restriction
};

struct UnpackRecord
{
    std::string fileId;
    std::string fileName;
    std::string fileSize;
    std::string time;
    std::string mac;
    std::string uniqueSign;
    std::string cpuid;
    std::string clientUserId;
    std::optional<int64_t> unpackerId;
};

struct LogRow
{
    std::string userName, fileName, fileSize, createTime;
};

struct CodeState
{
    int64_t id = 0;
    std::string code;
    int64_t created = 0;
    int64_t expires = 0;
    int attempts = 0;
};

struct OutboxRow
{
    int64_t id = 0;
    int64_t userId = 0;
    std::string userName;
    std::string code;
    int64_t created = 0;
};

struct Notice
{
    int64_t id = 0;
    std::string content;
};

struct Version
{
    std::string number;
    std::string fileUrl;
};

struct Feedback
{
    int64_t id = 0;
    std::optional<int64_t> userId;
    std::string content;
    std::string typesJson; // the categories as a JSON array text
    int64_t created = 0;
};

class StoreError : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};

class Store
{
public:
    enum class Sync { Full, Normal };

    // Opens (creating when needed) <dataDir>/varnix.db and brings its schema up to date.
    Store(const std::string& dbPath, Sync sync = Sync::Full);
    ~Store();
    Store(const Store&) = delete;
    Store& operator=(const Store&) = delete;

    // Accounts
    int64_t addUser(const User& u); // throws StoreError on a duplicate name or unique number
    bool removeUser(const std::string& name);
    bool removeUserById(int64_t id);
    std::optional<User> userByName(const std::string& name);
    std::optional<User> userById(int64_t id);
    std::vector<User> listUsers();
    bool uniqueNumberTaken(const std::string& number);

    int64_t addGroup(const std::string& name, const std::string& remark); // returns the existing id when present
    void addGroupMember(int64_t groupId, int64_t userId);
    bool removeGroup(const std::string& name);
    std::vector<Group> listGroups();

    // Search: users whose nickname, remark or unique number contains text, then groups whose name does.
    // Returns at most `limit` entries after skipping `offset`; users first, both ordered by id.
    struct SearchHit
    {
        bool isGroup = false;
        User user;
        Group group;
    };
    std::vector<SearchHit> search(const std::string& text, int64_t offset, int64_t limit);
    std::vector<User> latelyAllowedUsers(int64_t packerId, int limit);

    // Tokens (stored as their hash); a login adds its token with addLogin below.
    std::optional<int64_t> tokenUser(const std::string& tokenHash, int64_t now);
    void removeToken(const std::string& tokenHash);
    void pruneTokens(int64_t now);

    // Known logins: a user who logged in with a right password from a client address. addLogin stores the login's
    // token and notes the pair (or its new time) in the same commit, so a login costs no further sync.
    void addLogin(const std::string& tokenHash, int64_t userId, int64_t now, int64_t expires,
                  const std::string& address);
    // Whether the user logged in from the address at `since` or later.
    bool knownLogin(int64_t userId, const std::string& address, int64_t since);
    // Drops the pairs last seen before `before`, then all but about the `keep` newest (pairs seen in the same second
    // as the cut stay).
    void pruneKnownLogins(int64_t before, int64_t keep);

    // Verification codes and their outbox
    std::optional<CodeState> latestCode(int64_t userId);
    void addCode(int64_t userId, const std::string& userName, const std::string& code, int64_t now, int64_t expires);
    void setCodeAttempts(int64_t codeId, int attempts, bool voided);
    std::vector<OutboxRow> outbox(const std::string& userName, int limit);

    // Devices
    void registerDevice(const std::string& mac, int64_t now);
    int64_t deviceCount();

    // Records. addPackRecord returns false when a pack record for the file mark exists already.
    bool addPackRecord(const PackRecord& r, int64_t now);
    void addUnpackRecord(const UnpackRecord& r, int64_t now);
    std::optional<PackRecord> packRecord(const std::string& fileId);
    std::vector<LogRow> packLog(int64_t userId, int limit);
    std::vector<LogRow> unpackLog(int64_t userId, int limit);
    void addJudgment(const std::string& fileId, std::optional<int64_t> userId, const std::string& mac,
                     const std::string& vnxHash, int code, const std::string& reason, int64_t now);

    // Feedback, notices, versions
    void addFeedback(std::optional<int64_t> userId, const std::string& content, const std::string& typesJson,
                     int64_t now);
    std::vector<Feedback> listFeedback(int limit);
    int64_t addNotice(const std::string& content, int64_t now);
    std::vector<Notice> notices(int limit);
    void publishVersion(const std::string& number, const std::string& fileUrl, int64_t now);
    std::optional<Version> currentVersion();

    // Row counts per table, for the admin command and for tests.
    std::map<std::string, int64_t> counts();

private:
    // One SQLite connection with its cached statements; used by one thread at a time.
    struct Conn
    {
        sqlite3* db = nullptr;
        std::mutex mutex;
        std::map<const char*, sqlite3_stmt*> cache;
        ~Conn();
    };
    class Stmt;
    // Rows of a record query selecting file name, file size, creation time and the other party's name.
    static std::vector<LogRow> readLogRows(Stmt& st);
    struct Job;
    static void open(Conn& c, const std::string& path, bool readOnly);
    static void exec(Conn& c, const char* sql);
    static int64_t scalar(Conn& c, const char* sql);
    void migrate();
    // A reader connection: lookups run beside the writer (WAL) and never wait for its commit.
    Conn& reader();
    // Runs f on the writer connection inside the next group commit and returns once that commit is durable.
    // Concurrent writes share one transaction (each in a savepoint of its own, so one failing write does not
    // touch the others) and so one sync to disk. f must not call other Store methods.
    void write(const std::function<void()>& f);
    void committerLoop();

    Conn m_w;
    std::vector<std::unique_ptr<Conn>> m_readers;
    std::atomic<unsigned> m_nextReader {0};

    std::mutex m_queueMutex;
    std::condition_variable m_queueCv;
    std::vector<Job*> m_queue;
    bool m_stopping = false;
    std::thread m_committer;
};

// Local time formatting shared by the store and the endpoints.
std::string formatLocalTime(int64_t t);
// Parses "yyyy-MM-dd HH:mm:ss" as local time; nullopt when the text is not exactly such a valid time.
std::optional<int64_t> parseLocalTime(const std::string& text);

} // namespace vnxsvc
