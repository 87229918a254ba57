// Replacing a file, in-process, acting in the windows between the written temporary
// file and its rename: signals, access rights, and a link put in its place; with the
// unnamed new files of a file system that can make them, and with named ones.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <linux/loop.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "harness.h"
#include "seams.h"
#include "files/replace.h"
#include "files/tempfiles.h"

namespace fs = std::filesystem;

namespace {

const std::string new_bytes(462, '\x42');

struct temp_dir {
    std::string path;
    temp_dir()
    {
        char tmpl[] = "/tmp/zeb-replace-XXXXXX";
        path = mkdtemp(tmpl);
    }
    ~temp_dir() { fs::remove_all(path); }
    std::vector<std::string> names() const
    {
        std::vector<std::string> all;
        for (const auto& e : fs::directory_iterator(path))
            all.push_back(e.path().filename().string());
        std::sort(all.begin(), all.end());
        return all;
    }
};

std::string text_of(const std::string& path)
{
    bytes b = read_bytes(path);
    return std::string(b.begin(), b.end());
}

// Both ways a new file is made: unnamed until it is put in place, and named.
const struct scheme {
    const char* name;
    bool unnamed;
} schemes[] = {{"unnamed new files", true}, {"named new files", false}};

// Where a test acts: once the new file is written and synced, or once it has the
// short-lived name it is renamed over the old file from.
enum window { when_written, before_old_replaced };
void set_hook(window w, void (*hook)(const char*))
{
    (w == when_written ? before_rename_hook : before_old_replaced_hook) = hook;
}

int signal_to_raise;
void raise_signal(const char*) { raise(signal_to_raise); }

// Runs replace_file in a child whose hook raises sig in window w; returns the child's
// wait status.
int replace_in_child(const std::string& dest, int sig, bool ignored, bool unnamed = true, window w = when_written)
{
    pid_t pid = fork();
    if (pid == 0) {
        if (ignored)
            signal(sig, SIG_IGN);
        set_signal_actions();  // as the programs do at start-up
        signal_to_raise = sig;
        unnamed_new_files = unnamed;
        set_hook(w, raise_signal);
        replace_result r = replace_file(dest.c_str(), new_bytes.data(), new_bytes.size());
        _exit(r == replace_done ? 0 : 2);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    return status;
}

// Every catchable signal whose default action ends the process, the faults' and the
// real-time ones among them; but SIGXFSZ, which the programs ignore.
std::vector<int> ending_signals()
{
    std::vector<int> all = {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGPIPE, SIGALRM, SIGUSR1, SIGUSR2, SIGXCPU, SIGVTALRM,
                            SIGPROF, SIGIO, SIGSYS, SIGABRT, SIGSEGV, SIGBUS, SIGTRAP, SIGFPE, SIGILL, SIGPWR, SIGSTKFLT};
    for (int sig = SIGRTMIN; sig <= SIGRTMAX; sig++)
        all.push_back(sig);
    return all;
}

// A signal that something else already handles (the sanitizers catch the faults)
// stays its own, and leaves what it leaves.
bool handled_by_default(int sig)
{
    struct sigaction now;
    return sigaction(sig, nullptr, &now) == 0 && !(now.sa_flags & SA_SIGINFO) && now.sa_handler == SIG_DFL;
}

TEST(ReplaceFile, ASignalBeforeTheRenameRemovesTheTemporaryFile)
{
    for (const scheme& sc : schemes)
        for (window w : {when_written, before_old_replaced})
            for (int sig : ending_signals()) {
                SCOPED_TRACE(std::string(sc.name) + (w == when_written ? ", written, " : ", short-lived name, ") +
                             std::to_string(sig) + " " + strsignal(sig));
                if (!handled_by_default(sig))
                    continue;
                temp_dir dir;
                write_file(dir.path + "/k.bin", "old");
                int status = replace_in_child(dir.path + "/k.bin", sig, false, sc.unnamed, w);
                ASSERT_TRUE(WIFSIGNALED(status));
                EXPECT_EQ(WTERMSIG(status), sig);  // the signal's own action ends the process
                EXPECT_EQ(dir.names(), std::vector<std::string>{"k.bin"});
                EXPECT_EQ(text_of(dir.path + "/k.bin"), "old");
            }
}

// A run started with the signal ignored (nohup, a background job) keeps ignoring it.
TEST(ReplaceFile, AnIgnoredSignalStaysIgnored)
{
    temp_dir dir;
    write_file(dir.path + "/k.bin", "old");
    int status = replace_in_child(dir.path + "/k.bin", SIGHUP, true);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    EXPECT_EQ(dir.names(), std::vector<std::string>{"k.bin"});
    EXPECT_EQ(text_of(dir.path + "/k.bin"), new_bytes);
}

struct seen_in_window {
    std::string name;
    fs::perms perms = fs::perms::unknown;
    std::uintmax_t size = 0;
    std::vector<std::string> names;  // the directory's
};
seen_in_window seen[2];
const temp_dir* looked_in;

void look_at(seen_in_window& s, const char* tmpname)
{
    s.name = tmpname;
    s.perms = fs::status(tmpname).permissions() & fs::perms::all;
    s.size = fs::file_size(tmpname);
    s.names = looked_in->names();
}
void look_when_written(const char* tmpname) { look_at(seen[when_written], tmpname); }
void look_before_old_replaced(const char* tmpname) { look_at(seen[before_old_replaced], tmpname); }

// The rights are the old file's already before the rename, whatever the umask gave
// the new file. An unnamed new file has no name in the directory until it is linked
// to a short-lived one; a named one has it from the start. That name begins with the
// output's, the process id and a dash.
TEST(ReplaceFile, TheTemporaryFileHasTheOldRightsBeforeTheRename)
{
    for (const scheme& sc : schemes) {
        SCOPED_TRACE(sc.name);
        temp_dir dir;
        const std::string dest = dir.path + "/k.bin";
        write_file(dest, "old");
        const fs::perms rights = fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read |
                                 fs::perms::group_write | fs::perms::others_read | fs::perms::others_write;
        fs::permissions(dest, rights);
        mode_t old_mask = umask(022);
        seen[0] = seen[1] = {};
        looked_in = &dir;
        unnamed_new_files = sc.unnamed;
        before_rename_hook = look_when_written;
        before_old_replaced_hook = look_before_old_replaced;
        replace_result r = replace_file(dest.c_str(), new_bytes.data(), new_bytes.size());
        before_rename_hook = before_old_replaced_hook = nullptr;
        unnamed_new_files = true;
        umask(old_mask);
        EXPECT_EQ(r, replace_done);
        const std::string prefix = dest + ".zeb-tmp-" + std::to_string(getpid()) + "-";
        const seen_in_window& written = seen[when_written];
        const seen_in_window& short_lived = seen[before_old_replaced];
        if (sc.unnamed) {
            EXPECT_EQ(written.name.rfind("/proc/self/fd/", 0), 0u) << written.name;
            EXPECT_EQ(written.names, std::vector<std::string>{"k.bin"});
        } else {
            EXPECT_EQ(written.name, short_lived.name);
        }
        EXPECT_EQ(short_lived.name.rfind(prefix, 0), 0u) << short_lived.name;
        const std::string short_lived_file = fs::path(short_lived.name).filename().string();
        EXPECT_EQ(short_lived.names, (std::vector<std::string>{"k.bin", short_lived_file}));
        for (const seen_in_window* s : {&written, &short_lived}) {
            EXPECT_EQ(s->perms, rights);
            EXPECT_EQ(s->size, new_bytes.size());
        }
        EXPECT_EQ(fs::status(dest).permissions() & fs::perms::all, rights);
        EXPECT_EQ(text_of(dest), new_bytes);
        EXPECT_EQ(dir.names(), std::vector<std::string>{"k.bin"});
    }
}

void swap_in_link(const char* tmpname)
{
    fs::remove(tmpname);
    fs::create_symlink("victim", tmpname);
}

// Whoever may write the directory can put a link where the temporary file's name was;
// the file it leads to keeps its rights and its bytes.
TEST(ReplaceFile, ALinkPutInPlaceOfTheTemporaryFileIsNotFollowed)
{
    for (const scheme& sc : schemes) {
        SCOPED_TRACE(sc.name);
        temp_dir dir;
        const std::string dest = dir.path + "/k.bin";
        const std::string victim = dir.path + "/victim";
        write_file(dest, "old");
        fs::permissions(dest, fs::perms::all);
        write_file(victim, "secret");
        fs::permissions(victim, fs::perms::owner_read | fs::perms::owner_write);
        unnamed_new_files = sc.unnamed;
        before_old_replaced_hook = swap_in_link;
        replace_file(dest.c_str(), new_bytes.data(), new_bytes.size());
        before_old_replaced_hook = nullptr;
        unnamed_new_files = true;
        EXPECT_EQ(fs::status(victim).permissions() & fs::perms::all, fs::perms::owner_read | fs::perms::owner_write);
        EXPECT_EQ(text_of(victim), "secret");
    }
}

// A batch of three kit files, the second one replacing an old file.
struct batch {
    temp_dir dir;
    std::vector<std::string> names;
    std::vector<new_file> files;
    batch()
    {
        for (const char* n : {"a.kit", "b.kit", "c.kit"})
            names.push_back(dir.path + "/" + n);
        write_file(names[1], "old");
        for (const std::string& n : names)
            files.push_back({n.c_str(), new_bytes.data(), new_bytes.size(), false});
    }
};

int files_written;
void raise_at_second(const char*)
{
    if (++files_written == 2)
        raise(signal_to_raise);
}

// A signal between two files of a batch ends the run with no kit file put in place
// and no new file left.
TEST(WriteFiles, ASignalBetweenTwoFilesLeavesNothingNew)
{
    for (const scheme& sc : schemes)
        for (int sig : {SIGINT, SIGTERM, SIGPIPE}) {
            SCOPED_TRACE(std::string(sc.name) + ", " + strsignal(sig));
            batch b;
            pid_t pid = fork();
            if (pid == 0) {
                set_signal_actions();
                unnamed_new_files = sc.unnamed;
                signal_to_raise = sig;
                files_written = 0;
                before_rename_hook = raise_at_second;
                write_files(b.files.data(), b.files.size(), true);
                _exit(0);
            }
            int status = 0;
            waitpid(pid, &status, 0);
            ASSERT_TRUE(WIFSIGNALED(status));
            EXPECT_EQ(WTERMSIG(status), sig);
            EXPECT_EQ(b.dir.names(), std::vector<std::string>{"b.kit"});
            EXPECT_EQ(text_of(b.names[1]), "old");
        }
}

// A pipe of the batch with no reader keeps the run waiting for one; a signal then still
// ends it, and its new files go with it.
TEST(WriteFiles, ASignalWhileAPipeWaitsForItsReaderLeavesNothingNew)
{
    batch b;
    const std::string pipe = b.dir.path + "/pipe.kit";
    ASSERT_EQ(mkfifo(pipe.c_str(), 0644), 0);
    const new_file files[] = {{pipe.c_str(), new_bytes.data(), new_bytes.size(), true}, b.files[0], b.files[1]};
    pid_t pid = fork();
    if (pid == 0) {
        set_signal_actions();
        alarm(1);
        write_files(files, 3, true);
        _exit(0);
    }
    int status = 0;
    for (int tenths = 0; tenths < 100 && waitpid(pid, &status, WNOHANG) == 0; tenths++)
        usleep(100000);
    if (waitpid(pid, &status, WNOHANG) == 0) {
        kill(pid, SIGKILL);
        waitpid(pid, &status, 0);
        ADD_FAILURE() << "the signal did not end the run while the pipe waited";
    }
    ASSERT_TRUE(WIFSIGNALED(status));
    EXPECT_EQ(WTERMSIG(status), SIGALRM);
    EXPECT_EQ(b.dir.names(), (std::vector<std::string>{"b.kit", "pipe.kit"}));
    EXPECT_EQ(text_of(b.names[1]), "old");
}

std::string appeared;  // the file another program puts at a name while the batch is written
void put_file_when_both_written(const char*)
{
    if (++files_written == 2)
        write_file(appeared, "someone else's");
}

// Without replacing, a name taken while the files were written is not replaced, and
// a name already made for the batch is taken back: nothing changed.
TEST(WriteFiles, ANameTakenMeanwhileIsNotReplaced)
{
    batch b;
    const new_file files[] = {b.files[0], b.files[2]};  // a.kit and c.kit are free
    appeared = b.names[2];
    files_written = 0;
    before_rename_hook = put_file_when_both_written;
    batch_result r = write_files(files, 2, false);
    before_rename_hook = nullptr;
    EXPECT_EQ(r.result, replace_exists);
    EXPECT_EQ(r.failed, 1u);
    EXPECT_EQ(r.placed, 0u);
    EXPECT_EQ(b.dir.names(), (std::vector<std::string>{"b.kit", "c.kit"}));
    EXPECT_EQ(text_of(b.names[2]), "someone else's");
}

std::string blocked;  // a name made unusable after its new file was written
void block_when_all_written(const char*)
{
    if (++files_written == 3) {
        fs::remove(blocked);
        write_file(blocked + "/keep", "");
    }
}

// A directory put in place of an old file after it was looked at stops the batch
// before any file is put in place: no kit file is in place, and no new file is left.
TEST(WriteFiles, ANameChangedAfterItWasLookedAtStopsTheBatchBeforeAnyIsInPlace)
{
    batch b;
    blocked = b.names[1];
    files_written = 0;
    before_rename_hook = block_when_all_written;
    batch_result r = write_files(b.files.data(), b.files.size(), true);
    before_rename_hook = nullptr;
    EXPECT_EQ(r.result, replace_changed);
    EXPECT_EQ(r.failed, 1u);
    EXPECT_EQ(r.placed, 0u);
    EXPECT_EQ(b.dir.names(), (std::vector<std::string>{"b.kit"}));
    EXPECT_TRUE(fs::is_directory(b.names[1]));
}

// A block device of the test's own: a loop device over a file of its directory, with
// a node of its own there; detached when the test ends. Only root may make one.
struct private_block_device {
    std::string node, backing;
    int loop_fd = -1;
    private_block_device(const std::string& dir) : node(dir + "/blk"), backing(dir + "/disk.img")
    {
        write_file(backing, std::string(65536, '\0'));
        int control = open("/dev/loop-control", O_RDWR | O_CLOEXEC);
        int file = open(backing.c_str(), O_RDWR | O_CLOEXEC);
        for (int attempt = 0; control >= 0 && file >= 0 && loop_fd < 0 && attempt < 10; attempt++) {
            int n = ioctl(control, LOOP_CTL_GET_FREE);
            if (n < 0)
                break;
            int fd = open(("/dev/loop" + std::to_string(n)).c_str(), O_RDWR | O_CLOEXEC);
            if (fd >= 0 && ioctl(fd, LOOP_SET_FD, file) == 0 &&
                mknod(node.c_str(), S_IFBLK | 0600, makedev(7, unsigned(n))) == 0)
                loop_fd = fd;
            else if (fd >= 0) {
                ioctl(fd, LOOP_CLR_FD, 0);
                close(fd);
            }
        }
        if (file >= 0)
            close(file);
        if (control >= 0)
            close(control);
    }
    bool made() const { return loop_fd >= 0; }
    // The backing file's bytes, after every write reached it.
    std::string contents()
    {
        if (loop_fd >= 0) {
            fsync(loop_fd);
            ioctl(loop_fd, LOOP_CLR_FD, 0);
            close(loop_fd);
            loop_fd = -1;
        }
        return text_of(backing);
    }
    ~private_block_device() { contents(); }
};

// A name checked as a pipe may lead elsewhere by the time it is opened: what is opened
// is written only when it is a character device or a pipe, so a block device put there
// through a link keeps its bytes.
TEST(WriteFiles, AWrittenInPlaceNameNowLeadingToABlockDeviceIsRefused)
{
    for (bool replace : {false, true}) {
        SCOPED_TRACE(replace ? "replacing" : "not replacing");
        temp_dir dir;
        private_block_device blk(dir.path);
        if (!blk.made())
            GTEST_SKIP() << "only root may make a loop device, and none could be made here";
        const std::string name = dir.path + "/out.kit";
        fs::create_symlink("blk", name);  // the pipe that stood here, swapped for a link
        const new_file f = {name.c_str(), new_bytes.data(), new_bytes.size(), true};
        batch_result r = write_files(&f, 1, replace);
        EXPECT_EQ(r.result, replace_cant_open);
        EXPECT_EQ(blk.contents().find_first_not_of('\0'), std::string::npos) << "the dump reached the block device";
        EXPECT_EQ(dir.names(), (std::vector<std::string>{"blk", "disk.img", "out.kit"}));
    }
}

std::string arriving_at;  // the name another program moves its own file to while the batch is written
int last_file;            // after the last file of the batch is written: every name was looked at
void move_a_file_there(const char*)
{
    if (++files_written == last_file) {
        write_file(arriving_at + ".t", "someone else's");
        fs::rename(arriving_at + ".t", arriving_at);
    }
}

// A file moved to a name while the new files are written and synced (as "mv t k.kit")
// is the user's: the name is looked at again right before the batch is put in place,
// and a name that was free is taken by a move that may not replace. Nothing of the
// batch is put in place, and the file moved there stays.
TEST(WriteFiles, AFileMovedToANameWhileTheBatchIsWrittenIsNotReplaced)
{
    const struct {
        const char* name;
        size_t target;  // in the batch a.kit (free), b.kit (old), c.kit (free)
        bool batch;     // the whole batch, or only that file by replace_file
    } rows[] = {
        {"a free name of the batch", 2, true},
        {"an old file of the batch", 1, true},
        {"one file at a free name", 0, false},
        {"one file over an old one", 1, false},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        batch b;
        files_written = 0;
        last_file = row.batch ? 3 : 1;
        arriving_at = b.names[row.target];
        before_rename_hook = move_a_file_there;
        replace_result r = row.batch ? write_files(b.files.data(), b.files.size(), true).result
                                     : replace_file(b.names[row.target].c_str(), new_bytes.data(), new_bytes.size());
        before_rename_hook = nullptr;
        EXPECT_EQ(r, replace_changed);
        std::vector<std::string> left = {"b.kit"};
        if (row.target != 1)
            left.push_back(fs::path(b.names[row.target]).filename().string());
        std::sort(left.begin(), left.end());
        EXPECT_EQ(b.dir.names(), left);
        EXPECT_EQ(text_of(b.names[row.target]), "someone else's");
        if (row.target != 1) {
            EXPECT_EQ(text_of(b.names[1]), "old");
        }
    }
}

}  // namespace
