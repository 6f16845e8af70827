// Idle, slow and half-open connections held open against the service during a load run.
#pragma once

#include <atomic>
#include <chrono>
#include <memory>
#include <string>

// Holds `count` connections to the service on 127.0.0.1; a connection the service closes is opened again, so the
// count holds. Runs its own event-loop thread from start() until stop() or the end of the object.
class SlowClients
{
public:
    // A mix of idle and slow clients from loopback addresses 127.4.x.y, 32 from each (below the service's cap per
    // address): a quarter connect over TCP and send nothing, a quarter send the start of a TLS record one byte at a
    // time, a quarter finish the TLS handshake and then send nothing, a quarter finish it and send a request header
    // one byte at a time; a byte goes out every `gap`. A closed one is opened again after 20 ms.
    SlowClients(int port, int count, std::chrono::milliseconds gap);

    // Connections held as an attacker holds them, from `addresses` loopback addresses 127.5.0.x from `firstAddress`
    // on, as many from each: bare TCP, or the first 16 bytes of a TLS hello, or a whole hello, and then nothing (what
    // the service sends is read). A closed one is opened again at once.
    enum class Hold { Bare, PartialHello, WholeHello };
    SlowClients(int port, int count, Hold hold, int addresses, int firstAddress = 1);
    static bool parseHold(const std::string& name, Hold& hold); // "bare", "partial-hello", "hello"
    static const char* holdName(Hold hold);

    ~SlowClients();
    SlowClients(const SlowClients&) = delete;
    SlowClients& operator=(const SlowClients&) = delete;

    void start();
    void stop(); // closes every connection

    long opened() const; // connections made, the reopened ones included
    long closedByService() const; // connections the service ended
    long openNow() const; // connected right now

    struct Impl;

private:
    std::unique_ptr<Impl> m_impl;
};
