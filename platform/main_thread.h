// platform/main_thread.h
#pragma once

#include <atomic>
#include <cassert>
#include <thread>

namespace orv::platform {

// Guards process-wide state that is not thread-safe. The first thread that checks becomes the
// owner; in debug builds a check from any other thread fails an assertion. Release builds check
// nothing.
class MainThreadCheck {
public:
    void operator()() {
#ifndef NDEBUG
        const std::thread::id self = std::this_thread::get_id();
        std::thread::id owner;
        if (!owner_.compare_exchange_strong(owner, self))
            assert(owner == self && "process-wide state used off the main thread");
#endif
    }

private:
#ifndef NDEBUG
    std::atomic<std::thread::id> owner_{};
#endif
};

}  // namespace orv::platform
