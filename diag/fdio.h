// Reads and writes on a descriptor while signals may interrupt them: the one place
// that repeats a call a signal cut off before it moved a byte.
#ifndef ZEB_DIAG_FDIO_H
#define ZEB_DIAG_FDIO_H

#include <sys/types.h>

#include <cerrno>
#include <cstddef>

// The result of io, one read or write call, made again while a signal interrupts it
// (EINTR) before it moves a byte: bytes moved, 0, or -1 with errno set.
template <typename Io>
ssize_t retry_interrupted(Io io)
{
    for (;;) {
        ssize_t n = io();
        if (n >= 0 || errno != EINTR)
            return n;
    }
}

// Writes size bytes to fd, call after call: how many were written before a call failed
// or wrote nothing (size when all were).
size_t write_all(int fd, const void* data, size_t size);

#endif
