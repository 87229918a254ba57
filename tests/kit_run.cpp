/*
 * Builds the inputs of an end-to-end zeb run and checks how it ended. A kit text and its options
 * become a run_spec, which run_zeb executes; the result then goes to one of the two expect
 * functions. The standard header, fields and output patch describe the same kit, so a change to
 * one needs the others changed too.
 */
#include "kit_run.h"

#include <gtest/gtest.h>

const char* const std_outpatch = "-7\n-3\n0\n+3\n7\nI1\nI2\nI3\n";

const char* const std_header = "name = \"demo\"; MIDI-channel = 1; patchnum = 1; output = 1;\n";

dump_fields std_fields()
{
    dump_fields f;
    f.name = "demo";
    return f;
}

std::string std_singles()
{
    std::string text = "Kick 1\nKick 2\nSnare 1\n";
    for (int n = 4; n <= 64; n++)
        text += "s" + std::to_string(n) + "\n";
    return text;
}

std::string assigned(int count) { return std::to_string(count) + " of 88 keys assigned.\n"; }

run_spec kit_spec(const std::string& kit_text, const kit_opts& opts)
{
    run_spec spec;
    spec.args = opts.flags;
    spec.args.push_back("kit");
    spec.args.push_back("k");
    spec.files = opts.files;
    // emplace keeps an output01.dat the caller gave, while the assignment below replaces any
    // k.kit.
    spec.files.emplace("output01.dat", std_outpatch);
    spec.files["k.kit"] = kit_text;
    spec.env = opts.env;
    spec.output = "k.bin";
    return spec;
}

run_result run_kit(const std::string& kit_text, const kit_opts& opts) { return run_zeb(kit_spec(kit_text, opts)); }

void expect_converted(const run_result& r, const dump_fields& f, const std::string& out)
{
    EXPECT_EQ(r.out, out + tagline_text);
    EXPECT_EQ(r.status, 0);
    // ASSERT stops here when there is no dump, before the pointer is followed; it leaves this
    // function only, not the calling test.
    ASSERT_TRUE(r.dump);
    EXPECT_EQ(r.dump->size(), 462u);
    EXPECT_EQ(dump_diff(make_dump(f), *r.dump), "");
}

void expect_failed(const run_result& r, const std::string& out)
{
    EXPECT_EQ(r.out, out);
    EXPECT_EQ(r.status, 1);
    EXPECT_FALSE(r.dump);
}

std::string numbered_singles(int count)
{
    std::string text;
    for (int n = 1; n <= count; n++)
        text += "S" + std::to_string(n) + "\n";
    return text;
}
