/*
 * Loops over raw descriptor calls: one resumes a write after each partial transfer, the other
 * fills gaps among descriptors 0 to 2.
 */
#include "diag/fdio.h"

#include <fcntl.h>
#include <unistd.h>

size_t write_all(int fd, const void* data, size_t size)
{
    const char* bytes = static_cast<const char*>(data);
    size_t done = 0;
    while (done < size) {
        ssize_t n = retry_interrupted([&] { return write(fd, bytes + done, size - done); });
        if (n <= 0)
            break;
        // A partial write moves the start on: with 4 of 10 bytes taken, the next call sends 6 from
        // bytes + 4.
        done += size_t(n);
    }
    return done;
}

void keep_standard_streams_taken()
{
    for (int fd = 0; fd < 3; fd++)
        if (fcntl(fd, F_GETFD) < 0 && errno == EBADF) {
            // The lowest free number is fd itself, as those below it are open.
            int got = open("/dev/null", (fd == 0 ? O_WRONLY : O_RDONLY) | O_NOCTTY);
            // A descriptor that landed on another number does not fill this gap, so it is closed
            // rather than leaked.
            if (got >= 0 && got != fd)
                close(got);
        }
}
