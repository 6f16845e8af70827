// Pieces the load tool's runs share: the HTTPS client and the service's memory.
#pragma once

#include <httplib.h>

#include <fstream>
#include <memory>
#include <string>

// A client of the service on 127.0.0.1 that trusts its certificate; from the loopback address `source` when given.
inline std::unique_ptr<httplib::SSLClient> makeClient(int port, const std::string& ca, bool keepAlive,
                                                      const std::string& source = {})
{
    auto c = std::make_unique<httplib::SSLClient>("127.0.0.1", port);
    c->set_ca_cert_path(ca.c_str());
    c->enable_server_certificate_verification(true);
    c->set_keep_alive(keepAlive);
    c->set_tcp_nodelay(true);
    c->set_read_timeout(60, 0);
    if (!source.empty())
        c->set_interface(source);
    return c;
}

// A line of /proc/<pid>/status in MiB ("VmRSS", "VmHWM"); -1 when unreadable.
inline double memoryMiB(long long pid, const char* field)
{
    std::ifstream in("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    const std::string prefix = std::string(field) + ":";
    while (std::getline(in, line))
        if (line.compare(0, prefix.size(), prefix) == 0)
            return std::stod(line.substr(prefix.size())) / 1024.0;
    return -1;
}
