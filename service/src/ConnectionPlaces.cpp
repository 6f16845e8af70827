/*
 * Decides which connection gives way when places run out. admit enters a connection and queues it
 * as closable, requestArrived takes it out of those queues, and waitsAgain puts it back if its
 * place is ordinary. Evictions and releases both go through forget, which keeps queues and
 * counters in step. An evicted id is only returned; closing that connection is left to the caller.
 */
#include "ConnectionPlaces.h"

#include <algorithm>
#include <cstdint>

namespace vnxsvc {

EvictionQueue::Key EvictionQueue::keyOf(const std::string& address, const Line& line) const
{
    // The set sorts ascending, so subtracting puts longer lines first: SIZE_MAX - 3 comes before
    // SIZE_MAX - 1. The line must not be empty, as front() is read.
    return Key {SIZE_MAX - line.size(), line.front().since, address};
}

void EvictionQueue::add(uint64_t id, const std::string& address)
{
    if (contains(id))
        return;
    Line& line = m_lines[address];
    // The key is computed from the line's size and first member, so the old one must go before the
    // line changes; afterwards it could not be found.
    if (!line.empty())
        m_order.erase(keyOf(address, line));
    line.push_back(Member {id, ++m_next});
    m_order.insert(keyOf(address, line));
    m_where.emplace(id, Where {address, std::prev(line.end())});
}

void EvictionQueue::remove(uint64_t id)
{
    auto it = m_where.find(id);
    if (it == m_where.end())
        return;
    // A copy, because erasing the m_where entry destroys the string that is still needed below.
    const std::string address = it->second.address;
    auto lineIt = m_lines.find(address);
    Line& line = lineIt->second;
    m_order.erase(keyOf(address, line));
    line.erase(it->second.pos);
    m_where.erase(it);
    if (line.empty())
        m_lines.erase(lineIt);
    else
        m_order.insert(keyOf(address, line));
}

size_t EvictionQueue::count(const std::string& address) const
{
    auto it = m_lines.find(address);
    return it == m_lines.end() ? 0 : it->second.size();
}

size_t EvictionQueue::largest() const
{
    return m_order.empty() ? 0 : SIZE_MAX - std::get<0>(*m_order.begin());
}

uint64_t EvictionQueue::victim() const
{
    if (m_order.empty())
        return 0;
    return m_lines.at(std::get<2>(*m_order.begin())).front().id;
}

ConnectionPlaces::ConnectionPlaces(const PlaceLimits& limits)
    : m_limits(limits)
{
}

ConnectionPlaces::Admission ConnectionPlaces::admit(uint64_t id, const std::string& address)
{
    Admission a;
    auto count = m_perAddress.find(address);
    if (count != m_perAddress.end() && count->second >= m_limits.perAddress)
        return a;
    // With the defaults this is 10000 - 64 = 9936.
    const int ordinaryPlaces = std::max(0, m_limits.total - m_limits.kept);
    if (m_ordinary < ordinaryPlaces) {
        // a free ordinary place
    } else if (uint64_t v = m_waiting.victim()) {
        // Lowers m_ordinary by one, which the newcomer raises again below, so the total stays
        // level.
        forget(v);
        a.evicted = v;
    } else if (m_keptOpen < m_limits.kept) {
        a.keptOnly = true;
    } else if (uint64_t k = m_unproven.victim()) {
        forget(k);
        a.evicted = k;
        a.keptOnly = true;
    } else {
        return a;
    }
    a.admitted = true;
    m_entries.emplace(id, Entry {address, a.keptOnly});
    ++m_perAddress[address];
    if (a.keptOnly) {
        ++m_keptOpen;
        m_unproven.add(id, address);
    } else {
        ++m_ordinary;
        m_waiting.add(id, address);
    }
    return a;
}

uint64_t ConnectionPlaces::handshakeStarts(uint64_t id)
{
    auto it = m_entries.find(id);
    if (it == m_entries.end())
        return 0;
    // The second test lets one handshake run even when the limit is 0.
    if (static_cast<int>(m_handshaking.size()) < m_limits.handshakes || m_handshaking.size() == 0) {
        m_handshaking.add(id, it->second.address);
        return 0;
    }
    // Full. A connection from an address that has as many handshakes going as any other, or one fewer, would only
    // take the place of one like it: it goes itself.
    const size_t most = m_handshaking.largest();
    // If the largest line has 5, an address with 4 goes itself, while one with 3 displaces a
    // member of that line. With a largest of 1, the floor of 1 still lets an address with none in.
    if (m_handshaking.count(it->second.address) >= std::max<size_t>(1, most - 1)) {
        forget(id);
        return id;
    }
    const uint64_t victim = m_handshaking.victim();
    forget(victim);
    m_handshaking.add(id, it->second.address);
    return victim;
}

void ConnectionPlaces::handshakeEnded(uint64_t id)
{
    m_handshaking.remove(id);
}

bool ConnectionPlaces::requestArrived(uint64_t id)
{
    if (m_entries.count(id) == 0)
        return false;
    m_waiting.remove(id);
    m_unproven.remove(id);
    return true;
}

void ConnectionPlaces::waitsAgain(uint64_t id)
{
    auto it = m_entries.find(id);
    if (it != m_entries.end() && !it->second.kept)
        m_waiting.add(id, it->second.address);
}

void ConnectionPlaces::release(uint64_t id)
{
    forget(id);
}

void ConnectionPlaces::forget(uint64_t id)
{
    auto it = m_entries.find(id);
    // An evicted id may be released again when its connection ends; returning here keeps the
    // counters from dropping twice.
    if (it == m_entries.end())
        return;
    m_waiting.remove(id);
    m_unproven.remove(id);
    m_handshaking.remove(id);
    auto count = m_perAddress.find(it->second.address);
    if (count != m_perAddress.end() && --count->second <= 0)
        m_perAddress.erase(count);
    if (it->second.kept)
        --m_keptOpen;
    else
        --m_ordinary;
    m_entries.erase(it);
}

} // namespace vnxsvc
