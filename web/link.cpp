// The page's build only: link() reaches the in-memory file system's hard links
// (web/link.js) in place of the C library's stub, which has none.
#include <fcntl.h>

#include <cerrno>

extern "C" long __syscall_linkat(long olddirfd, long oldpath, long newdirfd, long newpath, long flags);

extern "C" int __wrap_link(const char* existing, const char* name)
{
    long r = __syscall_linkat(AT_FDCWD, long(existing), AT_FDCWD, long(name), 0);
    if (r < 0) {
        errno = int(-r);
        return -1;
    }
    return 0;
}
