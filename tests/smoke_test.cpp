#include <gtest/gtest.h>

#include "dump.h"
#include "harness.h"

TEST(Smoke, ConvertsAHeaderWithEmptyBody)
{
    run_spec spec;
    spec.args = {"kit", "k"};
    spec.files = {{"k.kit", "name = \"demo\"; MIDI-channel = 1; patchnum = 16; output = 1;\nkeys:\n"},
                  {"output01.dat", "-7\n-3\n0\n+3\n7\nI1\nI2\nI3\n"}};
    spec.output = "k.bin";
    run_result r = run_zeb(spec);
    EXPECT_EQ(r.out, std::string("0 of 88 keys assigned.\n") + tagline_text);
    EXPECT_EQ(r.status, 0);
    ASSERT_TRUE(r.dump);
    dump_fields f;
    f.name = "demo";
    f.patch = 16;
    EXPECT_EQ(dump_diff(make_dump(f), *r.dump), "");
}
