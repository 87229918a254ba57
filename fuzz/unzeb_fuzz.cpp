// Fuzz target: unzeb's reading of a sysex file, binary or hex text, and its check and
// decoding of every kit dump in it. The file is read whole and again in pieces split at
// places the input chooses: both must hand on the same messages and end alike. Each
// dump found sound is decoded twice, with singles in bank form and by the example's
// single names, and each kit file is then converted the way "zeb kit" does: it must
// give back exactly the dump's bytes. Every kit dump's object of "unzeb -j", sound or
// not and named by the input's first bytes (any bytes a file name may hold), must be
// valid JSON.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "diag/errors.h"
#include "fuzz/fuzz_run.h"
#include "fuzz/json_check.h"
#include "dump/check.h"
#include "dump/kittext.h"
#include "dump/dumpjson.h"
#include "read/sidefiles.h"
#include "text/strdict.h"

#ifndef ZEB_EXAMPLES_DIR
#error "build with -DZEB_EXAMPLES_DIR=\"<source>/examples\""
#endif

// The example's singles, in the work directory where the conversions find them.
static const string_dict* example_singles(const std::string& dir)
{
    copy_in(std::string(ZEB_EXAMPLES_DIR) + "/drums.dat", dir + "/drums.dat");
    static const std::string data = dir + "/";
    reset_errors();
    string_dict* names = read_singles_file(data.c_str(), "drums");
    if (err_count)
        std::abort();
    return names;
}

// The kit file of a sound dump converts to its bytes; one with an empty name, which
// zeb refuses, leaves no output.
static void check_round_trip(const std::string& dir, const found_dump& found, const sysex_msg& msg,
                             const kit_singles* singles)
{
    const std::string kit = dir + "/in.kit";
    const std::string out = dir + "/out.bin";
    std::string text = kit_text("in.syx", found, singles);
    write_bytes(kit, reinterpret_cast<const unsigned char*>(text.data()), text.size());
    int status = convert(kit, out);
    bool named = msg.bytes[at_name] != 0x00;
    if (status != (named ? 0 : 1) || (named && byte_view(read_all(out)) != msg.bytes))
        std::abort();
    check_outcome(status, out);
}

// The dump checked and, when sound, read; a run of more than ten errors ends as
// unzeb's would.
static found_dump checked(const sysex_msg& msg)
{
    reset_errors();
    try {
        found_dump found = read_checked_dump("in.syx", msg);
        found.passed_checks = found.passed_checks && !err_count;
        return found;
    } catch (const run_ended&) {
        return {msg.offset, false, {}};
    }
}

// What a read gives: every message as it was handed on, with a copy of its bytes, which
// the message then points into, and how the read ended.
struct read_outcome {
    std::vector<sysex_msg> found;
    bool read;
    unsigned long long bad_line;
    std::vector<std::vector<uchar>> held = {};

    void keep(const sysex_msg& m)
    {
        held.emplace_back(m.bytes.begin(), m.bytes.end());
        found.push_back(m);
        found.back().bytes = held.back();
    }
};

static bool same_msg(const sysex_msg& a, const sysex_msg& b)
{
    if (a.offset != b.offset || a.bytes != b.bytes || a.complete != b.complete || a.dropped != b.dropped ||
        a.shifts.size() != b.shifts.size())
        return false;
    for (size_t n = 0; n < a.shifts.size(); n++)
        if (a.shifts[n].from != b.shifts[n].from || a.shifts[n].by != b.shifts[n].by)
            return false;
    return true;
}

// The input fed in pieces whose ends a generator seeded by the input itself chooses,
// so that a failing input fails again the same way.
static read_outcome read_in_pieces(const uint8_t* data, size_t size)
{
    read_outcome r{{}, true, 0};
    midi_reader reader(dump_size, [&](const sysex_msg& m) { r.keep(m); });
    uint64_t state = 0x9E3779B97F4A7C15ULL ^ size;
    for (size_t n = 0; n < size && n < 64; n++)
        state = state * 6364136223846793005ULL + data[n];
    for (size_t at = 0; r.read && at < size;) {
        state = state * 6364136223846793005ULL + 1442695040888963407ULL;
        size_t piece = 1 + size_t(state >> 33) % (state >> 62 == 0 ? 4 : 700);  // often tiny, sometimes long
        piece = std::min(piece, size - at);
        r.read = reader.feed(data + at, piece);
        at += piece;
    }
    if (r.read)
        r.read = reader.finish();
    r.bad_line = r.read ? 0 : reader.bad_line;
    return r;
}

// A file name of up to 32 bytes from the input's start, NUL ending it.
static std::string file_name_of(const uint8_t* data, size_t size)
{
    std::string name(reinterpret_cast<const char*>(data), size < 32 ? size : 32);
    return name.substr(0, name.find('\0'));
}

static void check_json(const std::string& file, const found_dump& found, const string_dict* names)
{
    if (!valid_json(dump_json(file.c_str(), found, names)))
        std::abort();
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const std::string dir = work_dir();
    static const string_dict* drums = example_singles(dir);
    static const kit_singles by_name = {"drums", drums};
    if (size == 0)
        return 0;  // an empty memory stream cannot be opened; it holds no dump anyway
    FILE* f = fmemopen(const_cast<uint8_t*>(data), size, "rb");
    if (!f)
        std::abort();
    read_outcome whole{{}, true, 0};
    midi_end end = read_sysex(f, dump_size, [&](const sysex_msg& m) { whole.keep(m); }, whole.bad_line);
    std::fclose(f);
    if (end == midi_unreadable)
        std::abort();
    whole.read = end == midi_read;
    // The stream reader gives the same, whatever blocks the input comes in.
    read_outcome split = read_in_pieces(data, size);
    if (split.read != whole.read || (!whole.read && split.bad_line != whole.bad_line) ||
        split.found.size() != whole.found.size())
        std::abort();
    for (size_t n = 0; n < whole.found.size(); n++)
        if (!same_msg(split.found[n], whole.found[n]) || whole.found[n].bytes.size() > size_t(dump_size))
            std::abort();
    if (!whole.read)
        return 0;
    const std::string file = file_name_of(data, size);
    for (const sysex_msg& msg : whole.found) {
        if (!form_of(msg.bytes.data(), msg.bytes.size()).kit_start)
            continue;
        found_dump found = checked(msg);
        check_json(file, found, drums);
        if (!found.passed_checks)
            continue;
        check_round_trip(dir, found, msg, nullptr);
        check_round_trip(dir, found, msg, &by_name);
    }
    return 0;
}
