// Replacing a file safely needs what standard streams lack: a new file created only
// if its name is free, its rights set through its descriptor, links looked at by hand,
// and its removal from a signal handler. So this module makes those POSIX file and
// signal calls itself.
#include "files/replace.h"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>
#if defined(__linux__) && !defined(__EMSCRIPTEN__)
#include <linux/fs.h>
#include <sys/ioctl.h>
#endif

#include <algorithm>
#include <cerrno>
#include <climits>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "diag/errors.h"
#include "diag/msglog.h"
#include "files/names.h"
#include "text/utils.h"

replace_check replace_guard = nullptr;
void (*before_rename_hook)(const char* tmpname) = nullptr;

// A bank holds at most one dump for each of the 16 internal and 16 card patches.
const size_t max_new_files = 32;

// The new files, as the signal handler sees them: fixed buffers, since a handler may
// not allocate, and a flag set only while a file is there.
static char temp_names[max_new_files][4200];
static volatile sig_atomic_t temp_exists[max_new_files];

// Every catchable signal whose default action ends the process: the faults' too
// (their handler only removes the new files and raises the signal again, so that it
// ends the process as it would have), and the real-time ones, whose numbers are known
// only at run time. SIGXFSZ is ignored, so that a write fails instead.
static const int fixed_cleanup_signals[] = {
    SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGPIPE, SIGALRM, SIGUSR1, SIGUSR2, SIGXCPU, SIGVTALRM, SIGPROF,
    SIGIO, SIGSYS, SIGABRT, SIGSEGV, SIGBUS, SIGTRAP, SIGFPE, SIGILL,
#ifdef SIGPWR
    SIGPWR,
#endif
#ifdef SIGSTKFLT
    SIGSTKFLT,
#endif
};
const int max_cleanup_signals = 128;
static int cleanup_signals[max_cleanup_signals];
static int num_cleanup_signals = 0;
static struct sigaction old_actions[max_cleanup_signals];

static void list_cleanup_signals()
{
    if (num_cleanup_signals)
        return;
    for (int sig : fixed_cleanup_signals)
        cleanup_signals[num_cleanup_signals++] = sig;
#ifdef SIGRTMIN
    for (int sig = SIGRTMIN; sig <= SIGRTMAX && num_cleanup_signals < max_cleanup_signals; sig++)
        cleanup_signals[num_cleanup_signals++] = sig;
#endif
}

// Removes the new files, then lets the signal's own action run.
extern "C" void remove_temps_and_end(int sig)
{
    for (size_t n = 0; n < max_new_files; n++)
        if (temp_exists[n])
            unlink(temp_names[n]);
    for (int n = 0; n < num_cleanup_signals; n++)
        if (cleanup_signals[n] == sig)
            sigaction(sig, &old_actions[n], nullptr);
    raise(sig);
}

static sigset_t cleanup_set()
{
    list_cleanup_signals();
    sigset_t set;
    sigemptyset(&set);
    for (int n = 0; n < num_cleanup_signals; n++)
        sigaddset(&set, cleanup_signals[n]);
    return set;
}

// Set once, at start-up, for the whole run. Only a signal whose action is the default,
// which ends the process, is caught: one the caller ignores stays ignored (as for a run
// started with nohup), one that something else handles stays its. SIGXFSZ is ignored,
// so that a file-size limit fails a write instead of killing the process.
void set_signal_actions()
{
#ifdef SIGXFSZ
    signal(SIGXFSZ, SIG_IGN);
#endif
    struct sigaction act;
    std::memset(&act, 0, sizeof act);
    act.sa_handler = remove_temps_and_end;
    act.sa_mask = cleanup_set();
    for (int n = 0; n < num_cleanup_signals; n++) {
        sigaction(cleanup_signals[n], &act, &old_actions[n]);
        if (old_actions[n].sa_handler != SIG_DFL)
            sigaction(cleanup_signals[n], &old_actions[n], nullptr);
    }
}

static long process_id()
{
    static long pid = long(getpid());
    return pid;
}

// A different value for every call, and for every process: leftovers of a run that
// was killed outright never hold the name a later run picks.
static unsigned long long random_part()
{
    static unsigned long long state =
        (unsigned long long)std::chrono::steady_clock::now().time_since_epoch().count() ^
        ((unsigned long long)process_id() << 40);
    unsigned long long z = (state += 0x9E3779B97F4A7C15ull);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
}

// Creates a new file "<dest>.zeb-tmp-<pid>-<random>" in slot and returns its
// descriptor, or -1. The signals are held while it is created, so that it never
// exists unknown to the handler.
static int create_temp(size_t slot, const std::string& dest)
{
    char* name = temp_names[slot];
    sigset_t set = cleanup_set(), old;
    for (int attempt = 0; attempt < 100; attempt++) {
        int len = std::snprintf(name, sizeof temp_names[slot], "%s.zeb-tmp-%ld-%012llx", dest.c_str(),
                                process_id(), random_part() & 0xFFFFFFFFFFFFull);
        if (len < 0 || size_t(len) >= sizeof temp_names[slot])
            return -1;
        sigprocmask(SIG_BLOCK, &set, &old);
        int fd = open(name, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        temp_exists[slot] = fd >= 0;
        int err = errno;
        sigprocmask(SIG_SETMASK, &old, nullptr);
        if (fd >= 0 || err != EEXIST)
            return fd;
    }
    return -1;
}

static void remove_temp(size_t slot)
{
    if (temp_exists[slot])
        unlink(temp_names[slot]);
    temp_exists[slot] = 0;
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

static std::string folder_of(const std::string& path)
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

// /dev/ holds devices, which a dump must never stand beside as a new file; /dev/shm/ is
// a file system for files.
static bool under_dev(const std::string& path)
{
    return path.compare(0, 5, "/dev/") == 0 && path.compare(0, 9, "/dev/shm/") != 0;
}

// What may not be written at all: a block device, a socket or a directory, and a new
// file under /dev/.
static bool never_written(const file_look& look)
{
    if (written_in_place(look))
        return false;
    return look.exists ? !S_ISREG(look.st.st_mode) : under_dev(look.path);
}

bool write_protected(const file_look& look)
{
    return look.fd < 0 && look.exists && S_ISREG(look.st.st_mode) && access(look.path.c_str(), W_OK) != 0;
}

// A name with an extension keeps it either way, so only a name without one is looked at.
int output_name(char* dest, const char* arg, const char* ext)
{
    if (has_ext(arg) || !written_in_place(look_at(arg)))
        return name_keeping_ext(dest, arg, ext);
    return copy_name(dest, arg);
}

long read_start(const char* name, void* buf, size_t size)
{
    int fd = open(name, O_RDONLY | O_CLOEXEC | O_NOCTTY);
    if (fd < 0)
        return -1;
    size_t got = 0;
    while (got < size) {
        ssize_t n = read(fd, static_cast<char*>(buf) + got, size - got);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        got += size_t(n);
    }
    close(fd);
    return long(got);
}

bool same_file(const char* name, const struct stat& st)
{
    struct stat other;
    return stat(name, &other) == 0 && other.st_dev == st.st_dev && other.st_ino == st.st_ino;
}

// An open descriptor named by the name takes the bytes at its own position, after what
// was printed before them.
static replace_result write_to_descriptor(int fd, const void* data, size_t size)
{
    flush_output();
    struct stat st;
    if (fstat(fd, &st) != 0)
        return replace_cant_open;
    return write_fd(fd, static_cast<const unsigned char*>(data), size) ? replace_done : replace_cant_write;
}

// A device or pipe is opened as it stands: never created, never emptied, so that a
// regular file put there meanwhile is not touched.
static replace_result write_in_place(const char* name, const void* data, size_t size)
{
    int fd = open(name, O_WRONLY | O_CLOEXEC | O_NOCTTY);
    if (fd < 0)
        return replace_cant_open;
    struct stat st;
    if (fstat(fd, &st) != 0 || S_ISREG(st.st_mode)) {
        close(fd);
        return replace_cant_open;
    }
    bool ok = write_fd(fd, static_cast<const unsigned char*>(data), size);
    return close(fd) == 0 && ok ? replace_done : replace_cant_write;
}

// The file's bytes on the disk before its name is: a rename over the old file then
// leaves the old or the new one whole after a power cut, on any file system. A file
// system that cannot sync (EINVAL) has nothing more to do.
static bool synced(int fd) { return fsync(fd) == 0 || errno == EINVAL; }

// Where one file of a batch goes.
struct staged_file {
    std::string dest;  // the name the new file takes
    bool in_place;
    int fd;            // the open descriptor written in place, or -1
    dev_t dev;         // the new file, known by these where it must be found again
    ino_t ino;
};

// After the new names are in place, each directory that holds one is synced too, so
// that the names themselves survive a power cut. Once per directory of the batch.
static void sync_directories(size_t count, const staged_file* staged)
{
    std::vector<std::string> done;
    for (size_t n = 0; n < count; n++) {
        if (staged[n].in_place)
            continue;
        std::string dir = folder_of(staged[n].dest);
        if (std::find(done.begin(), done.end(), dir) != done.end())
            continue;
        done.push_back(dir);
        int fd = open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (fd >= 0) {
            (void)fsync(fd);
            close(fd);
        }
    }
}

// Writes the new file of slot beside dest. The new file keeps the access rights of
// the file it replaces, set through its descriptor: its name could by now lead
// somewhere else. Rights that cannot be set leave it as created, which loses nothing.
static replace_result stage(size_t slot, staged_file& s, const file_look* old, const new_file& f)
{
    int fd = create_temp(slot, s.dest);
    if (fd < 0)
        return replace_cant_open;
    if (old && old->exists && S_ISREG(old->st.st_mode))
        (void)fchmod(fd, old->st.st_mode & 0777);
    bool ok = true;
    if (!old) {  // without replace, a failure takes back a name only while it is this file
        struct stat st;
        ok = fstat(fd, &st) == 0;
        s.dev = ok ? st.st_dev : 0;
        s.ino = ok ? st.st_ino : 0;
    }
    ok = ok && write_fd(fd, static_cast<const unsigned char*>(f.data), f.size) && synced(fd);
    ok = close(fd) == 0 && ok;
    if (ok && before_rename_hook)
        before_rename_hook(temp_names[slot]);
    return ok ? replace_done : replace_cant_write;
}

// An append-only file (chattr +a) takes writes at its end only, and no rename over
// it, root's neither; access() does not tell it, its flags do.
static bool append_only(const std::string& path)
{
#if defined(FS_IOC_GETFLAGS) && defined(FS_APPEND_FL)
    int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0)
        return false;
    int flags = 0;
    bool yes = ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0 && (flags & FS_APPEND_FL);
    close(fd);
    return yes;
#else
    (void)path;
    return false;
#endif
}

// A file that cannot be renamed over, found before any file of the batch is put in
// place: an immutable one, which refuses a write even to root with EPERM rather than
// EACCES, an append-only one, and, in a sticky directory such as /tmp, another user's
// file, unless the directory is the caller's or the caller is root.
static bool unchangeable(const file_look& look)
{
    if (!look.exists || !S_ISREG(look.st.st_mode))
        return false;
    if ((access(look.path.c_str(), W_OK) != 0 && errno == EPERM) || append_only(look.path))
        return true;
    uid_t me = geteuid();
    struct stat dir;
    return me != 0 && look.st.st_uid != me && stat(folder_of(look.path).c_str(), &dir) == 0 &&
           (dir.st_mode & S_ISVTX) && dir.st_uid != me;
}

// Where each file goes, each new file written; stops at the first failure.
static batch_result stage_all(const new_file* files, size_t count, bool replace, replace_check guard,
                              staged_file* out)
{
    for (size_t n = 0; n < count; n++) {
        file_look look;
        if (replace || files[n].in_place)
            look = look_at(files[n].name);
        if (replace) {
            if (look.refused)
                return {replace_cant_open, n, 0};
            if (guard)
                guard(files[n].name, look);
            if (unchangeable(look))
                return {replace_cant_write, n, 0};
        }
        out[n] = {replace ? look.path : std::string(files[n].name), files[n].in_place || written_in_place(look), look.fd,
                  0, 0};
        if (out[n].in_place)
            continue;
        if (replace ? never_written(look) : under_dev(out[n].dest))
            return {replace_cant_open, n, 0};
        replace_result r = stage(n, out[n], replace ? &look : nullptr, files[n]);
        if (r != replace_done)
            return {r, n, 0};
    }
    return {replace_done, count, 0};
}

// A name put in place is taken back only while it still is the new file.
static void take_back(const staged_file& s)
{
    struct stat there;
    if (lstat(s.dest.c_str(), &there) == 0 && there.st_ino == s.ino && there.st_dev == s.dev)
        unlink(s.dest.c_str());
}

// Moves the new file of slot to a name that must be free: by a rename that may not
// replace, or, where the file system has none, by a second link. 0 or the error.
static int put_at_free_name(size_t slot, const std::string& dest)
{
#ifdef RENAME_NOREPLACE
    if (renameat2(AT_FDCWD, temp_names[slot], AT_FDCWD, dest.c_str(), RENAME_NOREPLACE) == 0) {
        temp_exists[slot] = 0;
        return 0;
    }
    if (errno != EINVAL && errno != ENOSYS && errno != ENOTSUP)
        return errno;
#endif
    return link(temp_names[slot], dest.c_str()) == 0 ? 0 : errno;
}

// The devices and pipes of a batch are written before any new file is put in place:
// a pipe may wait for its reader as long as it likes, while a signal still ends the run
// and removes the new files, and a failure here leaves no new file in place.
static batch_result write_all_in_place(const new_file* files, size_t count, const staged_file* staged)
{
    for (size_t n = 0; n < count; n++) {
        replace_result r = !staged[n].in_place ? replace_done
                           : staged[n].fd >= 0 ? write_to_descriptor(staged[n].fd, files[n].data, files[n].size)
                                               : write_in_place(files[n].name, files[n].data, files[n].size);
        if (r != replace_done)
            return {r, n, 0};
    }
    return {replace_done, count, 0};
}

// Without replace, no name that exists is replaced; a failure takes back the names
// already made, so that nothing changed.
static batch_result put_all_at_free_names(size_t count, const staged_file* staged)
{
    for (size_t n = 0; n < count; n++) {
        if (staged[n].in_place)
            continue;
        if (int err = put_at_free_name(n, staged[n].dest)) {
            for (size_t back = 0; back < n; back++)
                if (!staged[back].in_place)
                    take_back(staged[back]);
            return {err == EEXIST ? replace_exists : replace_cant_write, n, 0};
        }
    }
    return {replace_done, count, 0};
}

// With replace, each new file is renamed over its name; a rename can fail only by a
// fault of the file system, and then the files before it are in place.
static batch_result rename_all(size_t count, const staged_file* staged)
{
    for (size_t n = 0; n < count; n++) {
        if (staged[n].in_place)
            continue;
        if (std::rename(temp_names[n], staged[n].dest.c_str()) != 0)
            return {replace_cant_write, n, n};
        temp_exists[n] = 0;
    }
    return {replace_done, count, 0};
}

// Signals are held while several files are put in place, so that the batch is put in
// place whole; one that came meanwhile acts after it. One file is put in place by one call.
static batch_result write_checked(const new_file* files, size_t count, bool replace, replace_check guard)
{
    if (count > max_new_files)
        return {replace_cant_open, 0, 0};
    staged_file staged[max_new_files];
    batch_result result = stage_all(files, count, replace, guard, staged);
    if (result.result == replace_done)
        result = write_all_in_place(files, count, staged);
    if (result.result == replace_done) {
        sigset_t set = cleanup_set(), old;
        if (count > 1)
            sigprocmask(SIG_BLOCK, &set, &old);
        result = replace ? rename_all(count, staged) : put_all_at_free_names(count, staged);
        if (count > 1)
            sigprocmask(SIG_SETMASK, &old, nullptr);
        if (result.result == replace_done)
            sync_directories(count, staged);
    }
    for (size_t n = 0; n < count; n++)
        remove_temp(n);
    return result;
}

batch_result write_files(const new_file* files, size_t count, bool replace)
{
    return write_checked(files, count, replace, nullptr);
}

replace_result replace_file(const char* name, const void* data, size_t size)
{
    new_file f = {name, data, size, false};
    return write_checked(&f, 1, true, replace_guard).result;
}
