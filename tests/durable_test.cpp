// A new file is on the disk before its name, and its name before the run ends: each
// new file is synced, then linked or renamed into place, and then the directory that
// holds it is synced, so that a power cut leaves the old file or the new one, whole.
#include <gtest/gtest.h>

#include <string>

#include "dump.h"
#include "harness.h"
#include "kit_run.h"

TEST(Durable, EachNewFileIsSyncedBeforeItsNameAndItsDirectoryAfter)
{
    if (!can_strace())
        GTEST_SKIP() << "strace cannot trace here, so the system calls cannot be seen";
    dump_fields one, two;
    one.patch = 1;
    two.patch = 2;
    const std::string kit = std::string(std_header) + "keys:\n";
    struct row {
        const char* what;
        std::string command;
        text_map files;
        std::string calls;  // the traced calls, in order
    };
    const row rows[] = {
        {"zeb, a new dump (unnamed, then linked: a link never replaces)", std::string(ZEB_BINARY) + " kit k",
         {{"k.kit", kit}, {"output01.dat", std_outpatch}}, "fsync\nlinkat\nfsync\n"},
        {"zeb, replacing a dump (linked to a name of its own, renamed over the old)",
         std::string(ZEB_BINARY) + " kit k",
         {{"k.kit", kit}, {"output01.dat", std_outpatch}, {"k.bin", text_of(make_dump(two))}},
         "fsync\nlinkat\nrename\nfsync\n"},
        {"unzeb, a bank into a directory, once for the directory", std::string(UNZEB_BINARY) + " bank.syx out/",
         {{"bank.syx", text_of(make_dump(one)) + text_of(make_dump(two))}, {"out/x", ""}},
         "fsync\nfsync\nlinkat\nlinkat\nfsync\n"},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.what);
        run_spec spec;
        spec.program = "/bin/sh";
        spec.args = {"-c", "ASAN_OPTIONS=detect_leaks=0 strace -o t.txt -e trace=fsync,rename,renameat2,link,linkat " +
                               r.command + " >/dev/null && grep -oE '^[a-z0-9]+' t.txt; rm t.txt"};
        spec.env = {{"PATH", "/usr/bin:/bin"}};
        spec.files = r.files;
        run_result res = run_zeb(spec);
        EXPECT_EQ(res.out, r.calls) << res.err;
    }
}
