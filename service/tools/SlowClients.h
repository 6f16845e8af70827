// Idle and slow connections held open against the service during a load run.
#pragma once

#include <atomic>
#include <chrono>
#include <memory>
#include <string>

// Holds `count` connections to the service on 127.0.0.1, 32 from each loopback address 127.4.x.y (below the service's
// cap per address): a quarter connect over TCP and send nothing, a quarter send the start of a TLS record one byte at
// a time, a quarter finish the TLS handshake and then send nothing, a quarter finish it and send a request header one
// byte at a time; a byte goes out every `gap`. A connection the service closes is opened again at once, so the count
// holds. Runs its own event-loop thread from start() until stop() or the end of the object.
class SlowClients
{
public:
    SlowClients(int port, int count, std::chrono::milliseconds gap);
    ~SlowClients();
    SlowClients(const SlowClients&) = delete;
    SlowClients& operator=(const SlowClients&) = delete;

    void start();
    void stop();

    long opened() const; // connections made, the reopened ones included
    long closedByService() const; // connections the service ended
    long openNow() const; // connected right now

    struct Impl;

private:
    std::unique_ptr<Impl> m_impl;
};
