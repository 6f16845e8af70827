/*
 * Carries out one administration command against the data folder and turns the outcome into an
 * exit code, 0 for success and 2 for failure. Where a command takes options, its arguments are
 * split, checked against the names that command knows, and only then used to change the store or
 * the picture and package folders. Files are copied in under a temporary name and renamed before
 * their address is printed or recorded. Results go to stdout, while a failure is reported on
 * stderr by one shared helper.
 */
#include "Admin.h"

#include "Crypto.h"
#include "Service.h"
#include "Store.h"

#include <nlohmann/json.hpp>
#include <sodium.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <iostream>
#include <map>
#include <sstream>
#include <sys/stat.h>
#include <unistd.h>

namespace vnxsvc {

namespace {

    struct Args
    {
        // Keyed by the option name without its dashes; an option given twice keeps its last value.
        std::map<std::string, std::string> opts;
        // Arguments that belong to no option. checkOnly refuses a command that has any.
        std::vector<std::string> words;
    };

    // Accepts both spellings: "--name=bob" and "--name bob" each store "bob" under "name". The
    // caller sets from to skip the command words, 2 for "user add" and 1 for "outbox". Names are
    // not judged here, so checkOnly has to follow.
    bool splitArgs(const std::vector<std::string>& in, size_t from, Args& out, std::string& err)
    {
        for (size_t i = from; i < in.size(); ++i) {
            const std::string& a = in[i];
            if (a.rfind("--", 0) == 0) {
                std::string name = a.substr(2);
                size_t eq = name.find('=');
                // Only the first '=' splits, so --content=a=b gives the value "a=b", and --remark=
                // gives an empty value.
                if (eq != std::string::npos) {
                    out.opts[name.substr(0, eq)] = name.substr(eq + 1);
                } else if (i + 1 < in.size()) {
                    // The next argument is the value even when it starts with dashes. Moving i on
                    // keeps the loop from reading it a second time as an option or a word.
                    out.opts[name] = in[++i];
                } else {
                    err = a + " needs a value";
                    return false;
                }
            } else {
                out.words.push_back(a);
            }
        }
        return true;
    }

    // def stands in only for an option that is absent; one given with an empty value returns the
    // empty text.
    std::string opt(const Args& a, const char* key, const std::string& def = {})
    {
        auto it = a.opts.find(key);
        return it == a.opts.end() ? def : it->second;
    }

    // Stops at the first option outside the allowed names, or at a loose word, so a mistyped
    // option ends the command with a message before anything is changed.
    bool checkOnly(const Args& a, std::initializer_list<const char*> allowed, std::string& err)
    {
        for (auto& kv : a.opts) {
            bool ok = false;
            for (const char* k : allowed)
                ok = ok || kv.first == k;
            if (!ok) {
                err = "unknown option --" + kv.first;
                return false;
            }
        }
        if (!a.words.empty()) {
            err = "unexpected argument " + a.words.front();
            return false;
        }
        return true;
    }

    // Leaves the judgement to the JSON library: dump() in its default strict mode throws when a
    // string is not valid UTF-8. The dumped text itself is not needed.
    bool validUtf8(const std::string& s)
    {
        try {
            (void)nlohmann::json(s).dump();
            return true;
        } catch (const nlohmann::json::exception&) {
            return false;
        }
    }

    // The name becomes part of a path and of a URL, so it is held to characters that need no
    // escaping in either. Refusing a leading dot rules out "." and ".." and keeps names apart from
    // copyInto's temporary files, which start with one. The 200-character limit leaves room for
    // the five characters copyInto adds.
    bool safeFileName(const std::string& name)
    {
        if (name.empty() || name[0] == '.' || name.size() > 200)
            return false;
        for (char c : name)
            if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' || c == '-'
                  || c == '_'))
                return false;
        return true;
    }

    // A path ending in '/' gives an empty name, which safeFileName then refuses; so does an option
    // that was not given.
    std::string baseName(const std::string& path)
    {
        size_t slash = path.find_last_of('/');
        return slash == std::string::npos ? path : path.substr(slash + 1);
    }

    // Copies src into folder/name through a temporary file, so a served file is never seen half-written.
    bool copyInto(const std::string& src, const std::string& folder, const std::string& name, std::string& err)
    {
        ::mkdir(folder.c_str(), 0755);
        // The source is opened before the temporary file is made, so an unreadable source leaves
        // nothing to clean up.
        std::ifstream in(src, std::ios::binary);
        if (!in) {
            err = "cannot read " + src;
            return false;
        }
        // The temporary file lies in the target folder itself, because rename replaces a file in
        // one step only within one file system. For a.png it is ".a.png.tmp".
        std::string tmp = folder + "/." + name + ".tmp";
        {
            // The inner block closes the stream before the file is synced and renamed. An empty
            // source also ends in the error branch, since inserting no characters sets the
            // stream's failbit.
            std::ofstream out(tmp, std::ios::binary | std::ios::trunc);
            out << in.rdbuf();
            out.flush();
            if (!out) {
                err = "cannot write " + tmp;
                ::unlink(tmp.c_str());
                return false;
            }
        }
        // The content is pushed to disk before the rename gives it its final name; in the other
        // order, a power loss could leave that name on incomplete data.
        int fd = ::open(tmp.c_str(), O_RDONLY | O_CLOEXEC);
        if (fd >= 0) {
            ::fsync(fd);
            ::close(fd);
        }
        // An existing file of the same name is replaced here in one step; a reader that already
        // has the old one open keeps the old content.
        if (::rename(tmp.c_str(), (folder + "/" + name).c_str()) != 0) {
            err = "cannot write " + folder + "/" + name + ": " + std::strerror(errno);
            ::unlink(tmp.c_str());
            return false;
        }
        return true;
    }

    // ok tells only whether the file could be opened. An empty file gives ok = true and an empty
    // string, so the caller has to check for emptiness itself.
    std::string readFile(const std::string& path, bool& ok)
    {
        std::ifstream in(path, std::ios::binary);
        ok = static_cast<bool>(in);
        std::stringstream ss;
        ss << in.rdbuf();
        return ss.str();
    }

    // Empty parts are dropped, so "a,,b," gives "a" and "b". Spaces are kept: "a, b" gives "a" and
    // " b".
    std::vector<std::string> splitComma(const std::string& s)
    {
        std::vector<std::string> out;
        std::string cur;
        for (char c : s) {
            if (c == ',') {
                if (!cur.empty())
                    out.push_back(cur);
                cur.clear();
            } else {
                cur.push_back(c);
            }
        }
        if (!cur.empty())
            out.push_back(cur);
        return out;
    }

    // Returns the exit code so that a caller can report and leave in one statement.
    int fail(const std::string& msg)
    {
        std::cerr << "varnix-service: " << msg << "\n";
        return 2;
    }

} // namespace

// args must hold at least the command word, as args[0] is read without asking. Each matching
// branch returns by itself, so reaching the end means that no command matched.
int runAdmin(const Config& cfg, const std::vector<std::string>& args)
{
    // libsodium has to be initialised before the password hashing and the random numbers further
    // down.
    if (!cryptoInit())
        return fail("libsodium cannot be initialised");
    ::mkdir(cfg.dataDir.c_str(), 0700);
    // The folder is made just before this, since the database file lies inside it. An mkdir on an
    // existing folder fails harmlessly, and its result is not looked at.
    Store store(cfg.dataDir + "/varnix.db", cfg.syncFull ? Store::Sync::Full : Store::Sync::Normal);
    const std::string cmd = args[0];
    const std::string sub = args.size() > 1 ? args[1] : std::string();
    Args a;
    std::string err;
    int64_t now = Service::now();

    if (cmd == "user" && sub == "add") {
        if (!splitArgs(args, 2, a, err)
            || !checkOnly(a, {"name", "password", "nickname", "unique-number", "remark", "groups", "exists-ok"}, err))
            return fail(err);
        User u;
        u.name = opt(a, "name");
        // Scripts that set up a demo account on every start pass --exists-ok yes: an existing account is kept as is.
        if (opt(a, "exists-ok") == "yes") {
            // This lookup comes before the password check, so a repeated call for an existing
            // account succeeds without a password. The other options of that call are then
            // ignored.
            if (std::optional<User> old = store.userByName(u.name)) {
                std::cout << "user " << old->name << " exists userId=" << old->id
                          << " uniqueNumber=" << old->uniqueNumber << "\n";
                return 0;
            }
        }
        std::string password = opt(a, "password");
        if (u.name.empty() || password.empty())
            return fail("user add needs --name and --password");
        u.nickName = opt(a, "nickname", u.name);
        u.remark = opt(a, "remark");
        u.uniqueNumber = opt(a, "unique-number");
        if (!validUtf8(u.name) || !validUtf8(u.nickName) || !validUtf8(u.remark) || !validUtf8(u.uniqueNumber))
            return fail("texts must be UTF-8");
        // Without a given number, random ones are drawn until the store reports one as free. The
        // draw is 0 to 99999999, padded to eight digits, so 42 becomes "00000042".
        if (u.uniqueNumber.empty()) {
            do {
                char buf[16];
                std::snprintf(buf, sizeof buf, "%08u", static_cast<unsigned>(randombytes_uniform(100000000)));
                u.uniqueNumber = buf;
            } while (store.uniqueNumberTaken(u.uniqueNumber));
        }
        u.pwhash = hashPassword(password, cfg.pwhashCost);
        // The user is added before the groups, because each membership needs the new id.
        int64_t id = store.addUser(u);
        for (const std::string& g : splitComma(opt(a, "groups")))
            store.addGroupMember(store.addGroup(g, ""), id);
        std::cout << "added user " << u.name << " userId=" << id << " uniqueNumber=" << u.uniqueNumber << "\n";
        return 0;
    }
    if (cmd == "user" && sub == "remove") {
        if (!splitArgs(args, 2, a, err) || !checkOnly(a, {"name"}, err))
            return fail(err);
        if (!store.removeUser(opt(a, "name")))
            return fail("no such user");
        std::cout << "removed user " << opt(a, "name") << "\n";
        return 0;
    }
    if (cmd == "user" && sub == "list") {
        // Turns the groups' member lists round into one comma-joined text per user id. A user in
        // no group gets an empty entry when the row is printed, so the column stays in place.
        std::map<int64_t, std::string> groupsOf;
        for (const Group& g : store.listGroups())
            for (const User& m : g.members)
                groupsOf[m.id] += (groupsOf[m.id].empty() ? "" : ",") + g.name;
        std::cout << "userId\tname\tnickName\tuniqueNumber\tremark\tgroups\n";
        for (const User& u : store.listUsers())
            std::cout << u.id << "\t" << u.name << "\t" << u.nickName << "\t" << u.uniqueNumber << "\t" << u.remark
                      << "\t" << groupsOf[u.id] << "\n";
        return 0;
    }
    if (cmd == "group" && sub == "add") {
        if (!splitArgs(args, 2, a, err) || !checkOnly(a, {"name", "remark"}, err))
            return fail(err);
        if (opt(a, "name").empty() || !validUtf8(opt(a, "name")) || !validUtf8(opt(a, "remark")))
            return fail("group add needs a UTF-8 --name");
        std::cout << "groupId=" << store.addGroup(opt(a, "name"), opt(a, "remark")) << "\n";
        return 0;
    }
    if (cmd == "group" && sub == "remove") {
        if (!splitArgs(args, 2, a, err) || !checkOnly(a, {"name"}, err))
            return fail(err);
        if (!store.removeGroup(opt(a, "name")))
            return fail("no such group");
        std::cout << "removed group " << opt(a, "name") << "\n";
        return 0;
    }
    if (cmd == "group" && sub == "list") {
        for (const Group& g : store.listGroups()) {
            std::cout << g.id << "\t" << g.name << "\t";
            for (size_t i = 0; i < g.members.size(); ++i)
                std::cout << (i ? "," : "") << g.members[i].name;
            std::cout << "\n";
        }
        return 0;
    }
    if (cmd == "notice" && sub == "add") {
        if (!splitArgs(args, 2, a, err) || !checkOnly(a, {"content", "file"}, err))
            return fail(err);
        std::string content = opt(a, "content");
        // A given --file takes the place of --content when both are present.
        if (!opt(a, "file").empty()) {
            bool ok = false;
            content = readFile(opt(a, "file"), ok);
            if (!ok)
                return fail("cannot read " + opt(a, "file"));
        }
        if (content.empty() || !validUtf8(content))
            return fail("notice add needs UTF-8 --content or --file");
        std::cout << "noticeId=" << store.addNotice(content, now) << "\n";
        return 0;
    }
    if (cmd == "picture" && sub == "add") {
        if (!splitArgs(args, 2, a, err) || !checkOnly(a, {"file"}, err))
            return fail(err);
        // Only the last part of the path is kept, so /tmp/a.png is stored as pictures/a.png
        // whatever folder it came from.
        std::string name = baseName(opt(a, "file"));
        if (!safeFileName(name))
            return fail("picture file names may hold only letters, digits, '.', '-' and '_'");
        if (!copyInto(opt(a, "file"), cfg.dataDir + "/pictures", name, err))
            return fail(err);
        std::cout << "url=/varnix/pictures/" << name << "\n";
        return 0;
    }
    if (cmd == "version" && sub == "publish") {
        if (!splitArgs(args, 2, a, err) || !checkOnly(a, {"number", "package"}, err))
            return fail(err);
        std::string number = opt(a, "number");
        std::string name = baseName(opt(a, "package"));
        if (number.empty() || !validUtf8(number))
            return fail("version publish needs --number");
        if (!safeFileName(name))
            return fail("package file names may hold only letters, digits, '.', '-' and '_'");
        // The package is in place before the store names it, so a failed copy leaves the published
        // version as it was.
        if (!copyInto(opt(a, "package"), cfg.dataDir + "/packages", name, err))
            return fail(err);
        std::string url = "/packages/" + name;
        store.publishVersion(number, url, now);
        std::cout << "versionNumber=" << number << " fileUrl=" << url << "\n";
        return 0;
    }
    if (cmd == "version" && sub == "show") {
        if (auto v = store.currentVersion())
            std::cout << "versionNumber=" << v->number << " fileUrl=" << v->fileUrl << "\n";
        else
            std::cout << "no version published\n";
        return 0;
    }
    if (cmd == "outbox") {
        if (!splitArgs(args, 1, a, err) || !checkOnly(a, {"user", "limit"}, err))
            return fail(err);
        // atoi gives 0 for text that is not a number; that and negative values fall back to 20 in
        // the call below.
        int limit = std::atoi(opt(a, "limit", "20").c_str());
        for (const OutboxRow& r : store.outbox(opt(a, "user"), limit > 0 ? limit : 20))
            std::cout << formatLocalTime(r.created) << "\t" << r.userName << "\t" << r.code << "\n";
        return 0;
    }
    if (cmd == "feedback" && sub == "list") {
        if (!splitArgs(args, 2, a, err) || !checkOnly(a, {"limit"}, err))
            return fail(err);
        int limit = std::atoi(opt(a, "limit", "20").c_str());
        for (const Feedback& f : store.listFeedback(limit > 0 ? limit : 20)) {
            // One object is printed per line. An absent user id becomes null, and stored types
            // that do not parse give a discarded value instead of an exception.
            nlohmann::json j = {{"id", f.id},
                                {"userId", f.userId ? nlohmann::json(*f.userId) : nlohmann::json(nullptr)},
                                {"content", f.content},
                                {"types", nlohmann::json::parse(f.typesJson, nullptr, false)},
                                {"createTime", formatLocalTime(f.created)}};
            // The replace handler puts a substitute character where stored text is not valid
            // UTF-8; the default handler would throw and end the listing halfway.
            std::cout << j.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace) << "\n";
        }
        return 0;
    }
    if (cmd == "stats") {
        for (auto& kv : store.counts())
            std::cout << kv.first << "=" << kv.second << "\n";
        return 0;
    }
    // Reached by an unknown command word and by a known one with a wrong second word, such as
    // "user rename".
    std::cerr << usageText();
    return fail("unknown command: " + cmd + (sub.empty() ? "" : " " + sub));
}

} // namespace vnxsvc
