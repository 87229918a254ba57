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

// Gives each of standard input, output and error that is closed /dev/null, open the other
// way (input for writing only, output and error for reading only), so that the run's reads
// and writes there fail as on a closed stream, and no file opened later (the message log,
// a new dump) takes the number and what is printed. Called before anything is opened.
void keep_standard_streams_taken();

#endif
