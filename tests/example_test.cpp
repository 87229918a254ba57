// The shipped example kit converts as the README says, into exactly this dump.
#include <gtest/gtest.h>

#include <string>

#include "dump.h"
#include "harness.h"

namespace {

std::string example_file(const std::string& name)
{
    bytes b = read_bytes(std::string(ZEB_SOURCE_DIR) + "/examples/" + name);
    return std::string(b.begin(), b.end());
}

enum { A, B, C, D, E, F, G, H };  // output channel indices

// The example's kit, key by key; the comments name the singles of drums.dat.
dump_fields disco_dump()
{
    dump_fields f;
    f.name = "Disco 666";
    f.channel = 10;
    f.patch = 16;
    f.volume = 90;
    f.outpatch = 0;
    f.keys = {
        {36, key(1, A, 100, 60, 0)},    // Kick 1
        {37, key(9, A, 80, 60, 0)},     // Side Stick
        {38, key(5, A, 100, 60, 0)},    // Snare 1
        {39, key(10, B, 90, 60, 0)},    // Clap, -3
        {40, key(6, A, 100, 60, -10)},  // A6: Snare 2
        {42, key(17, C, 70, 60, 0)},    // B1: Closed HH, +3
        {44, key(18, C, 70, 60, 0)},    // B2: Pedal HH
        {46, key(19, C, 75, 60, 0)},    // B3: Open HH
        {41, key(12, F, 95, 60, 0)},    // Tom Lo, I1
        {43, key(12, F, 95, 62, 0)},
        {45, key(13, G, 95, 60, 0)},    // Tom Mid, I2
        {47, key(13, G, 95, 64, 0)},
        {48, key(14, H, 95, 60, 0)},    // Tom Hi, I3
        {50, key(14, H, 95, 62, 5)},
        {49, key(23, D, 85, 60, 0)},    // Crash 1, -6
        {51, key(21, E, 85, 60, 0)},    // Ride, +6
        {53, key(22, E, 85, 60, 0)},    // Ride Bell
        {56, key(27, A, 80, 60, 0)},    // Cowbell
        {57, key(24, D, 80, 60, 0)},    // Crash 2
        {58, key(28, C, 70, 60, 0)},    // Tambourine, the next free key
        {60, key(49, A, 100, 60, 0)},   // D1: Disco Tom
        {62, key(49, A, 100, 62, 0)},
        {64, key(49, A, 100, 64, 0)},
        {67, key(49, A, 100, 67, 0)},
    };
    return f;
}

// Laid out as in the source tree, run as the README's main command runs it.
TEST(Example, DiscoKitConverts)
{
    run_spec spec;
    spec.args = {"kit", "examples/disco", "disco.bin"};
    spec.env = {{"zeb_dir", "examples/"}};
    for (const char* name : {"disco.kit", "output01.dat", "drums.dat"})
        spec.files[std::string("examples/") + name] = example_file(name);
    spec.output = "disco.bin";
    run_result r = run_zeb(spec);
    EXPECT_EQ(r.out, std::string("24 of 88 keys assigned.\n") + tagline_text);
    EXPECT_EQ(r.status, 0);
    ASSERT_TRUE(r.dump);
    EXPECT_EQ(dump_diff(make_dump(disco_dump()), *r.dump), "");
}

}  // namespace
