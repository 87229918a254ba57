#include "diag/fdio.h"

#include <unistd.h>

size_t write_all(int fd, const void* data, size_t size)
{
    const char* bytes = static_cast<const char*>(data);
    size_t done = 0;
    while (done < size) {
        ssize_t n = retry_interrupted([&] { return write(fd, bytes + done, size - done); });
        if (n <= 0)
            break;
        done += size_t(n);
    }
    return done;
}
