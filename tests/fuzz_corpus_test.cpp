// The fuzz targets' seeds and every input a target ever failed on, run through the
// real binary: each keeps the promises the targets check.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "harness.h"
#include "dump/layout.h"
#include "midi/midiread.h"

namespace fs = std::filesystem;

namespace {

const fs::path source_dir = fs::path(__FILE__).parent_path().parent_path();

std::vector<fs::path> inputs_in(const std::vector<fs::path>& dirs)
{
    std::vector<fs::path> found;
    for (const fs::path& dir : dirs)
        if (fs::is_directory(dir))
            for (const auto& entry : fs::directory_iterator(dir))
                found.push_back(entry.path());
    return found;
}

// The fixed bytes, data below 0x80, and the checksum the layout gives.
std::string dump_problem(const bytes& dump)
{
    const char* fault = form_of(dump.data(), dump.size()).fault();
    return fault ? fault : "";
}

// Status 0 with a well-formed dump and nothing else new, or status 1 with no output.
void check_run(const fs::path& input, run_spec spec)
{
    SCOPED_TRACE(input.string());
    spec.args = {"kit", "in.kit", "out.bin"};
    spec.output = "out.bin";
    std::vector<std::string> before;
    for (const auto& kv : spec.files)
        before.push_back(kv.first);
    run_result r = run_zeb(spec);
    EXPECT_EQ(r.err, "");
    ASSERT_TRUE(r.status == 0 || r.status == 1) << r.status;
    if (r.status == 0) {
        ASSERT_TRUE(r.dump);
        EXPECT_EQ(dump_problem(*r.dump), "");
        before.push_back("out.bin");
        std::sort(before.begin(), before.end());
    }
    EXPECT_EQ(r.files, before);
}

TEST(FuzzCorpus, KitFiles)
{
    const std::vector<fs::path> inputs =
        inputs_in({source_dir / "fuzz/corpus/kit", source_dir / "tests/fixtures/fuzz/kit"});
    ASSERT_FALSE(inputs.empty());
    for (const fs::path& input : inputs) {
        run_spec spec;
        spec.files = {{"in.kit", file_text(input)},
                      {"output01.dat", file_text(source_dir / "examples/output01.dat")},
                      {"drums.dat", file_text(source_dir / "examples/drums.dat")}};
        check_run(input, spec);
    }
}

// An input holds the output-patch file and the singles file, split at the line "%%".
TEST(FuzzCorpus, SideFiles)
{
    const std::vector<fs::path> inputs =
        inputs_in({source_dir / "fuzz/corpus/sidefiles", source_dir / "tests/fixtures/fuzz/sidefiles"});
    ASSERT_FALSE(inputs.empty());
    for (const fs::path& input : inputs) {
        std::string text = file_text(input);
        size_t cut = text.find("\n%%\n");
        run_spec spec;
        spec.files = {{"in.kit", file_text(source_dir / "fuzz/sidefiles.kit")},
                      {"output01.dat", text.substr(0, cut == std::string::npos ? text.size() : cut + 1)},
                      {"drums.dat", cut == std::string::npos ? "" : text.substr(cut + 4)}};
        check_run(input, spec);
    }
}

}  // namespace

// The kit dumps of a sysex file as unzeb reads them, real-time bytes left out.
std::vector<std::string> kit_dumps_in(const std::string& text)
{
    std::vector<std::string> dumps;
    unsigned long long bad_line = 0;
    FILE* f = fmemopen(const_cast<char*>(text.data()), text.size(), "rb");
    if (f && read_sysex(f, dump_size, [&](const sysex_msg& m) {
            if (form_of(m.bytes.data(), m.bytes.size()).kit_start)
                dumps.emplace_back(m.bytes.begin(), m.bytes.end());
        }, bad_line) != midi_read)
        dumps.clear();
    if (f)
        std::fclose(f);
    return dumps;
}

// An input is a sysex file. unzeb either refuses it and writes nothing, or writes
// kit files that zeb converts back to exactly dumps of the input; only a dump
// without a name gives a kit file that zeb refuses.
TEST(FuzzCorpus, SysexFiles)
{
    const std::vector<fs::path> inputs =
        inputs_in({source_dir / "fuzz/corpus/unzeb", source_dir / "tests/fixtures/fuzz/unzeb"});
    ASSERT_FALSE(inputs.empty());
    for (const fs::path& input : inputs) {
        SCOPED_TRACE(input.string());
        run_spec spec;
        spec.program = "/bin/sh";
        spec.args = {"-c", std::string("mkdir out && ") + UNZEB_BINARY +
                               " in.syx out/ || exit 1; for k in out/*.kit; do " + ZEB_BINARY +
                               " kit \"$k\" >/dev/null; done; exit 0"};
        spec.files = {{"in.syx", file_text(input)}};
        int kits = 0;
        std::vector<std::string> converted;
        spec.inspect = [&](const std::string& dir) {
            for (const auto& entry : fs::directory_iterator(dir + "/out"))
                if (entry.path().extension() == ".bin")
                    converted.push_back(file_text(entry.path()));
                else
                    kits++;
        };
        run_result r = run_zeb(spec);
        ASSERT_TRUE(r.status == 0 || r.status == 1) << r.status << r.err;
        if (r.status == 1) {
            EXPECT_EQ(kits, 0) << "a refused input left a kit file";
            continue;
        }
        const std::vector<std::string> dumps = kit_dumps_in(file_text(input));
        int unnamed = 0;
        for (const std::string& d : dumps)
            unnamed += d[size_t(at_name)] == 0;
        EXPECT_EQ(kits, int(dumps.size()));
        EXPECT_EQ(converted.size() + size_t(unnamed), dumps.size());
        for (const std::string& d : converted)
            EXPECT_NE(std::find(dumps.begin(), dumps.end(), d), dumps.end()) << "zeb wrote bytes the input does not hold";
    }
}
