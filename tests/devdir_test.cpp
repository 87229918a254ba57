// Whether a new file would be made in /dev: decided by the folder the kernel finds, so
// that no spelling of the name and no link leads a file there. Nothing is created.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <cstdlib>
#include <string>

#include "diag/devdir.h"

namespace {

// A folder of the test's own under /tmp with links to /dev and /dev/shm, removed after.
struct link_folder {
    std::string dir;
    link_folder()
    {
        char name[] = "/tmp/devdir_test.XXXXXX";
        dir = mkdtemp(name) ? name : "";
        for (const char* sub : {"/a", "/a/b"})
            mkdir((dir + sub).c_str(), 0755);
        symlink("/dev", (dir + "/devlink").c_str());
        symlink("/dev/shm", (dir + "/shmlink").c_str());
        // climbs from dir/a/b to the root, whatever the depth of /tmp, then goes down to /dev
        std::string up;
        for (size_t i = 0; i < dir.size(); i++)
            if (dir[i] == '/')
                up += "../";
        symlink((up + "../../dev").c_str(), (dir + "/a/b/up").c_str());
        symlink("loop", (dir + "/loop").c_str());
    }
    ~link_folder()
    {
        for (const char* name : {"/devlink", "/shmlink", "/a/b/up", "/loop"})
            unlink((dir + name).c_str());
        rmdir((dir + "/a/b").c_str());
        rmdir((dir + "/a").c_str());
        rmdir(dir.c_str());
    }
};

// The rows in /dev/pts stand for a folder beneath /dev; a system may lack it.
bool has_pts()
{
    struct stat st;
    return stat("/dev/pts", &st) == 0 && S_ISDIR(st.st_mode);
}

TEST(CreatedInDev, FollowsTheFolderTheKernelFinds)
{
    link_folder links;
    ASSERT_FALSE(links.dir.empty());
    struct row {
        std::string path;
        bool in_dev;
    } rows[] = {
        {"/dev/newa", true},
        {"/dev/shm/../newb", true},
        {"//dev/newc", true},
        {"/./dev/newd", true},
        {"/dev//newd", true},
        {links.dir + "/devlink/newe", true},
        {links.dir + "/a/b/up/newf", true},
        {links.dir + "/a/b/up/pts/newg", true},  // a folder beneath /dev, another file system
        {"/dev/pts/newh", true},
        {"/dev/shm/newi", false},
        {links.dir + "/shmlink/newj", false},
        {"/dev/../tmp/newk", false},
        {links.dir + "/newl", false},
        {"/newm", false},
        {"/dev/no-such-folder/newn", false},  // nothing can be created there
        {links.dir + "/loop/newo", false},
        {links.dir + "/devlink", false},       // the link itself stands in the test's folder
    };
    for (const row& r : rows) {
        if (!has_pts() && r.path.find("pts") != std::string::npos)
            continue;
        EXPECT_EQ(created_in_dev(r.path.c_str()), r.in_dev) << r.path;
    }
}

// A bare or relative name is made in the working folder, wherever the run stands.
TEST(CreatedInDev, RelativeNamesFromTheWorkingFolder)
{
    char here[PATH_MAX];
    ASSERT_NE(getcwd(here, sizeof here), nullptr);
    struct row {
        const char* cwd;
        const char* path;
        bool in_dev;
    } rows[] = {
        {"/dev", "newp", true},
        {"/dev", "./newq", true},
        {"/dev/shm", "newr", false},
        {"/dev/shm", "../news", true},
        {"/dev/pts", "../../dev/newt", true},
        {"/dev/pts", "newt", true},
        {"/tmp", "newu", false},
        {"/tmp", "../dev/newv", true},
    };
    for (const row& r : rows) {
        if (!has_pts() && std::string(r.cwd) == "/dev/pts")
            continue;
        ASSERT_EQ(chdir(r.cwd), 0) << r.cwd;
        EXPECT_EQ(created_in_dev(r.path), r.in_dev) << r.cwd << " " << r.path;
    }
    ASSERT_EQ(chdir(here), 0);
}

}  // namespace
