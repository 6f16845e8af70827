/*
 * Builds the service's settings from a config file and the command line, with both sources passing
 * through the same check-and-assign routine. The command line is first only collected, because it
 * decides which config file is read; the file is applied next and the flags last, so a flag
 * overrides the file. Arguments that are not the service's own are handed back in their order for
 * an admin command. The certificate paths are filled in at the end, once the data folder is
 * settled.
 */
#include "Config.h"

#include <fstream>
#include <sys/stat.h>

namespace vnxsvc {

namespace {

    // The names recognised as the service's own flags. Each needs a matching branch in
    // applySetting, and a new setting has to be added in both places: with a branch alone it would
    // work in the config file, but as a flag it would land among the admin arguments. "config" is
    // left out, so a config file cannot name another one.
    const char* const kKeys[] = {"address",
                                 "port",
                                 "data",
                                 "cert",
                                 "key",
                                 "cipher-key",
                                 "pwhash-cost",
                                 "threads",
                                 "token-ttl",
                                 "max-body",
                                 "sync",
                                 "log-requests",
                                 "request-timeout",
                                 "max-connections",
                                 "max-connections-per-address"};

    bool isKey(const std::string& k)
    {
        for (const char* key : kKeys)
            if (k == key)
                return true;
        return false;
    }

    // Takes plain decimal digits only, so signs, spaces and "0x10" are refused. The 18-character
    // limit keeps stoll from overflowing, since 18 digits always fit a long long. out is written
    // even when the number is outside lo..hi, so callers use it only after a true result.
    bool toInt(const std::string& s, long long lo, long long hi, long long& out)
    {
        if (s.empty() || s.size() > 18)
            return false;
        for (char c : s)
            if (c < '0' || c > '9')
                return false;
        out = std::stoll(s);
        return out >= lo && out <= hi;
    }

    // '\r' is among the stripped characters, so lines of a file with Windows line ends read the
    // same. Text of nothing but blanks gives an empty string, and blanks inside the text stay.
    std::string trim(const std::string& s)
    {
        size_t b = s.find_first_not_of(" \t\r\n");
        if (b == std::string::npos)
            return {};
        size_t e = s.find_last_not_of(" \t\r\n");
        return s.substr(b, e - b + 1);
    }

    // True for anything stat can reach at that path, a folder included.
    bool fileExists(const std::string& p)
    {
        struct stat st
        {
        };
        return ::stat(p.c_str(), &st) == 0;
    }

} // namespace

// Each branch checks the value before it assigns, so a refused value leaves cfg as it was. The
// address and the paths are taken as they stand; an empty data folder is caught at the end of
// parseCommandLine, and empty certificate paths get their defaults in finishConfig.
bool applySetting(const std::string& key, const std::string& value, Config& cfg, std::string& err)
{
    long long n = 0;
    if (key == "address") {
        cfg.address = value;
    } else if (key == "port") {
        if (!toInt(value, 0, 65535, n)) {
            err = "port must be 0..65535";
            return false;
        }
        cfg.port = static_cast<int>(n);
    } else if (key == "data") {
        cfg.dataDir = value;
    } else if (key == "cert") {
        cfg.certFile = value;
    } else if (key == "key") {
        cfg.keyFile = value;
    } else if (key == "cipher-key") {
        if (value.empty()) {
            err = "cipher-key must not be empty";
            return false;
        }
        cfg.cipherKey = value;
    } else if (key == "pwhash-cost") {
        // Checked here so that a mistyped cost stops the start, not the first password hashing.
        if (value != "interactive" && value != "moderate" && value != "min") {
            err = "pwhash-cost must be interactive, moderate or min";
            return false;
        }
        cfg.pwhashCost = value;
    } else if (key == "threads") {
        if (!toInt(value, 2, 1024, n)) {
            err = "threads must be 2..1024";
            return false;
        }
        cfg.threads = static_cast<int>(n);
    } else if (key == "request-timeout") {
        if (!toInt(value, 1, 3600, n)) {
            err = "request-timeout must be 1..3600 seconds";
            return false;
        }
        cfg.requestTimeout = static_cast<int>(n);
    } else if (key == "token-ttl") {
        // The upper bound is ten years of 365 days, 315360000 seconds.
        if (!toInt(value, 1, 10LL * 365 * 24 * 3600, n)) {
            err = "token-ttl must be a number of seconds (1 or more)";
            return false;
        }
        cfg.tokenTtl = n;
    } else if (key == "max-body") {
        // The upper bound is 64 MiB, the 67108864 bytes named in the message.
        if (!toInt(value, 1024, 64LL * 1024 * 1024, n)) {
            err = "max-body must be 1024..67108864 bytes";
            return false;
        }
        cfg.maxBody = static_cast<size_t>(n);
    } else if (key == "sync") {
        if (value != "full" && value != "normal") {
            err = "sync must be full or normal";
            return false;
        }
        cfg.syncFull = value == "full";
    } else if (key == "max-connections") {
        if (!toInt(value, 16, 1000000, n)) {
            err = "max-connections must be 16..1000000";
            return false;
        }
        cfg.maxConnections = static_cast<int>(n);
    } else if (key == "max-connections-per-address") {
        if (!toInt(value, 1, 1000000, n)) {
            err = "max-connections-per-address must be 1..1000000";
            return false;
        }
        cfg.maxPerAddress = static_cast<int>(n);
    } else if (key == "log-requests") {
        // "true" is also what parseCommandLine supplies for a bare --log-requests.
        if (value != "0" && value != "1" && value != "true" && value != "false") {
            err = "log-requests must be true or false";
            return false;
        }
        cfg.logRequests = value == "1" || value == "true";
    } else {
        err = "unknown setting: " + key;
        return false;
    }
    return true;
}

// Stops at the first bad line, with the settings of the lines before it already in cfg, so a
// caller must not go on with cfg after false. A key that occurs twice keeps its later value.
bool loadConfigFile(const std::string& path, Config& cfg, std::string& err)
{
    std::ifstream in(path);
    if (!in) {
        err = "cannot read config file " + path;
        return false;
    }
    std::string line;
    int lineNo = 0;
    while (std::getline(in, line)) {
        // Blank lines and comments count too, so the number in a message matches what an editor
        // shows.
        ++lineNo;
        std::string t = trim(line);
        // '#' starts a comment only as the first character after blanks. In "port = 80 # web" the
        // value is "80 # web", which toInt refuses, while a text value may contain '#'.
        if (t.empty() || t[0] == '#')
            continue;
        // The first '=' splits the line, so a value may hold more of them: "cipher-key = a=b"
        // gives "a=b".
        size_t eq = t.find('=');
        if (eq == std::string::npos) {
            err = path + ":" + std::to_string(lineNo) + ": expected key = value";
            return false;
        }
        std::string key = trim(t.substr(0, eq));
        std::string value = trim(t.substr(eq + 1));
        if (!applySetting(key, value, cfg, err)) {
            // Puts the place in front of applySetting's message, as in "service.conf:3: port must
            // be 0..65535".
            err = path + ":" + std::to_string(lineNo) + ": " + err;
            return false;
        }
    }
    // Set only after the whole file was accepted.
    cfg.configFile = path;
    return true;
}

// Works in two passes: the loop sorts argv into flags and rest without touching cfg, then the
// config file and the flags are applied in that order. cfg should come in with its defaults, since
// only settings that are given get changed.
bool parseCommandLine(int argc, char** argv, Config& cfg, std::vector<std::string>& rest, std::string& err)
{
    // Kept as a list in the order given, so of two equal flags the later one is applied last and
    // wins.
    std::vector<std::pair<std::string, std::string>> flags;
    std::string configPath;
    for (int i = 1; i < argc; ++i) {
        std::string a = argv[i];
        if (a.rfind("--", 0) == 0) {
            std::string name = a.substr(2), value;
            bool inlineValue = false;
            size_t eq = name.find('=');
            // "--port=0" becomes name "port" and value "0". The argument itself stays unchanged in
            // a, so one that is not the service's own reaches rest whole.
            if (eq != std::string::npos) {
                value = name.substr(eq + 1);
                name = name.substr(0, eq);
                inlineValue = true;
            }
            if (name == "config" || isKey(name)) {
                // The one flag that may stand without a value. It does not take the next argument,
                // so in "--log-requests user list" the word "user" still goes to rest; switching
                // it off needs the form --log-requests=false.
                if (name == "log-requests" && !inlineValue) {
                    value = "true";
                } else if (!inlineValue) {
                    if (i + 1 >= argc) {
                        err = "--" + name + " needs a value";
                        return false;
                    }
                    value = argv[++i];
                }
                if (name == "config")
                    configPath = value;
                else
                    flags.emplace_back(name, value);
                continue;
            }
        }
        // Receives command words and also options unknown here, such as --name, which runAdmin
        // splits and checks later.
        rest.push_back(a);
    }
    // The data folder decides where the default config file lives, so look at the flag first.
    std::string dataFlag;
    // No break, so the last --data counts, the same one that wins when the flags are applied.
    for (auto& f : flags)
        if (f.first == "data")
            dataFlag = f.second;
    // A file named by --config must be readable, or the start fails. The default file is optional
    // and is looked for only when --data was given, as no folder is known otherwise.
    if (!configPath.empty()) {
        if (!loadConfigFile(configPath, cfg, err))
            return false;
    } else if (!dataFlag.empty() && fileExists(dataFlag + "/service.conf")) {
        if (!loadConfigFile(dataFlag + "/service.conf", cfg, err))
            return false;
    }
    // Applied after the file so that flags win. With port = 9000 in the file and --port 8443 on
    // the command line, the port ends as 8443.
    for (auto& f : flags)
        if (!applySetting(f.first, f.second, cfg, err))
            return false;
    // Checked only now, because the folder may come from the config file instead of a flag.
    if (cfg.dataDir.empty()) {
        err = "no data folder: give --data <dir> (or data = <dir> in the config file)";
        return false;
    }
    finishConfig(cfg);
    return true;
}

// Needs dataDir to be set already. Only empty paths are filled, each by itself: with /srv/v as
// data folder and only a certificate given, the key becomes /srv/v/tls/key.pem. A second call
// changes nothing.
void finishConfig(Config& cfg)
{
    if (cfg.certFile.empty())
        cfg.certFile = cfg.dataDir + "/tls/cert.pem";
    if (cfg.keyFile.empty())
        cfg.keyFile = cfg.dataDir + "/tls/key.pem";
}

// The raw string is printed exactly as it stands, indentation included. Names, ranges and defaults
// are written out by hand, so a change to Config, applySetting or runAdmin needs the same change
// here.
std::string usageText()
{
    return R"(usage: varnix-service --data <dir> [options]                 run the service
       varnix-service --data <dir> [options] <command> ...       administer the data folder

options (also as "key = value" lines in a config file; flags win):
  --config <file>        config file (default: <data>/service.conf when it exists)
  --data <dir>           data folder (database, certificate, packages, pictures)
  --address <ip>         listening address (default 127.0.0.1)
  --port <n>             port (default 8443; 0 picks a free port)
  --cert <file>          certificate PEM (default <data>/tls/cert.pem; made on first start when missing)
  --key <file>           private key PEM (default <data>/tls/key.pem)
  --cipher-key <text>    string-cipher key of the login password (default: the shipped key)
  --pwhash-cost <c>      interactive (default) | moderate | min (tests only)
  --threads <n>          worker threads that run requests (default 64)
  --request-timeout <s>  time for the TLS handshake, a request's headers, then its body (default 10)
  --max-connections <n>  open connections at once (default 10000, fewer under a lower descriptor limit)
  --max-connections-per-address <n>  open connections at once from one client address (default 256)
  --token-ttl <s>        login token lifetime in seconds (default 604800)
  --max-body <bytes>     largest request body accepted (default 65536)
  --sync <full|normal>   database durability (default full)
  --log-requests         one log line per request (never bodies or headers)

commands:
  user add --name <n> --password <p> [--nickname <t>] [--unique-number <t>] [--remark <t>] [--groups <g1,g2>]
           [--exists-ok yes]
  user remove --name <n>
  user list
  group add --name <g> [--remark <t>]      group remove --name <g>      group list
  notice add (--content <html> | --file <html file>)
  picture add --file <image>               (served under /varnix/pictures/)
  version publish --number <V1.2.0> --package <file>      version show
  outbox [--user <name>] [--limit <n>]     verification codes sent, newest first
  feedback list [--limit <n>]
  stats                                    row counts
)";
}

} // namespace vnxsvc
