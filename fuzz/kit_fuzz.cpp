// Fuzz target: the whole conversion of one kit file, with the shipped example's
// output-patch file and singles file beside it.
#include <cstddef>
#include <cstdint>
#include <string>

#include "fuzz/fuzz_run.h"

#ifndef ZEB_EXAMPLES_DIR
#error "build with -DZEB_EXAMPLES_DIR=\"<source>/examples\""
#endif

static void copy_side_files(const std::string& dir)
{
    for (const char* name : {"output01.dat", "drums.dat"})
        copy_in(std::string(ZEB_EXAMPLES_DIR) + "/" + name, dir + "/" + name);
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const std::string dir = work_dir();
    static const bool ready = (copy_side_files(dir), true);
    (void)ready;
    const std::string kit = dir + "/in.kit";
    const std::string out = dir + "/out.bin";
    write_bytes(kit, data, size);
    check_outcome(convert(kit, out), out);
    return 0;
}
