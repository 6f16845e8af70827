// Settings of the service: built-in defaults, then the config file, then command-line flags.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace vnxsvc {

struct Config
{
    std::string address = "127.0.0.1";
    int port = 8443; // 0: any free port (the chosen one is printed)
    std::string dataDir;
    std::string certFile; // default <data>/tls/cert.pem
    std::string keyFile; // default <data>/tls/key.pem
    std::string cipherKey = "qarudelmivopesta#7315";
    std::string pwhashCost = "interactive"; // interactive | moderate | min (tests only)
    int threads = 64; // worker threads that run requests (connections waiting for bytes hold none)
    int requestTimeout = 10; // seconds for the TLS handshake, a request's headers, and then its body
    int64_t tokenTtl = 7 * 24 * 3600; // seconds
    size_t maxBody = 64 * 1024; // bytes of one request body (a hashed body is hashed with up to 255 seeds)
    bool syncFull = true; // SQLite synchronous=FULL (else NORMAL)
    bool logRequests = false;
    int maxConnections = 0; // open connections at once; 0: 10000, or fewer when the descriptor limit is lower
    int maxPerAddress = 256; // open connections at once from one client address
    std::string configFile; // the file that was read, if any
};

// Splits argv into the service's own options (applied to cfg) and the rest (an admin command and its options).
// Reads the config file named by --config, or <data>/service.conf when present, before applying the flags.
// Returns false with a message in err on an unknown value or an unreadable config file.
bool parseCommandLine(int argc, char** argv, Config& cfg, std::vector<std::string>& rest, std::string& err);

// Reads "key = value" lines (# starts a comment) with the same keys as the long flags.
bool loadConfigFile(const std::string& path, Config& cfg, std::string& err);

// Applies one setting by its flag name (without the leading dashes).
bool applySetting(const std::string& key, const std::string& value, Config& cfg, std::string& err);

// Fills the derived defaults (certificate paths) once the data folder is known.
void finishConfig(Config& cfg);

std::string usageText();

} // namespace vnxsvc
