// Replacing a file safely needs what standard streams lack: a new file with no name
// yet, or one created only if its name is free, its rights set through its descriptor,
// a link or rename that may not replace, and directories synced. So this module makes those POSIX calls itself.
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
#include <cstdio>
#include <string>
#include <vector>

#include "diag/devdir.h"
#include "diag/errors.h"
#include "diag/fdio.h"
#include "files/tempfiles.h"

replace_check replace_guard = nullptr;
// Null in the programs; tests set it (tests/seams.h) to act after each new file is
// written and synced, before any is put in place, and with the short-lived name of a
// new file right before it is renamed over the old one.
void (*before_rename_hook)(const char* tmpname) = nullptr;
void (*before_old_replaced_hook)(const char* tmpname) = nullptr;

// Every byte, or false.
static bool write_fd(int fd, const void* data, size_t size) { return write_all(fd, data, size) == size; }

// An open descriptor named by the name takes the bytes at its own position, after what
// was printed before them.
static replace_result write_to_descriptor(int fd, const void* data, size_t size)
{
    flush_output();
    struct stat st;
    if (fstat(fd, &st) != 0)
        return replace_cant_open;
    return write_fd(fd, data, size) ? replace_done : replace_cant_write;
}

// A device or pipe is opened as it stands: never created, never emptied. The name may
// lead elsewhere by now, so what was opened is written only when it is a character
// device or a pipe: a regular file or a block device put there meanwhile is not touched.
static replace_result write_in_place(const char* name, const void* data, size_t size)
{
    int fd = open(name, O_WRONLY | O_CLOEXEC | O_NOCTTY);
    if (fd < 0)
        return replace_cant_open;
    struct stat st;
    if (fstat(fd, &st) != 0 || !(S_ISCHR(st.st_mode) || S_ISFIFO(st.st_mode))) {
        close(fd);
        return replace_cant_open;
    }
    bool ok = write_fd(fd, data, size);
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
    bool was_there;    // with replace, whether a file stood at dest when it was looked at
    struct stat old;   // and its status then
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
    ok = ok && write_fd(fd, f.data, f.size) && synced(fd);
    ok = close_temp(slot) && ok;
    if (ok && before_rename_hook)
        before_rename_hook(temp_name(slot));
    return ok ? replace_done : replace_cant_write;
}

// An append-only file (chattr +a) takes writes at its end only, and no rename over
// it, root's neither; an append-only directory no rename or removal of a name in it.
// access() does not tell it, its flags do.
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
                  0, 0, look.exists, look.st};
        if (out[n].in_place)
            continue;
        if (replace ? never_written(look) : created_in_dev(out[n].dest.c_str()))
            return {replace_cant_open, n, 0};
        // An append-only directory takes new names but gives none up: a new file made
        // there could be neither renamed to its name nor removed.
        if (append_only(folder_of(out[n].dest)))
            return {replace_cant_write, n, 0};
        replace_result r = stage(n, out[n], replace ? &look : nullptr, files[n]);
        if (r != replace_done)
            return {r, n, 0, r == replace_cant_open ? errno : 0};  // stage fails to open only by create_temp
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

// What a failed move to a name that must be free tells: that the name was taken.
static replace_result failed_move(int err) { return err == EEXIST ? replace_exists : replace_cant_write; }

// Moves the new file of slot to a name that must be free: an unnamed one by a link,
// which never replaces; a named one by a rename that may not replace, or, where the
// file system has none, by a second link.
static replace_result put_at_free_name(size_t slot, const std::string& dest)
{
    if (temp_unnamed(slot)) {
        if (linkat(AT_FDCWD, temp_name(slot), AT_FDCWD, dest.c_str(), AT_SYMLINK_FOLLOW) != 0)
            return failed_move(errno);
        temp_placed(slot);
        return replace_done;
    }
#ifdef RENAME_NOREPLACE
    if (renameat2(AT_FDCWD, temp_name(slot), AT_FDCWD, dest.c_str(), RENAME_NOREPLACE) == 0) {
        temp_placed(slot);
        return replace_done;
    }
    if (errno != EINVAL && errno != ENOSYS && errno != ENOTSUP)
        return failed_move(errno);
#endif
    return link(temp_name(slot), dest.c_str()) == 0 ? replace_done : failed_move(errno);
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
        replace_result r = put_at_free_name(n, staged[n].dest);
        if (r != replace_done) {
            for (size_t back = 0; back < n; back++)
                if (!staged[back].in_place)
                    take_back(staged[back]);
            return {r, n, 0};
        }
    }
    return {replace_done, count, 0};
}

// Whether dest is still what stood there when it was looked at: the same file, or
// still nothing. A file moved there while the new files were written is someone's;
// so is one made there anew, which may have the old one's inode but not its change time.
static bool as_looked_at(const staged_file& s)
{
    struct stat there;
    if (lstat(s.dest.c_str(), &there) != 0)
        return errno == ENOENT && !s.was_there;
    return s.was_there && there.st_dev == s.old.st_dev && there.st_ino == s.old.st_ino &&
           there.st_ctim.tv_sec == s.old.st_ctim.tv_sec && there.st_ctim.tv_nsec == s.old.st_ctim.tv_nsec;
}

// The new file of slot renamed over whatever stands at dest. An unnamed one is given a
// name beside it first, for no link can replace a name: that name is there only until
// the rename, and a signal meanwhile removes it.
static replace_result rename_over(size_t slot, const std::string& dest)
{
    if (!name_temp(slot, dest))
        return replace_cant_write;
    if (before_old_replaced_hook)
        before_old_replaced_hook(temp_name(slot));
    if (std::rename(temp_name(slot), dest.c_str()) != 0)
        return replace_cant_write;
    temp_placed(slot);
    return replace_done;
}

// A new file whose name was free takes it by a move that may not replace; where the
// file system has neither such a rename nor links, by a rename right after the name
// is found still free.
static replace_result put_at_name(size_t slot, const staged_file& s)
{
    if (s.was_there)
        return rename_over(slot, s.dest);
    replace_result r = put_at_free_name(slot, s.dest);
    if (r == replace_cant_write)
        return as_looked_at(s) ? rename_over(slot, s.dest) : replace_changed;
    return r == replace_exists ? replace_changed : r;
}

// With replace, every name is looked at again right before any new file is put in
// place, and one that changed stops the batch with nothing in place. A file put at an
// old file's name after that look and before its rename is still replaced. Later, a
// move fails only by a fault of the file system or a file put at a name that was free,
// and then the files before it are in place.
static batch_result rename_all(size_t count, const staged_file* staged)
{
    for (size_t n = 0; n < count; n++)
        if (!staged[n].in_place && !as_looked_at(staged[n]))
            return {replace_changed, n, 0};
    for (size_t n = 0; n < count; n++) {
        if (staged[n].in_place)
            continue;
        replace_result r = put_at_name(n, staged[n]);
        if (r != replace_done)
            return {r, n, n};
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
