// A new file must never be left behind. Where the file system allows, it has no name
// until it is put in place, so that nothing is left to remove; otherwise, and for the
// short-lived name that replacing an old file needs, a signal handler removes it: this
// module keeps those names where a handler may read them and makes the signal calls itself.
#include "files/tempfiles.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>

#include "files/look.h"

// The new files, as the signal handler sees them: fixed buffers, since a handler may
// not allocate, and a flag set only while a file is there.
static char temp_names[max_new_files][4200];
static volatile sig_atomic_t temp_exists[max_new_files];
// Each new file's descriptor; an unnamed one stays open until the slot is done with,
// and is reached for linking by its name in /proc.
struct new_file_slot {
    int fd = -1;  // the new file's descriptor, named or not, until it is closed
    bool unnamed = false;
    char proc_name[40];
};
static new_file_slot slots[max_new_files];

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

sigset_t cleanup_set()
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

// Whether new files are made unnamed where the file system can make them; tests turn
// it off to try the named files of a file system that cannot.
bool unnamed_new_files = true;

// A name the signal handler removes, "<dest>.zeb-tmp-<pid>-<random>", made by make:
// a new file created at it, or a link to an unnamed one; -1 with errno set on failure.
// The signals are held while the name is made, so that it never exists unknown to
// the handler.
template <typename Make>
static int make_temp_name(size_t slot, const std::string& dest, Make make)
{
    char* name = temp_names[slot];
    sigset_t set = cleanup_set(), old;
    for (int attempt = 0; attempt < 100; attempt++) {
        int len = std::snprintf(name, sizeof temp_names[slot], "%s.zeb-tmp-%ld-%012llx", dest.c_str(),
                                process_id(), random_part() & 0xFFFFFFFFFFFFull);
        if (len < 0 || size_t(len) >= sizeof temp_names[slot])
            return -1;
        sigprocmask(SIG_BLOCK, &set, &old);
        int fd = make(name);
        temp_exists[slot] = fd >= 0;
        int err = errno;
        sigprocmask(SIG_SETMASK, &old, nullptr);
        if (fd >= 0 || err != EEXIST)
            return fd;
    }
    return -1;
}

// An unnamed file in dest's folder, which no signal can leave behind: it has a name
// only once linked there through /proc/self/fd, so one that /proc does not show as
// this very file is given up. -1 where either is missing (and in the page's build,
// whose file system has neither).
static int create_unnamed(size_t slot, const std::string& dest)
{
#if defined(O_TMPFILE) && !defined(__EMSCRIPTEN__)
    if (!unnamed_new_files)
        return -1;
    int fd = open(folder_of(dest).c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0666);
    if (fd < 0)
        return -1;
    std::snprintf(slots[slot].proc_name, sizeof slots[slot].proc_name, "/proc/self/fd/%d", fd);
    struct stat mine, shown;
    if (fstat(fd, &mine) == 0 && S_ISREG(mine.st_mode) && stat(slots[slot].proc_name, &shown) == 0 &&
        mine.st_dev == shown.st_dev && mine.st_ino == shown.st_ino)
        return fd;
    close(fd);
#else
    (void)slot;
    (void)dest;
#endif
    return -1;
}

int create_temp(size_t slot, const std::string& dest)
{
    temp_exists[slot] = 0;
    slots[slot].fd = create_unnamed(slot, dest);
    slots[slot].unnamed = slots[slot].fd >= 0;
    if (!slots[slot].unnamed)
        slots[slot].fd = make_temp_name(slot, dest, [](const char* name) {
            return open(name, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        });
    return slots[slot].fd;
}

bool temp_unnamed(size_t slot) { return slots[slot].unnamed; }

bool close_temp(size_t slot)
{
    if (slots[slot].unnamed || slots[slot].fd < 0)
        return true;
    int r = close(slots[slot].fd);
    slots[slot].fd = -1;
    return r == 0;
}

bool name_temp(size_t slot, const std::string& dest)
{
    if (!slots[slot].unnamed || temp_exists[slot])
        return true;
    const char* proc = slots[slot].proc_name;
    return make_temp_name(slot, dest, [proc](const char* name) {
               return linkat(AT_FDCWD, proc, AT_FDCWD, name, AT_SYMLINK_FOLLOW) == 0 ? 0 : -1;
           }) == 0;
}

const char* temp_name(size_t slot)
{
    return slots[slot].unnamed && !temp_exists[slot] ? slots[slot].proc_name : temp_names[slot];
}

void temp_placed(size_t slot) { temp_exists[slot] = 0; }

void remove_temp(size_t slot)
{
    if (temp_exists[slot])
        unlink(temp_names[slot]);
    temp_exists[slot] = 0;
    if (slots[slot].fd >= 0)
        close(slots[slot].fd);
    slots[slot].fd = -1;
    slots[slot].unnamed = false;
}
