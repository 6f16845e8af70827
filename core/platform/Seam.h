#pragma once

#include <atomic>
#include <memory>

namespace varnix {

// Holds the one implementation of a platform seam that the program uses.
// Production code asks for instance(); tests install a double with set() before the code under test runs and
// restore production with set(nullptr). The pointer is atomic so worker threads may read it at any time.
template <class Interface, class Production> class SeamHolder
{
public:
    static Interface& get()
    {
        Interface* current = override_().load(std::memory_order_acquire);
        if (current)
            return *current;
        static Production production;
        return production;
    }

    // The caller keeps ownership of the replacement and keeps it alive until it is removed again.
    static void set(Interface* replacement) { override_().store(replacement, std::memory_order_release); }

private:
    static std::atomic<Interface*>& override_()
    {
        static std::atomic<Interface*> value {nullptr};
        return value;
    }
};

// Installs a test double for the lifetime of a scope.
template <class Holder, class Interface> class ScopedSeam
{
public:
    explicit ScopedSeam(Interface* replacement) { Holder::set(replacement); }
    ~ScopedSeam() { Holder::set(nullptr); }
    ScopedSeam(const ScopedSeam&) = delete;
    ScopedSeam& operator=(const ScopedSeam&) = delete;
};

} // namespace varnix
