// Links are followed by hand, as the kernel would follow them, so that a file is
// replaced where its link leads and the link itself stays.
#include "files/look.h"

#include <unistd.h>

#include <climits>
#include <cstring>
#include <string>

#include "diag/devdir.h"
#include "diag/msglog.h"
#include "files/names.h"

std::string folder_of(const std::string& path)
{
    size_t slash = path.rfind('/');
    if (slash == std::string::npos)
        return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

// The kernel's rule for links in shared directories such as /tmp: there a link is
// followed only when it belongs to the follower or to the directory's owner.
static bool may_follow(const std::string& link, const struct stat& link_st)
{
    struct stat dir;
    if (stat(folder_of(link).c_str(), &dir) != 0)
        return false;
    bool shared = (dir.st_mode & S_ISVTX) && (dir.st_mode & S_IWOTH);
    return !shared || link_st.st_uid == geteuid() || link_st.st_uid == dir.st_uid;
}

// The same rule for each folder the path names on its way: a link to a folder in a
// shared directory counts as much as a link to the file.
static bool folders_may_be_followed(const std::string& path)
{
    for (size_t slash = path.find('/', 1); slash != std::string::npos; slash = path.find('/', slash + 1)) {
        std::string folder = path.substr(0, slash);
        struct stat st;
        if (lstat(folder.c_str(), &st) == 0 && S_ISLNK(st.st_mode) && !may_follow(folder, st))
            return false;
    }
    return true;
}

// The descriptor a name such as /dev/stdout or /dev/fd/3 names, or -1: the stream
// that is open there, which following its link by its text would miss (a pipe's link
// leads nowhere, a file's to its name, whose replacing the stream would never see).
static int named_descriptor(const char* name)
{
    static const char* const streams[] = {"/dev/stdin", "/dev/stdout", "/dev/stderr"};
    for (int fd = 0; fd < 3; fd++)
        if (std::strcmp(name, streams[fd]) == 0)
            return fd;
    const char* digits = nullptr;
    for (const char* folder : {"/dev/fd/", "/proc/self/fd/"})
        if (std::strncmp(name, folder, std::strlen(folder)) == 0)
            digits = name + std::strlen(folder);
    if (!digits || *digits < '0' || *digits > '9' || (*digits == '0' && digits[1]))
        return -1;
    long fd = 0;
    for (const char* d = digits; *d; d++)
        if (*d < '0' || *d > '9' || (fd = fd * 10 + (*d - '0')) > INT_MAX)
            return -1;
    return int(fd);
}

// Every link is followed, also one whose target does not exist yet, so that the link
// itself stays when its target is replaced. A link that leads nowhere by its text but
// somewhere for the kernel (as /dev/stdout to a pipe) leads to what the kernel finds,
// when that is written in place.
file_look look_at(const char* name)
{
    keep_message_log_off(name);
    file_look look;
    look.path = name;
    for (int hops = 0; hops < 40; hops++) {
        look.fd = named_descriptor(look.path.c_str());
        if (look.fd >= 0) {
            look.path = name;
            look.exists = fstat(look.fd, &look.st) == 0;
            return look;
        }
        if (!folders_may_be_followed(look.path))
            break;
        if (lstat(look.path.c_str(), &look.st) != 0) {
            struct stat st;
            if (hops > 0 && stat(name, &st) == 0 && !S_ISREG(st.st_mode) && !S_ISDIR(st.st_mode)) {
                look.path = name;
                look.st = st;
                look.exists = true;
            }
            return look;
        }
        if (!S_ISLNK(look.st.st_mode)) {
            look.exists = true;
            return look;
        }
        char target[4096];
        ssize_t len = readlink(look.path.c_str(), target, sizeof target - 1);
        if (len < 0 || !may_follow(look.path, look.st))
            break;
        target[len] = '\0';
        std::string folder = folder_of(look.path);
        bool beside = target[0] == '/' || look.path.find('/') == std::string::npos;
        look.path = beside ? std::string(target) : folder + "/" + target;
    }
    look.refused = true;
    return look;
}

bool written_in_place(const file_look& look)
{
    return look.fd >= 0 || (look.exists && (S_ISCHR(look.st.st_mode) || S_ISFIFO(look.st.st_mode)));
}

bool never_written(const file_look& look)
{
    if (written_in_place(look))
        return false;
    return look.exists ? !S_ISREG(look.st.st_mode) : created_in_dev(look.path.c_str());
}

bool write_protected(const file_look& look)
{
    return look.fd < 0 && look.exists && S_ISREG(look.st.st_mode) && access(look.path.c_str(), W_OK) != 0;
}

// A name with an extension keeps it either way, so only a name without one is looked at.
bool output_name(char* dest, const char* arg, const char* ext)
{
    if (has_ext(arg) || !written_in_place(look_at(arg)))
        return name_keeping_ext(dest, arg, ext);
    return copy_name(dest, arg);
}

bool same_file(const char* name, const struct stat& st)
{
    struct stat other;
    return stat(name, &other) == 0 && other.st_dev == st.st_dev && other.st_ino == st.st_ino;
}
