// The folder is found by the kernel and climbed through its ".." entries up to the root,
// which needs only the right to search each folder, as creating a file there does.
#include "diag/devdir.h"

#include <sys/stat.h>

#include <climits>
#include <cstring>
#include <string>

static bool same(const struct stat& a, const struct stat& b)
{
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

// The folder a new file at path is made in, as text: "." for a bare name.
static std::string folder_text(const char* path)
{
    const char* slash = std::strrchr(path, '/');
    if (!slash)
        return ".";
    if (slash == path)
        return "/";
    return std::string(path, size_t(slash - path));
}

bool created_in_dev(const char* path)
{
    struct stat dev, root, shm, here;
    if (stat("/dev", &dev) != 0 || stat("/", &root) != 0)
        return false;
    bool has_shm = stat("/dev/shm", &shm) == 0;
    std::string folder = folder_text(path);
    if (stat(folder.c_str(), &here) != 0 || !S_ISDIR(here.st_mode))
        return false;
    for (;;) {
        if (same(here, dev))
            return true;
        if ((has_shm && same(here, shm)) || same(here, root))
            return false;
        folder += "/..";
        if (folder.size() >= PATH_MAX || stat(folder.c_str(), &here) != 0)
            return true;
    }
}
