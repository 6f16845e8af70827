/*
 * Stores accounts, tokens, codes, devices, records and notices in one SQLite database. Once the
 * constructor has run, changes go through write(), which queues a function and blocks until the
 * single committer thread has run it on the writing connection and committed it, together with
 * whatever else was queued. Reads pick one of eight read-only connections with reader(), lock its
 * mutex and query it directly. Both sides use Stmt, which borrows a prepared statement from its
 * connection's cache and gives it back reset. A function passed to write() must not call write()
 * itself: the committer would wait for its own work.
 */
#include "Store.h"

#include <sqlite3.h>

#include <cstdio>
#include <ctime>

namespace vnxsvc {

namespace {

    // Runs at each start, so each statement has to tolerate a database that already has the
    // object; a column added here does not reach a table that exists. The user ids in outbox,
    // pack_allowed_users, judgments and feedback carry no reference and outlive the account.
    // AUTOINCREMENT never hands out an id twice, so such a leftover id cannot come to mean a newer
    // account.
    const char* const kSchema = R"SQL(
CREATE TABLE IF NOT EXISTS users(
    id INTEGER PRIMARY KEY AUTOINCREMENT,
    name TEXT NOT NULL UNIQUE,
    pwhash TEXT NOT NULL,
    nickname TEXT NOT NULL,
    unique_number TEXT NOT NULL UNIQUE,
    remark TEXT NOT NULL DEFAULT '',
    created INTEGER NOT NULL DEFAULT 0);
CREATE TABLE IF NOT EXISTS groups(
    id INTEGER PRIMARY KEY AUTOINCREMENT,
    name TEXT NOT NULL UNIQUE,
    remark TEXT NOT NULL DEFAULT '');
CREATE TABLE IF NOT EXISTS group_members(
    group_id INTEGER NOT NULL REFERENCES groups(id) ON DELETE CASCADE,
    user_id INTEGER NOT NULL REFERENCES users(id) ON DELETE CASCADE,
    PRIMARY KEY(group_id, user_id));
CREATE TABLE IF NOT EXISTS tokens(
    hash TEXT PRIMARY KEY,
    user_id INTEGER NOT NULL REFERENCES users(id) ON DELETE CASCADE,
    created INTEGER NOT NULL,
    expires INTEGER NOT NULL);
CREATE INDEX IF NOT EXISTS tokens_user ON tokens(user_id);
CREATE TABLE IF NOT EXISTS codes(
    id INTEGER PRIMARY KEY AUTOINCREMENT,
    user_id INTEGER NOT NULL REFERENCES users(id) ON DELETE CASCADE,
    code TEXT NOT NULL,
    created INTEGER NOT NULL,
    expires INTEGER NOT NULL,
    attempts INTEGER NOT NULL DEFAULT 0,
    voided INTEGER NOT NULL DEFAULT 0);
CREATE INDEX IF NOT EXISTS codes_user ON codes(user_id, id);
CREATE TABLE IF NOT EXISTS outbox(
    id INTEGER PRIMARY KEY AUTOINCREMENT,
    user_id INTEGER NOT NULL,
    user_name TEXT NOT NULL,
    code TEXT NOT NULL,
    created INTEGER NOT NULL);
CREATE TABLE IF NOT EXISTS devices(
    mac TEXT PRIMARY KEY,
    first_seen INTEGER NOT NULL,
    last_seen INTEGER NOT NULL,
    seen INTEGER NOT NULL DEFAULT 1);
CREATE TABLE IF NOT EXISTS pack_records(
    id INTEGER PRIMARY KEY AUTOINCREMENT,
    file_id TEXT NOT NULL UNIQUE,
    file_name TEXT NOT NULL,
    file_size TEXT NOT NULL,
    permission TEXT NOT NULL,
    begin_time TEXT NOT NULL,
    end_time TEXT NOT NULL,
    mac TEXT NOT NULL,
    unique_sign TEXT NOT NULL,
    cpuid TEXT NOT NULL,
    client_user_id TEXT NOT NULL,
    user_id INTEGER REFERENCES users(id) ON DELETE SET NULL,
    created INTEGER NOT NULL);
CREATE INDEX IF NOT EXISTS pack_records_user ON pack_records(user_id, id);
CREATE TABLE IF NOT EXISTS pack_allowed_users(
    record_id INTEGER NOT NULL REFERENCES pack_records(id) ON DELETE CASCADE,
    pos INTEGER NOT NULL,
    user_id INTEGER NOT NULL,
    PRIMARY KEY(record_id, pos));
CREATE TABLE IF NOT EXISTS pack_allowed_devices(
    record_id INTEGER NOT NULL REFERENCES pack_records(id) ON DELETE CASCADE,
    pos INTEGER NOT NULL,
    device TEXT NOT NULL,
    PRIMARY KEY(record_id, pos));
CREATE TABLE IF NOT EXISTS unpack_records(
    id INTEGER PRIMARY KEY AUTOINCREMENT,
    file_id TEXT NOT NULL,
    file_name TEXT NOT NULL,
    file_size TEXT NOT NULL,
    time TEXT NOT NULL,
    mac TEXT NOT NULL,
    unique_sign TEXT NOT NULL,
    cpuid TEXT NOT NULL,
    client_user_id TEXT NOT NULL,
    user_id INTEGER REFERENCES users(id) ON DELETE SET NULL,
    created INTEGER NOT NULL);
CREATE INDEX IF NOT EXISTS unpack_records_file ON unpack_records(file_id, id);
CREATE INDEX IF NOT EXISTS unpack_records_user ON unpack_records(user_id, id);
CREATE TABLE IF NOT EXISTS judgments(
    id INTEGER PRIMARY KEY AUTOINCREMENT,
    file_id TEXT NOT NULL,
    user_id INTEGER,
    mac TEXT NOT NULL,
    vnx_hash TEXT NOT NULL,
    code INTEGER NOT NULL,
    reason TEXT NOT NULL,
    created INTEGER NOT NULL);
CREATE TABLE IF NOT EXISTS feedback(
    id INTEGER PRIMARY KEY AUTOINCREMENT,
    user_id INTEGER,
    content TEXT NOT NULL,
    types TEXT NOT NULL,
    created INTEGER NOT NULL);
CREATE TABLE IF NOT EXISTS notices(
    id INTEGER PRIMARY KEY AUTOINCREMENT,
    content TEXT NOT NULL,
    created INTEGER NOT NULL);
CREATE TABLE IF NOT EXISTS versions(
    id INTEGER PRIMARY KEY AUTOINCREMENT,
    number TEXT NOT NULL,
    file_url TEXT NOT NULL,
    created INTEGER NOT NULL);
CREATE TABLE IF NOT EXISTS known_logins(
    user_id INTEGER NOT NULL REFERENCES users(id) ON DELETE CASCADE,
    address TEXT NOT NULL,
    last_seen INTEGER NOT NULL,
    PRIMARY KEY(user_id, address)) WITHOUT ROWID;
CREATE INDEX IF NOT EXISTS known_logins_seen ON known_logins(last_seen);
)SQL";

} // namespace

// A cached prepared statement in use: binds in order, steps, and resets itself when it goes out of scope.
class Store::Stmt
{
public:
    // If preparing fails the constructor throws and the destructor does not run, so there is
    // nothing to reset. Two live Stmt objects with the same SQL on one connection would share one
    // statement and disturb each other.
    Stmt(Conn& c, const char* sql)
        : m_conn(c)
        , m_st(prepare(c, sql))
    {
    }
    ~Stmt()
    {
        // The reset ends the statement's read, so an idle connection does not hold on to an old
        // snapshot, and the next user finds the cached statement ready for binding. It has to
        // happen while the connection is still locked, which is why callers declare the lock
        // before the Stmt.
        sqlite3_reset(m_st);
        sqlite3_clear_bindings(m_st);
    }
    Stmt& bind(int64_t v)
    {
        // SQLite counts parameters from 1, so the index is raised before use: the first bind fills
        // ?1, the second ?2. A numbered parameter that appears several times in the SQL is bound
        // once.
        check(sqlite3_bind_int64(m_st, ++m_index, v));
        return *this;
    }
    Stmt& bind(const std::string& v)
    {
        // SQLITE_TRANSIENT makes SQLite copy the bytes, so the string may go away before the
        // statement is stepped. The length is passed explicitly, so a zero byte inside the text
        // does not cut it short.
        check(sqlite3_bind_text(m_st, ++m_index, v.data(), static_cast<int>(v.size()), SQLITE_TRANSIENT));
        return *this;
    }
    Stmt& bind(const std::optional<int64_t>& v)
    {
        // The call to the integer overload raises the index; the null branch raises it itself, so
        // a parameter is used up either way.
        if (v)
            return bind(*v);
        check(sqlite3_bind_null(m_st, ++m_index));
        return *this;
    }
    // true: a row is ready; false: done.
    bool step()
    {
        int rc = sqlite3_step(m_st);
        if (rc == SQLITE_ROW)
            return true;
        if (rc == SQLITE_DONE)
            return false;
        // Kept for a caller that catches the exception and needs the kind of failure, as addUser()
        // does; the exception itself carries just the text.
        m_lastError = rc;
        throw StoreError(std::string("database: ") + sqlite3_errmsg(m_conn.db));
    }
    void run()
    {
        // Rows, if the statement yields some, are stepped over and dropped.
        while (step()) { }
    }
    int64_t i64(int col) const { return sqlite3_column_int64(m_st, col); }
    bool isNull(int col) const { return sqlite3_column_type(m_st, col) == SQLITE_NULL; }
    std::string text(int col) const
    {
        // The text is fetched before its length: sqlite3_column_text may convert the value, and
        // sqlite3_column_bytes then gives the size of the converted form. A NULL column gives a
        // null pointer and is returned as an empty string; isNull() tells the two apart.
        const unsigned char* p = sqlite3_column_text(m_st, col);
        int n = sqlite3_column_bytes(m_st, col);
        return p ? std::string(reinterpret_cast<const char*>(p), static_cast<size_t>(n)) : std::string();
    }
    int lastError() const { return m_lastError; }

private:
    void check(int rc)
    {
        if (rc != SQLITE_OK)
            throw StoreError(std::string("database bind: ") + sqlite3_errmsg(m_conn.db));
    }
    // Returns the connection's cached statement for this SQL, or compiles and caches it on first
    // use. The cache owns the statement and ~Conn() finalizes it, so Stmt only resets it. The
    // caller must hold the connection, since neither the cache nor the handle is locked here.
    static sqlite3_stmt* prepare(Conn& c, const char* sql)
    {
        auto it = c.cache.find(sql);
        if (it != c.cache.end())
            return it->second;
        sqlite3_stmt* st = nullptr;
        // The persistent flag tells SQLite that the statement will be kept for long and reused
        // often.
        if (sqlite3_prepare_v3(c.db, sql, -1, SQLITE_PREPARE_PERSISTENT, &st, nullptr) != SQLITE_OK)
            throw StoreError(std::string("database prepare: ") + sqlite3_errmsg(c.db));
        c.cache.emplace(sql, st);
        return st;
    }
    Conn& m_conn;
    sqlite3_stmt* m_st;
    int m_index = 0;
    int m_lastError = 0;
};

namespace {

    // BEGIN IMMEDIATE ... COMMIT, rolled back when left by an exception.
    class Transaction
    {
    public:
        // IMMEDIATE takes the write lock at the start, so a wait for another process's write
        // happens here, within the busy timeout, and not halfway through the work.
        explicit Transaction(sqlite3* db)
            : m_db(db)
        {
            if (sqlite3_exec(m_db, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr) != SQLITE_OK)
                throw StoreError(std::string("database begin: ") + sqlite3_errmsg(m_db));
        }
        void commit()
        {
            if (sqlite3_exec(m_db, "COMMIT", nullptr, nullptr, nullptr) != SQLITE_OK)
                throw StoreError(std::string("database commit: ") + sqlite3_errmsg(m_db));
            // Set only after COMMIT succeeded; when COMMIT fails, the destructor still rolls back
            // and leaves the connection free for the next transaction.
            m_done = true;
        }
        ~Transaction()
        {
            if (!m_done)
                sqlite3_exec(m_db, "ROLLBACK", nullptr, nullptr, nullptr);
        }

    private:
        sqlite3* m_db;
        bool m_done = false;
    };

} // namespace

// One queued write. It lives on the stack of the thread inside write(), and the queue holds only a
// pointer to it, so the committer must not touch it once done has been seen.
struct Store::Job
{
    // Points at the caller's function, which stays alive because the caller is blocked until done.
    const std::function<void()>* run = nullptr;
    // Written by the committer before done is set under the queue mutex, and read by the caller
    // after it has seen done under the same mutex.
    std::exception_ptr error;
    bool done = false;
};

Store::Conn::~Conn()
{
    // Statements go first: sqlite3_close refuses to close a connection that still has unfinalized
    // statements.
    for (auto& kv : cache)
        sqlite3_finalize(kv.second);
    if (db)
        sqlite3_close(db);
}

void Store::open(Conn& c, const std::string& path, bool readOnly)
{
    // NOMUTEX turns off SQLite's own locking of the connection, so a connection may be used by one
    // thread at a time; Conn::mutex provides that.
    int flags = (readOnly ? SQLITE_OPEN_READONLY : SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE) | SQLITE_OPEN_NOMUTEX;
    if (sqlite3_open_v2(path.c_str(), &c.db, flags, nullptr) != SQLITE_OK) {
        // SQLite usually hands back a handle even when opening fails, and the error text is read
        // from it. The handle stays in c.db, where ~Conn() closes it.
        std::string msg = c.db ? sqlite3_errmsg(c.db) : "out of memory";
        throw StoreError("cannot open " + path + ": " + msg);
    }
    // Waits up to 10000 ms, that is ten seconds, for a lock held elsewhere before a statement
    // fails as busy.
    sqlite3_busy_timeout(c.db, 10000);
    sqlite3_extended_result_codes(c.db, 1);
}

// The order matters: the writing connection creates the file and the schema before the read-only
// ones open it, and the thread starts last, so an exception on the way leaves no running thread
// behind.
Store::Store(const std::string& dbPath, Sync sync)
{
    open(m_w, dbPath, false);
    // With a write-ahead log the readers keep reading a consistent state while the committer
    // writes.
    exec(m_w, "PRAGMA journal_mode=WAL");
    // With WAL, NORMAL can lose the latest commits on a power failure but keeps the database
    // consistent; FULL syncs the log at each commit.
    exec(m_w, sync == Sync::Full ? "PRAGMA synchronous=FULL" : "PRAGMA synchronous=NORMAL");
    exec(m_w, "PRAGMA foreign_keys=ON");
    // After a checkpoint the log is cut back, so it does not keep the size of the busiest moment.
    exec(m_w, "PRAGMA journal_size_limit=67108864");
    migrate();
    for (int i = 0; i < 8; ++i) {
        m_readers.push_back(std::make_unique<Conn>());
        open(*m_readers.back(), dbPath, true);
    }
    m_committer = std::thread([this] { committerLoop(); });
}

// Writes already queued are still carried out, because the committer leaves only when the queue is
// empty; a write() that arrives after m_stopping is set throws.
Store::~Store()
{
    {
        std::lock_guard<std::mutex> lock(m_queueMutex);
        m_stopping = true;
    }
    m_queueCv.notify_all();
    m_committer.join();
}

void Store::exec(Conn& c, const char* sql)
{
    char* err = nullptr;
    if (sqlite3_exec(c.db, sql, nullptr, nullptr, &err) != SQLITE_OK) {
        // The message is copied before it is freed, since SQLite allocated it and the exception
        // outlives it.
        std::string msg = err ? err : "unknown error";
        sqlite3_free(err);
        throw StoreError("database: " + msg);
    }
}

void Store::migrate()
{
    // Schema and version number are set in one transaction, so a failure on the way leaves the
    // database as it was.
    Transaction tx(m_w.db);
    exec(m_w, kSchema);
    exec(m_w, "PRAGMA user_version=1");
    tx.commit();
}

// First column of the first row, or 0 when there is no row. The caller must hold c's mutex.
int64_t Store::scalar(Conn& c, const char* sql)
{
    Stmt st(c, sql);
    return st.step() ? st.i64(0) : 0;
}

// Returns the connection unlocked: the caller locks its mutex and keeps the lock for as long as it
// uses the connection.
Store::Conn& Store::reader()
{
    // Start at a rotating index and take the first idle connection; when all are busy, queue on one.
    unsigned start = m_nextReader++;
    for (size_t i = 0; i < m_readers.size(); ++i) {
        // With 8 readers and start 10 the order is 2, 3, 4 and so on, wrapping from 7 to 0, which
        // spreads callers over the connections.
        Conn& c = *m_readers[(start + i) % m_readers.size()];
        if (c.mutex.try_lock()) {
            // The lock was only a probe. Should another thread take the connection before the
            // caller locks it, the caller waits for it, which costs time but not correctness.
            c.mutex.unlock();
            return c;
        }
    }
    return *m_readers[start % m_readers.size()];
}

// Runs f on the committer thread inside a transaction and returns once that is committed. An
// exception from f, or from the commit, is thrown again here. Values that f stores in the caller's
// variables are therefore used only if the data was really stored.
void Store::write(const std::function<void()>& f)
{
    Job job;
    job.run = &f;
    {
        std::unique_lock<std::mutex> lock(m_queueMutex);
        if (m_stopping)
            throw StoreError("database: the store is closing");
        m_queue.push_back(&job);
        // Committer and waiting writers share one condition variable, so all are woken; waking a
        // single thread could reach another writer and leave the committer asleep.
        m_queueCv.notify_all();
        m_queueCv.wait(lock, [&] { return job.done; });
    }
    if (job.error)
        std::rethrow_exception(job.error);
}

// Takes whatever has queued up, runs it as one transaction, then releases the waiting callers.
// Jobs that arrive during a commit form the next batch, so many writers share the cost of one
// commit.
void Store::committerLoop()
{
    for (;;) {
        std::vector<Job*> batch;
        {
            std::unique_lock<std::mutex> lock(m_queueMutex);
            m_queueCv.wait(lock, [&] { return m_stopping || !m_queue.empty(); });
            if (m_queue.empty())
                return; // stopping, and nothing left to write
            // Takes the whole queue at once and leaves it empty; the mutex is then free, so new
            // jobs can queue while this batch runs.
            batch.swap(m_queue);
        }
        {
            std::lock_guard<std::mutex> lock(m_w.mutex);
            std::exception_ptr batchError;
            try {
                Transaction tx(m_w.db);
                for (Job* job : batch) {
                    // Gives the job a savepoint of its own, so that one failing job, such as a
                    // duplicate user name, undoes its own changes and not those of its neighbours.
                    exec(m_w, "SAVEPOINT job");
                    try {
                        (*job->run)();
                        exec(m_w, "RELEASE job");
                    } catch (...) {
                        job->error = std::current_exception();
                        // ROLLBACK TO undoes the changes but keeps the savepoint open, so RELEASE
                        // has to follow. If SQLite has already rolled back the whole transaction,
                        // for instance on a full disk, this throws and the outer handler fails the
                        // batch.
                        exec(m_w, "ROLLBACK TO job");
                        exec(m_w, "RELEASE job");
                    }
                }
                tx.commit();
            } catch (...) {
                batchError = std::current_exception(); // nothing of this batch was stored
            }
            // Also replaces the outcome of jobs that ran without error, because their changes are
            // gone with the transaction.
            if (batchError)
                for (Job* job : batch)
                    job->error = batchError;
        }
        {
            std::lock_guard<std::mutex> lock(m_queueMutex);
            // Set only after the commit, under the mutex the callers wait with. From here on a
            // caller may return and its Job vanish, so the pointers in batch must not be used
            // again.
            for (Job* job : batch)
                job->done = true;
        }
        m_queueCv.notify_all();
    }
}

// ---- accounts ----

namespace {
    // Reads columns 0 to 5 by position, so a query that feeds it has to begin with id, name,
    // pwhash, nickname, unique_number, remark in this order; further columns are ignored.
    template <class S> User userFrom(const S& st)
    {
        User u;
        u.id = st.i64(0);
        u.name = st.text(1);
        u.pwhash = st.text(2);
        u.nickName = st.text(3);
        u.uniqueNumber = st.text(4);
        u.remark = st.text(5);
        return u;
    }
} // namespace

// Returns the new id. The UNIQUE columns decide about duplicates, so two simultaneous additions of
// one name cannot both succeed.
int64_t Store::addUser(const User& u)
{
    int64_t id = 0;
    write([&] {
        Stmt st(m_w,
                "INSERT INTO users(name, pwhash, nickname, unique_number, remark, created) "
                "VALUES(?, ?, ?, ?, ?, strftime('%s','now'))");
        st.bind(u.name).bind(u.pwhash).bind(u.nickName).bind(u.uniqueNumber).bind(u.remark);
        try {
            st.run();
        } catch (const StoreError&) {
            // The connection reports extended codes, whose low byte is the general one: a UNIQUE
            // violation is 2067, and 2067 & 0xff is 19, SQLITE_CONSTRAINT. Other failures pass on
            // unchanged.
            if ((st.lastError() & 0xff) == SQLITE_CONSTRAINT)
                throw StoreError("a user with this name or unique number exists already");
            throw;
        }
        id = sqlite3_last_insert_rowid(m_w.db);
    });
    return id;
}

// Returns false when there is no such name. Foreign keys take the user's tokens, codes, group
// memberships and known logins along, while pack and unpack records stay with their user_id set to
// null.
bool Store::removeUser(const std::string& name)
{
    bool removed = false;
    write([&] {
        Stmt st(m_w, "DELETE FROM users WHERE name = ?");
        st.bind(name).run();
        // Counts only rows deleted from users; rows removed by the cascade are not included.
        removed = sqlite3_changes(m_w.db) > 0;
    });
    return removed;
}

bool Store::removeUserById(int64_t id)
{
    bool removed = false;
    write([&] {
        Stmt st(m_w, "DELETE FROM users WHERE id = ?");
        st.bind(id).run();
        removed = sqlite3_changes(m_w.db) > 0;
    });
    return removed;
}

std::optional<User> Store::userByName(const std::string& name)
{
    Conn& c = reader();
    std::lock_guard<std::mutex> lock(c.mutex);
    Stmt st(c, "SELECT id, name, pwhash, nickname, unique_number, remark FROM users WHERE name = ?");
    st.bind(name);
    if (!st.step())
        return std::nullopt;
    return userFrom(st);
}

std::optional<User> Store::userById(int64_t id)
{
    Conn& c = reader();
    std::lock_guard<std::mutex> lock(c.mutex);
    Stmt st(c, "SELECT id, name, pwhash, nickname, unique_number, remark FROM users WHERE id = ?");
    st.bind(id);
    if (!st.step())
        return std::nullopt;
    return userFrom(st);
}

std::vector<User> Store::listUsers()
{
    Conn& c = reader();
    std::lock_guard<std::mutex> lock(c.mutex);
    Stmt st(c, "SELECT id, name, pwhash, nickname, unique_number, remark FROM users ORDER BY id");
    std::vector<User> out;
    while (st.step())
        out.push_back(userFrom(st));
    return out;
}

// Only a snapshot: another writer may take the number afterwards, and then the UNIQUE column makes
// addUser() fail.
bool Store::uniqueNumberTaken(const std::string& number)
{
    Conn& c = reader();
    std::lock_guard<std::mutex> lock(c.mutex);
    Stmt st(c, "SELECT 1 FROM users WHERE unique_number = ?");
    st.bind(number);
    return st.step();
}

// Returns the id of the group with this name, new or old. An existing group keeps its remark.
int64_t Store::addGroup(const std::string& name, const std::string& remark)
{
    int64_t id = 0;
    write([&] {
        {
            Stmt st(m_w, "INSERT INTO groups(name, remark) VALUES(?, ?) ON CONFLICT(name) DO NOTHING");
            st.bind(name).bind(remark).run();
        }
        // The id is looked up by name because a skipped insert does not update the last insert
        // rowid.
        Stmt st(m_w, "SELECT id FROM groups WHERE name = ?");
        st.bind(name);
        id = st.step() ? st.i64(0) : 0;
    });
    return id;
}

void Store::addGroupMember(int64_t groupId, int64_t userId)
{
    write([&] {
        // A membership that exists already is skipped silently. IGNORE does not cover foreign
        // keys, so an unknown group or user still throws.
        Stmt st(m_w, "INSERT OR IGNORE INTO group_members(group_id, user_id) VALUES(?, ?)");
        st.bind(groupId).bind(userId).run();
    });
}

bool Store::removeGroup(const std::string& name)
{
    bool removed = false;
    write([&] {
        Stmt st(m_w, "DELETE FROM groups WHERE name = ?");
        st.bind(name).run();
        removed = sqlite3_changes(m_w.db) > 0;
    });
    return removed;
}

std::vector<Group> Store::listGroups()
{
    Conn& c = reader();
    std::lock_guard<std::mutex> lock(c.mutex);
    std::vector<Group> out;
    {
        Stmt st(c, "SELECT id, name, remark FROM groups ORDER BY id");
        while (st.step())
            out.push_back(Group {st.i64(0), st.text(1), st.text(2), {}});
    }
    for (Group& g : out) {
        // Reuses the same cached statement for each group; leaving the loop body resets it, so
        // binding starts again at the first parameter.
        Stmt st(c,
                "SELECT u.id, u.name, u.pwhash, u.nickname, u.unique_number, u.remark FROM group_members m "
                "JOIN users u ON u.id = m.user_id WHERE m.group_id = ? ORDER BY u.id");
        st.bind(g.id);
        while (st.step())
            g.members.push_back(userFrom(st));
    }
    return out;
}

// Pages through one combined list, matching users first and matching groups after them. With 5
// matching users, offset 3 and limit 4 give users 4 and 5 and groups 1 and 2; offset 7 then goes
// on at group 3. instr looks for plain text, so % and _ are no wildcards, and SQLite's built-in
// lower() folds ASCII letters only.
std::vector<Store::SearchHit> Store::search(const std::string& text, int64_t offset, int64_t limit)
{
    Conn& c = reader();
    std::lock_guard<std::mutex> lock(c.mutex);
    std::vector<SearchHit> out;
    int64_t userMatches = 0;
    {
        // The number of matching users is needed even when the page lies beyond them, to turn the
        // offset into one within the groups.
        Stmt st(c,
                "SELECT count(*) FROM users WHERE instr(lower(nickname), lower(?1)) > 0 "
                "OR instr(lower(remark), lower(?1)) > 0 OR instr(lower(unique_number), lower(?1)) > 0");
        st.bind(text);
        if (st.step())
            userMatches = st.i64(0);
    }
    if (offset < userMatches) {
        Stmt st(c,
                "SELECT id, name, pwhash, nickname, unique_number, remark FROM users "
                "WHERE instr(lower(nickname), lower(?1)) > 0 OR instr(lower(remark), lower(?1)) > 0 "
                "OR instr(lower(unique_number), lower(?1)) > 0 ORDER BY id LIMIT ?2 OFFSET ?3");
        st.bind(text).bind(limit).bind(offset);
        while (st.step()) {
            SearchHit h;
            h.user = userFrom(st);
            out.push_back(std::move(h));
        }
    }
    int64_t left = limit - static_cast<int64_t>(out.size());
    if (left > 0) {
        // In the example, offset 3 lies within the 5 users, so groups start at 0; offset 7 gives 7
        // - 5 = 2.
        int64_t groupOffset = offset > userMatches ? offset - userMatches : 0;
        Stmt st(c,
                "SELECT id, name, remark FROM groups WHERE instr(lower(name), lower(?1)) > 0 "
                "ORDER BY id LIMIT ?2 OFFSET ?3");
        st.bind(text).bind(left).bind(groupOffset);
        while (st.step()) {
            SearchHit h;
            h.isGroup = true;
            h.group = Group {st.i64(0), st.text(1), st.text(2), {}};
            out.push_back(std::move(h));
        }
    }
    for (SearchHit& h : out) {
        if (!h.isGroup)
            continue;
        Stmt st(c,
                "SELECT u.id, u.name, u.pwhash, u.nickname, u.unique_number, u.remark FROM group_members m "
                "JOIN users u ON u.id = m.user_id WHERE m.group_id = ? ORDER BY u.id");
        st.bind(h.group.id);
        while (st.step())
            h.group.members.push_back(userFrom(st));
    }
    return out;
}

// Users this packer allowed in a record, each once, the most recently allowed first. If record 7
// allows A and B and record 9 allows B, then B has 9 and A has 7, so B comes first. The join drops
// ids whose account is gone.
std::vector<User> Store::latelyAllowedUsers(int64_t packerId, int limit)
{
    Conn& c = reader();
    std::lock_guard<std::mutex> lock(c.mutex);
    Stmt st(c,
            "SELECT u.id, u.name, u.pwhash, u.nickname, u.unique_number, u.remark, max(p.id) AS last "
            "FROM pack_records p JOIN pack_allowed_users a ON a.record_id = p.id "
            "JOIN users u ON u.id = a.user_id WHERE p.user_id = ? "
            "GROUP BY u.id ORDER BY last DESC LIMIT ?");
    st.bind(packerId).bind(static_cast<int64_t>(limit));
    std::vector<User> out;
    while (st.step())
        out.push_back(userFrom(st));
    return out;
}

// ---- tokens ----

void Store::addLogin(const std::string& tokenHash, int64_t userId, int64_t now, int64_t expires,
                     const std::string& address)
{
    // Token and address are stored in one job, so a login is recorded completely or not at all.
    // max() keeps last_seen from moving backwards when an older time is written later.
    write([&] {
        {
            Stmt st(m_w, "INSERT INTO tokens(hash, user_id, created, expires) VALUES(?, ?, ?, ?)");
            st.bind(tokenHash).bind(userId).bind(now).bind(expires).run();
        }
        Stmt st(m_w,
                "INSERT INTO known_logins(user_id, address, last_seen) VALUES(?, ?, ?) "
                "ON CONFLICT(user_id, address) DO UPDATE SET last_seen = max(last_seen, excluded.last_seen)");
        st.bind(userId).bind(address).bind(now).run();
    });
}

// The limit is inclusive: an address last seen exactly at since still counts.
bool Store::knownLogin(int64_t userId, const std::string& address, int64_t since)
{
    Conn& c = reader();
    std::lock_guard<std::mutex> lock(c.mutex);
    Stmt st(c, "SELECT 1 FROM known_logins WHERE user_id = ? AND address = ? AND last_seen >= ?");
    st.bind(userId).bind(address).bind(since);
    return st.step();
}

void Store::pruneKnownLogins(int64_t before, int64_t keep)
{
    write([&] {
        {
            Stmt st(m_w, "DELETE FROM known_logins WHERE last_seen < ?");
            st.bind(before).run();
        }
        // The newest `keep` stay; the index on last_seen finds the cut without sorting the table.
        Stmt st(m_w,
                "DELETE FROM known_logins WHERE last_seen < (SELECT last_seen FROM known_logins "
                "ORDER BY last_seen DESC LIMIT 1 OFFSET ?)");
        // OFFSET skips the newest keep rows and the next one sets the cut: with keep 2 and times
        // 50, 40, 30, 20 the cut is 30 and the row at 20 goes. With no more than keep rows the
        // subquery is NULL, the comparison is never true and nothing is deleted.
        st.bind(keep).run();
    });
}

// A token expires at the second named in expires: with expires 100 it is accepted at 99 and
// refused at 100. Expired rows are refused here whether or not they have been pruned.
std::optional<int64_t> Store::tokenUser(const std::string& tokenHash, int64_t now)
{
    Conn& c = reader();
    std::lock_guard<std::mutex> lock(c.mutex);
    Stmt st(c, "SELECT user_id FROM tokens WHERE hash = ? AND expires > ?");
    st.bind(tokenHash).bind(now);
    if (!st.step())
        return std::nullopt;
    return st.i64(0);
}

void Store::removeToken(const std::string& tokenHash)
{
    write([&] {
        Stmt st(m_w, "DELETE FROM tokens WHERE hash = ?");
        st.bind(tokenHash).run();
    });
}

void Store::pruneTokens(int64_t now)
{
    write([&] {
        // The exact opposite of the test in tokenUser(), so pruning removes only tokens that are
        // refused already.
        Stmt st(m_w, "DELETE FROM tokens WHERE expires <= ?");
        st.bind(now).run();
    });
}

// ---- verification codes ----

std::optional<CodeState> Store::latestCode(int64_t userId)
{
    Conn& c = reader();
    std::lock_guard<std::mutex> lock(c.mutex);
    // Newest by id, not by time, so two codes created in the same second still have a clear order.
    Stmt st(c,
            "SELECT id, code, created, expires, attempts, voided FROM codes WHERE user_id = ? "
            "ORDER BY id DESC LIMIT 1");
    st.bind(userId);
    if (!st.step())
        return std::nullopt;
    CodeState code;
    code.id = st.i64(0);
    code.code = st.text(1);
    code.created = st.i64(2);
    code.expires = st.i64(3);
    code.attempts = static_cast<int>(st.i64(4));
    if (st.i64(5) != 0)
        code.expires = 0; // a voided code counts as expired
    return code;
}

// The code and its outbox entry are written in one job, so neither exists without the other.
void Store::addCode(int64_t userId, const std::string& userName, const std::string& code, int64_t now, int64_t expires)
{
    write([&] {
        {
            Stmt st(m_w, "INSERT INTO codes(user_id, code, created, expires) VALUES(?, ?, ?, ?)");
            st.bind(userId).bind(code).bind(now).bind(expires).run();
        }
        Stmt st(m_w, "INSERT INTO outbox(user_id, user_name, code, created) VALUES(?, ?, ?, ?)");
        st.bind(userId).bind(userName).bind(code).bind(now).run();
    });
}

// Stores the values it is given and does not add to the old count. A caller that read the count
// with latestCode() has to keep others out until this returns, or an attempt goes uncounted.
void Store::setCodeAttempts(int64_t codeId, int attempts, bool voided)
{
    write([&] {
        Stmt st(m_w, "UPDATE codes SET attempts = ?, voided = ? WHERE id = ?");
        st.bind(static_cast<int64_t>(attempts)).bind(static_cast<int64_t>(voided ? 1 : 0)).bind(codeId).run();
    });
}

std::vector<OutboxRow> Store::outbox(const std::string& userName, int limit)
{
    Conn& c = reader();
    std::lock_guard<std::mutex> lock(c.mutex);
    Stmt st(c,
            "SELECT id, user_id, user_name, code, created FROM outbox WHERE ?1 = '' OR user_name = ?1 "
            "ORDER BY id DESC LIMIT ?2");
    st.bind(userName).bind(static_cast<int64_t>(limit));
    std::vector<OutboxRow> out;
    while (st.step())
        out.push_back(OutboxRow {st.i64(0), st.i64(1), st.text(2), st.text(3), st.i64(4)});
    return out;
}

// ---- devices ----

void Store::registerDevice(const std::string& mac, int64_t now)
{
    // A new device starts with seen 1 from the column default; registering it again makes that 2,
    // moves last_seen and leaves first_seen alone.
    write([&] {
        Stmt st(m_w,
                "INSERT INTO devices(mac, first_seen, last_seen) VALUES(?1, ?2, ?2) "
                "ON CONFLICT(mac) DO UPDATE SET last_seen = ?2, seen = seen + 1");
        st.bind(mac).bind(now).run();
    });
}

int64_t Store::deviceCount()
{
    Conn& c = reader();
    std::lock_guard<std::mutex> lock(c.mutex);
    return scalar(c, "SELECT count(*) FROM devices");
}

// ---- records ----

bool Store::addPackRecord(const PackRecord& r, int64_t now)
{
    bool added = false;
    write([&] {
        {
            // Check and insert cannot be separated by another write, since both run in one
            // transaction that holds the write lock.
            Stmt st(m_w, "SELECT 1 FROM pack_records WHERE file_id = ?");
            st.bind(r.fileId);
            if (st.step())
                return; // registered already: this record is refused
        }
        int64_t id = 0;
        {
            Stmt st(m_w,
                    "INSERT INTO pack_records(file_id, file_name, file_size, permission, begin_time, end_time, mac, "
                    "unique_sign, cpuid, client_user_id, user_id, created) VALUES(?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)");
            st.bind(r.fileId).bind(r.fileName).bind(r.fileSize).bind(r.permission).bind(r.beginTime).bind(r.endTime);
            st.bind(r.mac).bind(r.uniqueSign).bind(r.cpuid).bind(r.clientUserId).bind(r.packerId).bind(now);
            st.run();
            // Read before the lists are inserted, because those inserts change the last insert
            // rowid.
            id = sqlite3_last_insert_rowid(m_w.db);
        }
        // pos keeps the order of the list, which packRecord() restores; it is also part of the
        // key, so the same user may appear twice.
        for (size_t i = 0; i < r.userIds.size(); ++i) {
            Stmt st(m_w, "INSERT INTO pack_allowed_users(record_id, pos, user_id) VALUES(?, ?, ?)");
            st.bind(id).bind(static_cast<int64_t>(i)).bind(r.userIds[i]).run();
        }
        for (size_t i = 0; i < r.devices.size(); ++i) {
            Stmt st(m_w, "INSERT INTO pack_allowed_devices(record_id, pos, device) VALUES(?, ?, ?)");
            st.bind(id).bind(static_cast<int64_t>(i)).bind(r.devices[i]).run();
        }
        added = true;
    });
    return added;
}

// A file may be unpacked many times, so file_id is not unique here, and it need not match a pack
// record.
void Store::addUnpackRecord(const UnpackRecord& r, int64_t now)
{
    write([&] {
        Stmt st(m_w,
                "INSERT INTO unpack_records(file_id, file_name, file_size, time, mac, unique_sign, cpuid, "
                "client_user_id, user_id, created) VALUES(?, ?, ?, ?, ?, ?, ?, ?, ?, ?)");
        st.bind(r.fileId).bind(r.fileName).bind(r.fileSize).bind(r.time).bind(r.mac).bind(r.uniqueSign).bind(r.cpuid);
        st.bind(r.clientUserId).bind(r.unpackerId).bind(now);
        st.run();
    });
}

std::optional<PackRecord> Store::packRecord(const std::string& fileId)
{
    Conn& c = reader();
    std::lock_guard<std::mutex> lock(c.mutex);
    PackRecord r;
    {
        Stmt st(c,
                "SELECT id, file_id, file_name, file_size, permission, begin_time, end_time, mac, "
                "unique_sign, cpuid, client_user_id, user_id FROM pack_records WHERE file_id = ?");
        st.bind(fileId);
        if (!st.step())
            return std::nullopt;
        r.id = st.i64(0);
        r.fileId = st.text(1);
        r.fileName = st.text(2);
        r.fileSize = st.text(3);
        r.permission = st.text(4);
        r.beginTime = st.text(5);
        r.endTime = st.text(6);
        r.mac = st.text(7);
        r.uniqueSign = st.text(8);
        r.cpuid = st.text(9);
        r.clientUserId = st.text(10);
        // Null when no packer was given or the account has since been removed; packerId then stays
        // unset.
        if (!st.isNull(11))
            r.packerId = st.i64(11);
    }
    {
        Stmt st(c, "SELECT user_id FROM pack_allowed_users WHERE record_id = ? ORDER BY pos");
        st.bind(r.id);
        while (st.step())
            r.userIds.push_back(st.i64(0));
    }
    {
        Stmt st(c, "SELECT device FROM pack_allowed_devices WHERE record_id = ? ORDER BY pos");
        st.bind(r.id);
        while (st.step())
            r.devices.push_back(st.text(0));
    }
    return r;
}

// Expects file name, file size, creation time and the other party's nickname in columns 0 to 3, so
// packLog() and unpackLog() must keep that order. The caller binds the statement first and holds
// its connection.
std::vector<LogRow> Store::readLogRows(Stmt& st)
{
    std::vector<LogRow> out;
    while (st.step())
        out.push_back(LogRow {st.text(3), st.text(0), st.text(1), formatLocalTime(st.i64(2))});
    return out;
}

std::vector<LogRow> Store::packLog(int64_t userId, int limit)
{
    Conn& c = reader();
    std::lock_guard<std::mutex> lock(c.mutex);
    // The nickname is that of the latest unpacker whose account still exists. It comes from a
    // subquery, so a file that nobody has unpacked still gives a row.
    Stmt st(c,
            "SELECT p.file_name, p.file_size, p.created, "
            "coalesce((SELECT u.nickname FROM unpack_records r JOIN users u ON u.id = r.user_id "
            "WHERE r.file_id = p.file_id ORDER BY r.id DESC LIMIT 1), '') "
            "FROM pack_records p WHERE p.user_id = ? ORDER BY p.id DESC LIMIT ?");
    st.bind(userId).bind(static_cast<int64_t>(limit));
    return readLogRows(st);
}

std::vector<LogRow> Store::unpackLog(int64_t userId, int limit)
{
    Conn& c = reader();
    std::lock_guard<std::mutex> lock(c.mutex);
    // The subquery needs no LIMIT, as file_id is unique among pack records and yields one packer
    // at most.
    Stmt st(c,
            "SELECT r.file_name, r.file_size, r.created, "
            "coalesce((SELECT u.nickname FROM pack_records p JOIN users u ON u.id = p.user_id "
            "WHERE p.file_id = r.file_id), '') "
            "FROM unpack_records r WHERE r.user_id = ? ORDER BY r.id DESC LIMIT ?");
    st.bind(userId).bind(static_cast<int64_t>(limit));
    return readLogRows(st);
}

void Store::addJudgment(const std::string& fileId, std::optional<int64_t> userId, const std::string& mac,
                        const std::string& vnxHash, int code, const std::string& reason, int64_t now)
{
    write([&] {
        Stmt st(m_w,
                "INSERT INTO judgments(file_id, user_id, mac, vnx_hash, code, reason, created) "
                "VALUES(?, ?, ?, ?, ?, ?, ?)");
        st.bind(fileId).bind(userId).bind(mac).bind(vnxHash).bind(static_cast<int64_t>(code)).bind(reason).bind(now);
        st.run();
    });
}

// ---- feedback, notices, versions ----

void Store::addFeedback(std::optional<int64_t> userId, const std::string& content, const std::string& typesJson,
                        int64_t now)
{
    write([&] {
        Stmt st(m_w, "INSERT INTO feedback(user_id, content, types, created) VALUES(?, ?, ?, ?)");
        st.bind(userId).bind(content).bind(typesJson).bind(now).run();
    });
}

std::vector<Feedback> Store::listFeedback(int limit)
{
    Conn& c = reader();
    std::lock_guard<std::mutex> lock(c.mutex);
    Stmt st(c, "SELECT id, user_id, content, types, created FROM feedback ORDER BY id DESC LIMIT ?");
    st.bind(static_cast<int64_t>(limit));
    std::vector<Feedback> out;
    while (st.step()) {
        Feedback f;
        f.id = st.i64(0);
        // Tells feedback without a user from a user id: i64() would read NULL as 0.
        if (!st.isNull(1))
            f.userId = st.i64(1);
        f.content = st.text(2);
        f.typesJson = st.text(3);
        f.created = st.i64(4);
        out.push_back(std::move(f));
    }
    return out;
}

int64_t Store::addNotice(const std::string& content, int64_t now)
{
    int64_t id = 0;
    write([&] {
        Stmt st(m_w, "INSERT INTO notices(content, created) VALUES(?, ?)");
        st.bind(content).bind(now).run();
        id = sqlite3_last_insert_rowid(m_w.db);
    });
    return id;
}

std::vector<Notice> Store::notices(int limit)
{
    Conn& c = reader();
    std::lock_guard<std::mutex> lock(c.mutex);
    Stmt st(c, "SELECT id, content FROM notices ORDER BY id DESC LIMIT ?");
    st.bind(static_cast<int64_t>(limit));
    std::vector<Notice> out;
    while (st.step())
        out.push_back(Notice {st.i64(0), st.text(1)});
    return out;
}

void Store::publishVersion(const std::string& number, const std::string& fileUrl, int64_t now)
{
    write([&] {
        Stmt st(m_w, "INSERT INTO versions(number, file_url, created) VALUES(?, ?, ?)");
        st.bind(number).bind(fileUrl).bind(now).run();
    });
}

// The version published last is the current one, whatever its number, so publishing an older
// number again makes that one current.
std::optional<Version> Store::currentVersion()
{
    Conn& c = reader();
    std::lock_guard<std::mutex> lock(c.mutex);
    Stmt st(c, "SELECT number, file_url FROM versions ORDER BY id DESC LIMIT 1");
    if (!st.step())
        return std::nullopt;
    return Version {st.text(0), st.text(1)};
}

// One lock covers the whole series, so scalar() can use the connection repeatedly, but each count
// is a query of its own and writes may fall between them.
std::map<std::string, int64_t> Store::counts()
{
    Conn& c = reader();
    std::lock_guard<std::mutex> lock(c.mutex);
    std::map<std::string, int64_t> out;
    out["users"] = scalar(c, "SELECT count(*) FROM users");
    out["groups"] = scalar(c, "SELECT count(*) FROM groups");
    out["tokens"] = scalar(c, "SELECT count(*) FROM tokens");
    out["known_logins"] = scalar(c, "SELECT count(*) FROM known_logins");
    out["devices"] = scalar(c, "SELECT count(*) FROM devices");
    out["pack_records"] = scalar(c, "SELECT count(*) FROM pack_records");
    out["unpack_records"] = scalar(c, "SELECT count(*) FROM unpack_records");
    out["judgments"] = scalar(c, "SELECT count(*) FROM judgments");
    out["feedback"] = scalar(c, "SELECT count(*) FROM feedback");
    out["notices"] = scalar(c, "SELECT count(*) FROM notices");
    out["versions"] = scalar(c, "SELECT count(*) FROM versions");
    out["outbox"] = scalar(c, "SELECT count(*) FROM outbox");
    return out;
}

// ---- time ----

std::string formatLocalTime(int64_t t)
{
    time_t tt = static_cast<time_t>(t);
    struct tm tm
    {
    };
    // The variant with a caller's buffer, since several threads may format times at once.
    localtime_r(&tt, &tm);
    char buf[32];
    strftime(buf, sizeof buf, "%Y-%m-%d %H:%M:%S", &tm);
    return buf;
}

// The reverse of formatLocalTime(), again in the server's time zone; returns nothing for text of
// another shape or a date that does not exist.
std::optional<int64_t> parseLocalTime(const std::string& text)
{
    // Exactly "dddd-dd-dd dd:dd:dd".
    static const char pattern[] = "dddd-dd-dd dd:dd:dd";
    // sizeof counts the terminating zero, so the required length is 20 - 1 = 19. With the length
    // checked, the loop cannot run past the pattern.
    if (text.size() != sizeof pattern - 1)
        return std::nullopt;
    for (size_t i = 0; i < text.size(); ++i) {
        if (pattern[i] == 'd' ? !(text[i] >= '0' && text[i] <= '9') : text[i] != pattern[i])
            return std::nullopt;
    }
    // The pattern check has left only digits at these positions, so stoi cannot fail.
    auto num = [&](size_t pos, size_t len) { return std::stoi(text.substr(pos, len)); };
    struct tm tm
    {
    };
    // struct tm counts years from 1900 and months from 0: 2024-02 becomes 124 and 1.
    tm.tm_year = num(0, 4) - 1900;
    tm.tm_mon = num(5, 2) - 1;
    tm.tm_mday = num(8, 2);
    tm.tm_hour = num(11, 2);
    tm.tm_min = num(14, 2);
    tm.tm_sec = num(17, 2);
    // Leaves it to mktime to find out whether daylight saving time applies on that date.
    tm.tm_isdst = -1;
    // mktime rewrites its argument, so it works on a copy and the typed fields remain for
    // comparison. 2024-02-31 comes back as 2 March and is refused by its month. The hour is not
    // compared: 25 o'clock already shows as a changed day, while an hour skipped by daylight
    // saving may come back shifted.
    struct tm check = tm;
    time_t t = mktime(&check);
    // -1 is mktime's error value, so the one second before the epoch is refused as well.
    if (t == static_cast<time_t>(-1))
        return std::nullopt;
    // mktime normalises out-of-range fields (31 February, 25 o'clock): refuse those.
    if (check.tm_year != tm.tm_year || check.tm_mon != tm.tm_mon || check.tm_mday != tm.tm_mday
        || check.tm_min != tm.tm_min || check.tm_sec != tm.tm_sec)
        return std::nullopt;
    return static_cast<int64_t>(t);
}

} // namespace vnxsvc
