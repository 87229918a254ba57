// Fuzz target: the output-patch file and the singles file. The input holds both,
// split at the first line "%%"; a fixed kit then looks up destinations and singles
// in them.
#include <cstddef>
#include <cstdint>
#include <string>

#include "fuzz/fuzz_run.h"

// Every kind of lookup: stereo positions, individual outputs, letters, singles by
// name, by bank and by number. Single names come from the seeds' singles files.
static const char fixed_kit[] =
    "name = \"side\"; MIDI-channel = 10; patchnum = 1;\n"
    "output = 1; singles = \"drums\";\n"
    "keys:\n"
    "C1 \"Kick 1\" C3 0 100 -7;\n"
    "{ single = \"Snare 1\"; channel = +3; }\n"
    "{ single = \"Clap\"; channel = 0; }\n"
    "{ single = B2; channel = I1; }\n"
    "{ single = 64; channel = I6; }\n"
    "{ single = \"Ride Bell\"; channel = 7; }\n"
    "{ single = D16; channel = H; }\n";

static const char separator[] = "\n%%\n";

static void write_text(const std::string& path, const std::string& text)
{
    write_bytes(path, reinterpret_cast<const unsigned char*>(text.data()), text.size());
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const std::string dir = work_dir();
    static const bool ready = (write_text(dir + "/in.kit", fixed_kit), true);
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
