// The places of the service's open connections: the caps in all and per client address, the places kept for
// logged-in clients, the cap on TLS handshakes in progress, and which connection makes room when the service is full.
#pragma once

#include <cstdint>
#include <list>
#include <set>
#include <string>
#include <tuple>
#include <unordered_map>

namespace vnxsvc {

// Connections that may be closed to make room, with the one to close first: the longest waiting of the client address
// that has the most of them. A crowd from a few addresses then makes room from its own connections, and a client with
// one connection is the last to go. Ids are the caller's, unique while they are in the queue. Not thread-safe.
class EvictionQueue
{
public:
    // Adds id at the end of its address's line; an id already in the queue is left where it is.
    void add(uint64_t id, const std::string& address);
    void remove(uint64_t id); // nothing when it is not in the queue
    bool contains(uint64_t id) const { return m_where.count(id) != 0; }
    size_t size() const { return m_where.size(); }
    size_t count(const std::string& address) const; // the members from address
    size_t largest() const; // the members of the address that has the most
    // The connection to close first; 0 when the queue is empty.
    uint64_t victim() const;

private:
    struct Member
    {
        uint64_t id, since; // since: the order in which members came, over all addresses
    };
    using Line = std::list<Member>;
    // Lines in the order in which they give up a member: the longest first, then the one whose first came first.
    using Key = std::tuple<size_t, uint64_t, std::string>; // (SIZE_MAX - size, first's since, address)

    Key keyOf(const std::string& address, const Line& line) const;

    std::unordered_map<std::string, Line> m_lines;
    std::set<Key> m_order;
    struct Where
    {
        std::string address;
        Line::iterator pos;
    };
    std::unordered_map<uint64_t, Where> m_where;
    uint64_t m_next = 0;
};

struct PlaceLimits
{
    int total = 10000; // open connections at once
    int perAddress = 256; // from one client address
    int kept = 64; // the last places of the total, for connections that show a valid login
    int handshakes = 512; // connections holding TLS state before their handshake has ended
};

// Decides which connections the service keeps when new ones come. A connection waits for a request (from its accept,
// and between the requests of a keep-alive connection) or runs one; one that waits may be closed to make room for a
// new connection once every ordinary place is taken, so a crowd of connections that send nothing cannot lock
// newcomers out. The kept places go to newcomers only when the ordinary places are all taken by connections that are
// running requests; a connection in a kept place is served only when its request carries a valid login, and until
// it has shown one it may be closed for the next newcomer. Connections doing their TLS handshake hold TLS state and
// buffers; beyond `handshakes` of them, one of the older ones is closed for each that starts, unless the one that
// starts comes from an address that has (about) as many handshakes going as any: it is closed itself then, before it
// has cost any work, so that a crowd's handshakes that stop halfway do not make room for one another.
// Ids are the caller's, unique over the object's life (0 is never an id). Not thread-safe: the caller serialises the
// calls.
class ConnectionPlaces
{
public:
    explicit ConnectionPlaces(const PlaceLimits& limits);

    struct Admission
    {
        bool admitted = false;
        bool keptOnly = false; // in a kept place: served only with a valid login
        uint64_t evicted = 0; // the connection closed to make room for it, 0 when none
    };
    // A new connection from `address`. Refused when its address has all its places, or when every place is taken
    // by a connection that is running a request or has shown a login.
    Admission admit(uint64_t id, const std::string& address);
    // The connection starts its TLS handshake; returns the connection to close for it (0 when there is room), which
    // is the connection itself when it may not start.
    uint64_t handshakeStarts(uint64_t id);
    void handshakeEnded(uint64_t id);
    // A complete request arrived: the connection is no longer closed to make room. False when it has lost its place
    // already (closed for another).
    bool requestArrived(uint64_t id);
    // The connection waits for its next request again; one in a kept place, having shown its login, keeps it.
    void waitsAgain(uint64_t id);
    // The connection has ended (or was closed for another): its place is free.
    void release(uint64_t id);

    int open() const { return m_ordinary + m_keptOpen; }
    int handshakes() const { return static_cast<int>(m_handshaking.size()); }

private:
    void forget(uint64_t id);

    const PlaceLimits m_limits;
    struct Entry
    {
        std::string address;
        bool kept = false;
    };
    std::unordered_map<uint64_t, Entry> m_entries;
    std::unordered_map<std::string, int> m_perAddress;
    int m_ordinary = 0, m_keptOpen = 0;
    EvictionQueue m_waiting; // in ordinary places, waiting for a request
    EvictionQueue m_unproven; // in kept places, not yet with a valid login
    EvictionQueue m_handshaking;
};

} // namespace vnxsvc
