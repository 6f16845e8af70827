// The load tool's hold run: connections held against the service as an attacker holds them, a newcomer's requests
// meanwhile, and the service's memory.
#pragma once

#include "SlowClients.h"

#include <string>

class ServiceProcess;

struct HoldOptions
{
    int hold = 0; // connections held
    SlowClients::Hold kind = SlowClients::Hold::Bare;
    int addresses = 40; // loopback addresses they come from, as many from each
    int beyond = 0; // a stranger's connections from one more address, opened once the hold is up
    bool newcomer = false; // a client that opens a new TLS connection for every request meanwhile
    enum class Login { Alternate, Only, Never } login = Login::Alternate; // the newcomer's requests carry a login
    int newcomerRequests = 0; // 0: as many as the seconds allow
    int seconds = 40; // how long the hold lasts once it is up
};

// Holds the connections, runs the newcomer, and prints what the held connections and the newcomer saw, the
// service's memory during the hold, and its memory each second for 30 s after the held connections close.
void runHold(const HoldOptions& options, ServiceProcess& svc, const std::string& ca, const std::string& token);
