// Replacing a file safely needs what standard streams lack: a new file created only
// if its name is free, its rights set through its descriptor, and its removal from a
// signal handler. So this module, and no other, uses the POSIX file and signal calls.
#include "text/replace.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <system_error>

void (*before_rename_hook)(const char* tmpname) = nullptr;

// The temporary file, as the signal handler sees it: a fixed buffer, since a handler
// may not allocate, and a flag set only while the file is there.
static char temp_name[4096];
static volatile sig_atomic_t temp_exists = 0;

static const int cleanup_signals[] = {SIGINT, SIGTERM, SIGHUP};
const int num_cleanup_signals = sizeof cleanup_signals / sizeof cleanup_signals[0];
static struct sigaction old_actions[num_cleanup_signals];

// Removes the temporary file, then ends the process by the signal as if uncaught.
extern "C" void remove_temp_and_end(int sig)
{
    if (temp_exists)
        unlink(temp_name);
    signal(sig, SIG_DFL);
    raise(sig);
}

static sigset_t cleanup_set()
{
    sigset_t set;
    sigemptyset(&set);
    for (int sig : cleanup_signals)
        sigaddset(&set, sig);
    return set;
}

// A signal the caller ignores stays ignored (as for a run started with nohup).
static void catch_signals()
{
    struct sigaction act;
    std::memset(&act, 0, sizeof act);
    act.sa_handler = remove_temp_and_end;
    act.sa_mask = cleanup_set();
    for (int n = 0; n < num_cleanup_signals; n++) {
        sigaction(cleanup_signals[n], nullptr, &old_actions[n]);
        if (old_actions[n].sa_handler != SIG_IGN)
            sigaction(cleanup_signals[n], &act, nullptr);
    }
}

static void restore_signals()
{
    for (int n = 0; n < num_cleanup_signals; n++)
        sigaction(cleanup_signals[n], &old_actions[n], nullptr);
}

// A different value for every call, and for every process: leftovers of a run that
// was killed outright never hold the name a later run picks.
static unsigned long long random_part()
{
    static unsigned long long state =
        (unsigned long long)std::chrono::steady_clock::now().time_since_epoch().count() ^
        ((unsigned long long)getpid() << 40);
    unsigned long long z = (state += 0x9E3779B97F4A7C15ull);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
}

// Creates a new file "<dest>.zeb-tmp-<pid>-<random>" and returns its descriptor,
// or -1. The signals are held while it is created, so that it never exists unknown
// to the handler.
static int create_temp(const std::string& dest)
{
    sigset_t set = cleanup_set(), old;
    for (int attempt = 0; attempt < 100; attempt++) {
        int len = std::snprintf(temp_name, sizeof temp_name, "%s.zeb-tmp-%ld-%012llx", dest.c_str(),
                                long(getpid()), random_part() & 0xFFFFFFFFFFFFull);
        if (len < 0 || size_t(len) >= sizeof temp_name)
            return -1;
        sigprocmask(SIG_BLOCK, &set, &old);
        int fd = open(temp_name, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        temp_exists = fd >= 0;
        int err = errno;
        sigprocmask(SIG_SETMASK, &old, nullptr);
        if (fd >= 0 || err != EEXIST)
            return fd;
    }
    return -1;
}

static void remove_temp()
{
    unlink(temp_name);
    temp_exists = 0;
}

static bool write_fd(int fd, const unsigned char* data, size_t size)
{
    while (size > 0) {
        ssize_t n = write(fd, data, size);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        data += n;
        size -= size_t(n);
    }
    return true;
}

// The new file keeps the access rights of the file it replaces, set through its
// descriptor: its name could by now lead somewhere else. Rights that cannot be set
// leave the new file as it was created, which loses nothing.
static void keep_rights(int fd, const std::string& dest)
{
    struct stat st;
    if (stat(dest.c_str(), &st) == 0 && S_ISREG(st.st_mode))
        (void)fchmod(fd, st.st_mode & 0777);
}

static bool fill_temp(int fd, const std::string& dest, const void* data, size_t size)
{
    keep_rights(fd, dest);
    bool ok = write_fd(fd, static_cast<const unsigned char*>(data), size);
    return close(fd) == 0 && ok;
}

static bool is_special(const char* name)
{
    std::error_code ec;
    auto st = std::filesystem::status(name, ec);
    return !ec && std::filesystem::exists(st) && !std::filesystem::is_regular_file(st) &&
           !std::filesystem::is_directory(st);
}

// The file a name leads to: every symbolic link is followed, also one whose target
// does not exist yet, so that the link itself stays. Empty for a loop of links.
static std::string replaced_file(const char* name)
{
    namespace fs = std::filesystem;
    fs::path path = name;
    for (int hops = 0; hops < 40; hops++) {
        std::error_code ec;
        if (!fs::is_symlink(path, ec))
            return path.string();
        fs::path target = fs::read_symlink(path, ec);
        if (ec)
            return "";
        path = target.is_absolute() ? target : path.parent_path() / target;
    }
    return "";
}

static replace_result write_in_place(const char* name, const void* data, size_t size)
{
    FILE* f = std::fopen(name, "wb");
    if (!f)
        return replace_cant_open;
    bool ok = std::fwrite(data, 1, size, f) == size;
    ok = std::fflush(f) == 0 && ok;
    return std::fclose(f) == 0 && ok ? replace_done : replace_cant_write;
}

replace_result replace_file(const char* name, const void* data, size_t size)
{
    if (is_special(name))
        return write_in_place(name, data, size);
    std::string dest = replaced_file(name);
    if (dest.empty())
        return replace_cant_open;
    catch_signals();
    int fd = create_temp(dest);
    if (fd < 0) {
        restore_signals();
        return replace_cant_open;
    }
    bool ok = fill_temp(fd, dest, data, size);
    if (ok && before_rename_hook)
        before_rename_hook(temp_name);
    ok = ok && std::rename(temp_name, dest.c_str()) == 0;
    if (ok)
        temp_exists = 0;
    else
        remove_temp();
    restore_signals();
    return ok ? replace_done : replace_cant_write;
}

void write_errors_not_signals()
{
#ifdef SIGXFSZ
    signal(SIGXFSZ, SIG_IGN);
#endif
}
