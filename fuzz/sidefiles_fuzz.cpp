// Fuzz target: the output-patch file and the singles file. The input holds both,
// split at the first line "%%"; the fixed kit sidefiles.kit then uses them.
#include <cstddef>
#include <cstdint>
#include <string>

#include "fuzz/fuzz_run.h"

#ifndef ZEB_FUZZ_DIR
#error "build with -DZEB_FUZZ_DIR=\"<source>/fuzz\""
#endif

static const char separator[] = "\n%%\n";

static void write_text(const std::string& path, const std::string& text)
{
    write_bytes(path, reinterpret_cast<const unsigned char*>(text.data()), text.size());
}

// sidefiles.kit looks up every kind of destination and single in the two files.
static void copy_fixed_kit(const std::string& dir)
{
    copy_in(std::string(ZEB_FUZZ_DIR) + "/sidefiles.kit", dir + "/in.kit");
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const std::string dir = work_dir();
    static const bool ready = (copy_fixed_kit(dir), true);
    (void)ready;
    std::string input(reinterpret_cast<const char*>(data), size);
    size_t cut = input.find(separator);
    std::string outpatch = input.substr(0, cut == std::string::npos ? input.size() : cut + 1);
    std::string singles = cut == std::string::npos ? "" : input.substr(cut + sizeof separator - 1);
    write_text(dir + "/output01.dat", outpatch);
    write_text(dir + "/drums.dat", singles);
    const std::string out = dir + "/out.bin";
    check_outcome(convert(dir + "/in.kit", out), out);
    return 0;
}
