// Replacing a file, in-process, acting in the window between the written temporary
// file and its rename: signals, access rights, and a link put in its place.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "harness.h"
#include "text/replace.h"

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

int signal_to_raise;
void raise_signal(const char*) { raise(signal_to_raise); }

// Runs replace_file in a child whose hook raises sig; returns the child's wait status.
int replace_in_child(const std::string& dest, int sig, bool ignored)
{
    pid_t pid = fork();
    if (pid == 0) {
        if (ignored)
            signal(sig, SIG_IGN);
        signal_to_raise = sig;
        before_rename_hook = raise_signal;
        replace_result r = replace_file(dest.c_str(), new_bytes.data(), new_bytes.size());
        _exit(r == replace_done ? 0 : 2);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    return status;
}

TEST(ReplaceFile, ASignalBeforeTheRenameRemovesTheTemporaryFile)
{
    for (int sig : {SIGINT, SIGTERM, SIGHUP}) {
        SCOPED_TRACE(strsignal(sig));
        temp_dir dir;
        write_file(dir.path + "/k.bin", "old");
        int status = replace_in_child(dir.path + "/k.bin", sig, false);
        ASSERT_TRUE(WIFSIGNALED(status));
        EXPECT_EQ(WTERMSIG(status), sig);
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

struct seen_before_rename {
    std::string name;
    fs::perms perms = fs::perms::unknown;
    std::uintmax_t size = 0;
};
seen_before_rename seen;

void look_at_temp(const char* tmpname)
{
    seen.name = tmpname;
    seen.perms = fs::status(tmpname).permissions() & fs::perms::all;
    seen.size = fs::file_size(tmpname);
}

// The rights are the old file's already before the rename, whatever the umask gave
// the new file, and its name begins with the output's, the process id and a dash.
TEST(ReplaceFile, TheTemporaryFileHasTheOldRightsBeforeTheRename)
{
    temp_dir dir;
    const std::string dest = dir.path + "/k.bin";
    write_file(dest, "old");
    const fs::perms rights = fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read |
                             fs::perms::group_write | fs::perms::others_read | fs::perms::others_write;
    fs::permissions(dest, rights);
    mode_t old_mask = umask(022);
    seen = {};
    before_rename_hook = look_at_temp;
    replace_result r = replace_file(dest.c_str(), new_bytes.data(), new_bytes.size());
    before_rename_hook = nullptr;
    umask(old_mask);
    EXPECT_EQ(r, replace_done);
    EXPECT_EQ(seen.perms, rights);
    EXPECT_EQ(seen.size, new_bytes.size());
    EXPECT_EQ(seen.name.rfind(dest + ".zeb-tmp-" + std::to_string(getpid()) + "-", 0), 0u) << seen.name;
    EXPECT_EQ(fs::status(dest).permissions() & fs::perms::all, rights);
    EXPECT_EQ(text_of(dest), new_bytes);
}

void swap_in_link(const char* tmpname)
{
    fs::remove(tmpname);
    fs::create_symlink("victim", tmpname);
}

// Whoever may write the directory can put a link where the temporary file was; the
// file it leads to keeps its rights and its bytes.
TEST(ReplaceFile, ALinkPutInPlaceOfTheTemporaryFileIsNotFollowed)
{
    temp_dir dir;
    const std::string dest = dir.path + "/k.bin";
    const std::string victim = dir.path + "/victim";
    write_file(dest, "old");
    fs::permissions(dest, fs::perms::all);
    write_file(victim, "secret");
    fs::permissions(victim, fs::perms::owner_read | fs::perms::owner_write);
    before_rename_hook = swap_in_link;
    replace_file(dest.c_str(), new_bytes.data(), new_bytes.size());
    before_rename_hook = nullptr;
    EXPECT_EQ(fs::status(victim).permissions() & fs::perms::all, fs::perms::owner_read | fs::perms::owner_write);
    EXPECT_EQ(text_of(victim), "secret");
}

}  // namespace
