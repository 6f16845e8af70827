// HTTPS client for the service tests: sends bodies exactly as the Varnix client forms them (compact or indented,
// hashed over the stripped text with a seed the service is not told), verifying the service's certificate.
#pragma once

#include "ServiceProcess.h"
#include "vnxcrypto.h"

#include <httplib.h>
#include <nlohmann/json.hpp>
#include <sodium.h>

#include <fstream>
#include <optional>
#include <string>
#include <vector>

namespace svctest {

using nlohmann::json;

inline const std::string kShippedCipherKey = "qarudelmivopesta#7315";

struct ApiReply
{
    int http = 0; // HTTP status, 0 when the request failed on the way
    std::string raw; // reply body
    json body; // parsed reply, null when not JSON
    int code() const { return body.is_object() && body.contains("code") ? body["code"].get<int>() : -1; }
    std::string msg() const
    {
        return body.is_object() && body["msg"].is_string() ? body["msg"].get<std::string>() : "";
    }
    const json& data() const
    {
        static const json none;
        return body.is_object() && body.contains("data") ? body["data"] : none;
    }
};

// A field of /proc/<pid>/status in KiB ("VmHWM", "VmRSS"); -1 when unreadable.
inline long statusKiB(long pid, const char* field)
{
    std::ifstream in("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    const std::string prefix = std::string(field) + ":";
    while (std::getline(in, line))
        if (line.compare(0, prefix.size(), prefix) == 0)
            return std::stol(line.substr(prefix.size()));
    return -1;
}

// Body text with every space and line feed removed: what the client hashes.
inline std::string stripped(const std::string& body)
{
    std::string out;
    for (char c : body)
        if (c != ' ' && c != '\n')
            out.push_back(c);
    return out;
}

// The indented form of the client's JSON writer: four spaces a level, ": " between key and value, a final line feed.
inline std::string indented(const json& j)
{
    if (j.is_object() && j.empty())
        return "{\n}\n";
    return j.dump(4) + "\n";
}

inline std::string compact(const json& j)
{
    return j.dump(); // blanks inside strings stay (compact JSON, the client's form for search texts and feedback)
}

inline std::string hashFor(const std::string& body, int seed)
{
    return vnxcrypto::seededHashHex(static_cast<uint8_t>(seed), stripped(body));
}

inline std::string randomHex(size_t bytes)
{
    std::vector<uint8_t> raw(bytes);
    randombytes_buf(raw.data(), raw.size());
    return vnxcrypto::toHex(raw.data(), raw.size());
}

inline std::string fileMark()
{
    std::string s = randomHex(32);
    for (char& c : s)
        c = static_cast<char>(toupper(static_cast<unsigned char>(c)));
    return s;
}

// The login password as the client sends it: lower-case hex of the string cipher's output.
inline std::string encipherHex(const std::string& plain, const std::string& key = kShippedCipherKey)
{
    uint8_t block[64];
    randombytes_buf(block, sizeof block);
    std::vector<uint8_t> out(plain.size() + 256);
    size_t outLen = out.size();
    int rc = vnxcrypto::encipher(block, sizeof block, reinterpret_cast<const uint8_t*>(key.data()), key.size(),
                                 reinterpret_cast<const uint8_t*>(plain.data()), plain.size(), out.data(), &outLen);
    return rc == 0 ? vnxcrypto::toHex(out.data(), outLen) : std::string();
}

class Client
{
public:
    // source: the local address to connect from (another loopback address such as "127.0.0.2" is another client
    // address for the service); empty for the system's choice.
    explicit Client(const ServiceProcess& svc, const std::string& host = "127.0.0.1", const std::string& source = {})
        : m_cli(host, svc.port())
        , m_base("/varnix/")
    {
        if (!source.empty())
            m_cli.set_interface(source);
        m_cli.set_ca_cert_path(svc.caFile().toStdString().c_str());
        m_cli.enable_server_certificate_verification(true);
        // Wide limits (the connection's covers the TLS handshake too): they only end a request that hangs, and a
        // slow, busy machine must not end one that is merely late.
        m_cli.set_connection_timeout(30, 0);
        m_cli.set_read_timeout(60, 0);
        m_cli.set_tcp_nodelay(true);
    }

    // Sends body to endpoint; hash: nullopt = no header; token "" = no Authorization.
    ApiReply post(const std::string& endpoint, const std::string& body, const std::optional<std::string>& hash,
                  const std::string& token = {})
    {
        httplib::Headers h;
        if (hash)
            h.emplace("hash", *hash);
        if (!token.empty())
            h.emplace("Authorization", "Bearer " + token);
        ApiReply r;
        auto res = m_cli.Post((m_base + endpoint).c_str(), h, body, "application/json");
        if (!res)
            return r;
        r.http = res->status;
        r.raw = res->body;
        r.body = json::parse(res->body, nullptr, false);
        if (r.body.is_discarded())
            r.body = json();
        return r;
    }

    // A hashed request as the program sends it (seed drawn at random as the client does).
    ApiReply hashed(const std::string& endpoint, const std::string& body, const std::string& token = {})
    {
        return post(endpoint, body, hashFor(body, static_cast<int>(randombytes_uniform(255))), token);
    }
    ApiReply plain(const std::string& endpoint, const std::string& body, const std::string& token = {})
    {
        return post(endpoint, body, std::nullopt, token);
    }

    ApiReply login(const std::string& user, const std::string& password)
    {
        json b = {{"clientType", "pc"},
                  {"cpuId", "0000000D756E65476C65746E49656E69"},
                  {"mac", "02:42:ac:11:00:02"},
                  {"password", encipherHex(password)},
                  {"userName", user}};
        return hashed("server/user/login", compact(b));
    }
    std::string token(const std::string& user, const std::string& password)
    {
        ApiReply r = login(user, password);
        return r.code() == 200 ? r.data()["token"].get<std::string>() : std::string();
    }

    httplib::Result get(const std::string& path) { return m_cli.Get(path.c_str()); }

private:
    httplib::SSLClient m_cli;
    std::string m_base;
};

// A pack record body as the client builds it; change fields with the returned object.
inline json packRecord(const std::string& fileId, const std::string& fileName = "报告.vnx")
{
    return json {{"beginTime", ""},
                 {"cpuid", "user"},
                 {"endTime", ""},
                 {"fileId", fileId},
                 {"fileName", fileName},
                 {"fileSize", "12"},
                 {"mac", "02-42-AC-11-00-02"},
                 {"permission", "0"},
                 {"type", "0"},
                 {"uniqueSign", "d41d8cd98f00b204e9800998ecf8427e"}};
}

inline json unpackRecord(const std::string& fileId, const std::string& fileName, const std::string& time)
{
    return json {{"beginTime", time},
                 {"cpuid", "7"},
                 {"endTime", ""},
                 {"fileId", fileId},
                 {"fileName", fileName},
                 {"fileSize", "4"},
                 {"mac", "02-42-AC-11-00-03"},
                 {"permission", ""},
                 {"type", "1"},
                 {"uniqueSign", "0cc175b9c0f1b6a831c399e269772661"},
                 {"userId", "7"}};
}

inline std::string localTime(int64_t offsetSeconds)
{
    time_t t = time(nullptr) + offsetSeconds;
    struct tm tm
    {
    };
    localtime_r(&t, &tm);
    char buf[32];
    strftime(buf, sizeof buf, "%Y-%m-%d %H:%M:%S", &tm);
    return buf;
}

} // namespace svctest
