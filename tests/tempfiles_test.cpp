// A run ended by a signal while its new file is written leaves nothing new behind,
// also by the two signals below the real-time ones that the C library keeps for itself
// and lets no program catch. The run is held in the sync of its first new file by
// strace's delay injection, and the signal sent to it there with kill().
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "dump.h"
#include "harness.h"
#include "kit_run.h"

namespace fs = std::filesystem;

namespace {

struct temp_dir {
    std::string path;
    temp_dir()
    {
        char tmpl[] = "/tmp/zeb-tempfiles-XXXXXX";
        path = mkdtemp(tmpl);
    }
    ~temp_dir() { fs::remove_all(path); }
    std::vector<std::string> names() const
    {
        std::vector<std::string> all;
        for (const auto& e : fs::recursive_directory_iterator(path))
            all.push_back(fs::relative(e.path(), path).string());
        std::sort(all.begin(), all.end());
        return all;
    }
};

// Whether the process is stopped at the entry of fsync: /proc/<pid>/syscall gives the
// number of the call it is in while it is not running.
bool in_fsync(pid_t pid)
{
    std::string text = file_text("/proc/" + std::to_string(pid) + "/syscall");
    return !text.empty() && text.rfind(std::to_string(SYS_fsync) + " ", 0) == 0;
}

// Runs program in dir under strace, every fsync delayed by seconds; strace runs as a
// grandchild (-D), so the process id fork gives is the program's own.
pid_t start_held_in_fsync(const std::string& dir, const std::vector<std::string>& command)
{
    std::vector<std::string> args = {"strace", "-D", "-qq", "-o", "/dev/null", "-e", "trace=fsync",
                                     "-e", "inject=fsync:delay_enter=2000000"};
    args.insert(args.end(), command.begin(), command.end());
    pid_t pid = fork();
    if (pid == 0) {
        std::vector<char*> argv;
        for (std::string& a : args)
            argv.push_back(a.data());
        argv.push_back(nullptr);
        char asan[] = "ASAN_OPTIONS=detect_leaks=0";
        char path[] = "PATH=/usr/bin:/bin";
        char* env[] = {asan, path, nullptr};
        int null = open("/dev/null", O_RDWR);
        dup2(null, 1);
        dup2(null, 2);
        if (chdir(dir.c_str()) == 0)
            execve("/usr/bin/strace", argv.data(), env);
        _exit(127);
    }
    return pid;
}

TEST(Tempfiles, ASignalTheCLibraryKeepsLeavesNoNewFile)
{
    if (!can_strace())
        GTEST_SKIP() << "strace cannot trace here, so no run can be held while it writes";
    dump_fields one, two;
    one.patch = 1;
    two.patch = 2;
    const std::string kit = std::string(std_header) + "keys:\n";
    const std::string bank = text_of(make_dump(one)) + text_of(make_dump(two));
    struct row {
        const char* what;
        std::vector<std::string> command;
        text_map files;  // the user's, all that may be left
    };
    const row rows[] = {
        {"zeb, a new dump", {ZEB_BINARY, "kit", "k"}, {{"k.kit", kit}, {"output01.dat", std_outpatch}}},
        {"zeb, replacing a dump",
         {ZEB_BINARY, "kit", "k"},
         {{"k.kit", kit}, {"output01.dat", std_outpatch}, {"k.bin", text_of(make_dump(two))}}},
        {"unzeb, a bank", {UNZEB_BINARY, "bank.syx", "out/"}, {{"bank.syx", bank}, {"out/x", ""}}},
        {"unzeb -f, a bank over old kit files",
         {UNZEB_BINARY, "-f", "bank.syx", "out/"},
         {{"bank.syx", bank}, {"out/bank-01.kit", "old"}, {"out/bank-02.kit", "old"}}},
    };
    for (const row& r : rows) {
        for (int sig : {32, 33}) {
            SCOPED_TRACE(std::string(r.what) + ", signal " + std::to_string(sig));
            temp_dir dir;
            for (const auto& f : r.files)
                write_file(dir.path + "/" + f.first, f.second);
            const std::vector<std::string> before = dir.names();
            pid_t pid = start_held_in_fsync(dir.path, r.command);
            ASSERT_GT(pid, 0);
            bool held = false;
            for (int ms = 0; ms < 20000 && !(held = in_fsync(pid)); ms++)
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            if (held)
                kill(pid, sig);
            int status = 0;
            waitpid(pid, &status, 0);
            ASSERT_TRUE(held) << "the run was never seen syncing its new file";
            ASSERT_TRUE(WIFSIGNALED(status)) << status;
            EXPECT_EQ(WTERMSIG(status), sig);
            EXPECT_EQ(dir.names(), before);
            for (const auto& f : r.files)
                EXPECT_EQ(file_text(dir.path + "/" + f.first), f.second) << f.first;
        }
    }
}

}  // namespace
