// A read error on an input is no end of file: the kit file, the singles file and the
// output-patch file each fail with their own message and no dump is written. The
// error is injected by strace into the second read of the one file, after a whole
// buffer of it was read.
#include <gtest/gtest.h>


#include <algorithm>
#include <string>

#include "harness.h"
#include "kit_run.h"

namespace {

const char* const strace = "/usr/bin/strace";

// zeb on k.kit, with the nth read of file failing with EIO. The sanitizer's leak
// check cannot run under a tracer, so it is off.
run_spec failing_read(const std::string& file, int nth, const text_map& files)
{
    run_spec spec;
    spec.program = strace;
    spec.args = {"-qq", "-o", "trace.txt", "-P", file, "-e", "trace=read", "-e",
                 "inject=read:error=EIO:when=" + std::to_string(nth), ZEB_BINARY, "kit", "k"};
    spec.env = {{"ASAN_OPTIONS", "detect_leaks=0"}};
    spec.files = files;
    spec.output = "k.bin";
    return spec;
}

// Lines long enough that a file of them takes more than one read.
std::string padded(const std::string& line) { return line + " // " + std::string(900, '.') + "\n"; }

}  // namespace

TEST(ReadError, EachInputFailsWithItsOwnMessageAndNoDump)
{
    if (!can_strace())
        GTEST_SKIP() << "strace is missing or may not trace here, so no read error can be injected";
    std::string singles, outpatch;
    for (int n = 1; n <= 64; n++)
        singles += padded("S" + std::to_string(n));
    for (const char* dest : {"-7", "-3", "0", "+3", "7", "I1", "I2", "I3"})
        outpatch += padded(dest);
    // Three keys, the last two after the first 64 KiB of the kit file.
    const std::string kit = std::string(std_header) + " singles = \"drums\";\nkeys:\n"
                            "{ key = C1; single = \"S2\"; channel = -3; }\n" +
                            std::string(70000, ' ') + "\n{ key = D1; }\n{ key = E1; }\n";
    const text_map files = {{"k.kit", kit}, {"drums.dat", singles}, {"output01.dat", outpatch}};
    struct row {
        const char* file;
        int nth;
        std::string out;
    };
    const row rows[] = {
        {"k.kit", 1, "fatal: can't read input file.\n"},
        {"k.kit", 2, "fatal: can't read input file.\n"},
        {"drums.dat", 1, "error: can't read singles file \"drums.dat\".\nerror: unknown single name: \"S2\".\n" + assigned(3)},
        {"drums.dat", 2, "error: can't read singles file \"drums.dat\".\nerror: unknown single name: \"S2\".\n" + assigned(3)},
        {"output01.dat", 2,
         "warning: can't read output-patch file.\nerror: destination not in output patch: \"-3\".\n" + assigned(3)},
    };
    for (const row& c : rows) {
        SCOPED_TRACE(std::string(c.file) + ", read " + std::to_string(c.nth));
        run_result r = run_zeb(failing_read(c.file, c.nth, files));
        EXPECT_EQ(r.out, c.out);
        EXPECT_EQ(r.status, 1);
        EXPECT_FALSE(r.dump);
        EXPECT_EQ(std::count(r.files.begin(), r.files.end(), "k.bin"), 0);
    }
    // Without a fault the same files convert, so each row's failure is the read's.
    run_result clean = run_zeb(failing_read("none", 1, files));
    EXPECT_EQ(clean.out, assigned(3) + tagline_text);
    EXPECT_EQ(clean.status, 0);
}
