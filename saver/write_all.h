// saver/write_all.h
#pragma once

#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <span>

namespace orv::saver {

// Writes all of `bytes` to the open file `fd`, going on after interruptions; false on failure.
inline bool WriteAll(int fd, std::span<const uint8_t> bytes) {
    while (!bytes.empty()) {
        const ssize_t n = ::write(fd, bytes.data(), bytes.size());
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        bytes = bytes.subspan(size_t(n));
    }
    return true;
}

}  // namespace orv::saver
