// Dump -> unzeb -> zeb gives the same bytes: generated dumps, every one-byte change of a
// dump, and every kit the examples and the guide convert.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <string>

#include "capture.h"
#include "diag_capture.h"
#include "dump.h"
#include "kit_run.h"
#include "dump/check.h"
#include "dump/kittext.h"
#include "kit/kit.h"
#include "text/strdict.h"

namespace fs = std::filesystem;

static std::string data_dir_of_kits;  // the fixture's directory, with its "/"

// A data directory with every output-patch file and the example's singles, so that a
// decoded kit converts without a message whatever output patch it names.
class roundtrip : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        reset_errors();
        char tmpl[] = "/tmp/zeb-rt-XXXXXX";
        dir = mkdtemp(tmpl);
        for (int n = 1; n <= 16; n++) {
            char name[32];
            outpatch_file_name(name, sizeof name, n);
            write_file(dir + "/" + name, std_outpatch);
        }
        fs::copy_file(std::string(ZEB_SOURCE_DIR) + "/examples/drums.dat", dir + "/drums.dat");
        data_dir_of_kits = dir + "/";
        diag_capture quiet;
        drums = read_singles_file(data_dir_of_kits.c_str(), "drums");
    }
    static void TearDownTestSuite()
    {
        delete drums;
        fs::remove_all(dir);
    }
    static std::string dir;
    static string_dict* drums;
};
std::string roundtrip::dir;
string_dict* roundtrip::drums;

// zeb's conversion in process: the kit text read as zeb reads a kit file, and its dump.
// A kit lacking a name, channel, patch or output patch gives other bytes, so comparing
// the dumps also catches what zeb would refuse at the end of the file.
static bytes convert(const std::string& text)
{
    kit_t kit(data_dir_of_kits.c_str(), int_err);
    kit.read_kit(fmemopen(const_cast<char*>(text.data()), text.size(), "r"));
    if (err_count)
        return {};
    bytes d(dump_size);
    write_dump(kit.value(), d.data());
    return d;
}

// The messages a decoded kit may give: none, or zeb's warning when every key is used.
static bool quiet_enough(const std::string& messages, const std::string& text)
{
    if (text.find("// Every key is used") != std::string::npos)
        return messages.find("no more room in kit patch.\n") != std::string::npos &&
               messages.find('\n') == messages.size() - 1;
    return messages.empty();
}

// Decodes d, converts the kit back and reports any difference; "" when the bytes match.
static std::string round_trip(const bytes& d, const kit_singles* singles, diag_capture& diag)
{
    found_dump found = read_checked_dump("gen.syx", {0, d, true});
    if (!found.passed_checks)
        return "unsound: " + diag.take();
    std::string text = kit_text("gen.syx", found, singles);
    bytes back = convert(text);
    std::string messages = diag.take();
    std::string diff = dump_diff(d, back);
    if (!diff.empty() || !quiet_enough(messages, text))
        return diff + "\n" + messages + text;
    return "";
}

static int uniform(std::mt19937& rng, int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); }

// Every field uniform within its range; about one key in four left empty.
static dump_fields random_fields(std::mt19937& rng)
{
    dump_fields f;
    f.channel = uniform(rng, 1, 16);
    f.patch = uniform(rng, 1, 16);
    f.card = uniform(rng, 0, 1);
    f.name.clear();
    for (int n = uniform(rng, 1, 10); n > 0; n--) {
        char c;
        do
            c = char(uniform(rng, 0x20, 0x7E));
        while (c == '"');
        f.name += c;
    }
    f.volume = uniform(rng, 0, 100);
    f.outpatch = uniform(rng, 0, 15);
    for (int k = min_key; k <= max_key; k++)
        if (uniform(rng, 0, 3))
            f.keys[k] = key(uniform(rng, 1, 64), uniform(rng, 0, 7), uniform(rng, 0, 100), uniform(rng, 0, 115),
                            uniform(rng, -50, 50));
    return f;
}

TEST_F(roundtrip, GeneratedDumpsConvertBackToTheSameBytes)
{
    std::mt19937 rng(20240614);
    kit_singles by_name = {"drums", drums};
    stdout_capture out;
    diag_capture diag;
    int every_key = 0;
    for (int n = 0; n < 10000; n++) {
        dump_fields f = random_fields(rng);
        if (n % 500 == 0)  // now and then a kit that uses every key
            for (int k = min_key; k <= max_key; k++)
                f.keys.emplace(k, key(uniform(rng, 1, 64)));
        every_key += f.keys.size() == size_t(num_keys);
        std::string fault = round_trip(make_dump(f), n % 2 ? &by_name : nullptr, diag);
        ASSERT_EQ(fault, "") << "dump " << n;
    }
    EXPECT_GE(every_key, 20);
}

// A change at a byte the checksum does not cover can leave a sound dump of other
// fields; every other change must be refused.
TEST_F(roundtrip, EveryOneByteChangeIsRefusedOrConvertsToTheChangedBytes)
{
    dump_fields f;
    f.channel = 10;
    f.patch = 16;
    f.name = "Disco 666";
    f.volume = 90;
    for (int k = min_key; k <= max_key; k += 3)
        f.keys[k] = key(k % 64 + 1, k % 8, k % 101, k % 116, k % 101 - 50);
    const bytes base = make_dump(f);
    stdout_capture out;
    diag_capture diag;
    int sound = 0;
    for (size_t at = 0; at < base.size(); at++)
        for (int v = 0; v < 256; v++) {
            if (v == base[at])
                continue;
            bytes d = base;
            d[at] = uchar(v);
            bool kit_found = false, all_sound = true;
            found_sysex found = find_sysex(d);
            for (const sysex_msg& msg : found.msgs) {
                if (!form_of(msg.bytes.data(), msg.bytes.size()).kit_start)
                    continue;
                kit_found = true;
                all_sound = check_dump("x.syx", msg) && all_sound;
            }
            diag.take();
            if (!kit_found || !all_sound)
                continue;
            sound++;
            ASSERT_EQ(round_trip(d, nullptr, diag), "") << "byte " << at << " = " << v;
        }
    EXPECT_EQ(sound, 15 + 1 + 15);  // the other MIDI channels, the card, the other patches
}

// Named fenced blocks of the guide, written as files by the guide's own test, and
// its kits: the named ones whole, the bodies after the header the guide's test gives them.
static void guide_kits(std::map<std::string, std::string>& files, std::vector<std::string>& kits)
{
    std::istringstream in(file_text(std::string(ZEB_SOURCE_DIR) + "/README.md"));
    std::string line, info, body;
    size_t indent = std::string::npos;  // of the open fence; npos outside a block
    while (std::getline(in, line)) {
        size_t at = line.find_first_not_of(' ');
        bool fence = at != std::string::npos && line.compare(at, 3, "```") == 0;
        if (indent == std::string::npos) {
            if (fence) {
                indent = at;
                info = line.substr(at + 3);
                body.clear();
            }
            continue;
        }
        if (!fence || line.substr(at) != "```") {
            body += line.substr(std::min(indent, line.size())) + "\n";
            continue;
        }
        indent = std::string::npos;
        std::istringstream words(info);
        std::string kind, name;
        words >> kind >> name;
        if (!name.empty())
            files[name] = body;
        if (kind == "kit")
            kits.push_back(name.empty() ? "name = \"Fragment\"; MIDI-channel = 1; patchnum = 1;\n"
                                          "output = 1; singles = \"drums\";\nkeys:\n" + body
                                        : body);
    }
}

// kit -> zeb -> unzeb -> zeb with the real programs, beside the example's side files.
TEST(RoundTripOfKits, EveryExampleAndGuideKitComesBackAsTheSameDump)
{
    std::map<std::string, std::string> files;
    std::vector<std::string> kits;
    guide_kits(files, kits);
    kits.push_back(file_text(std::string(ZEB_SOURCE_DIR) + "/examples/disco.kit"));
    for (const auto& e : fs::directory_iterator(std::string(ZEB_SOURCE_DIR) + "/examples"))
        files[e.path().filename().string()] = file_text(e.path());
    int converted = 0;
    for (const std::string& kit : kits) {
        run_spec spec;
        spec.program = "/bin/sh";
        spec.files = files;
        spec.files["rt.kit"] = kit;
        spec.args = {"-c", std::string(ZEB_BINARY) + " kit rt >/dev/null || exit 3; " + UNZEB_BINARY +
                               " rt.bin back.kit && " + ZEB_BINARY + " kit back"};
        spec.output = "back.bin";
        bytes first;
        spec.inspect = [&](const std::string& d) { first = read_bytes(d + "/rt.bin"); };
        run_result r = run_zeb(spec);
        if (r.status == 3)
            continue;  // a kit the guide shows failing
        converted++;
        SCOPED_TRACE(kit);
        ASSERT_EQ(r.status, 0) << r.out << r.err;
        EXPECT_EQ(r.err, "");
        EXPECT_EQ(r.out.find("warning"), std::string::npos) << r.out;
        ASSERT_TRUE(r.dump.has_value());
        EXPECT_EQ(dump_diff(first, *r.dump), "");
    }
    EXPECT_GE(converted, 4);
}
