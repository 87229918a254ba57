// Faults and hostile input, end to end: every run ends with a clear message and the
// right status, never a crash, and no file that was there before is changed or lost.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <optional>
#include <sstream>

#include "dump.h"
#include "harness.h"

namespace fs = std::filesystem;

namespace {

const std::string header = "name = \"robust\"; MIDI-channel = 10; patchnum = 3; output = 1;";
const std::string base_kit = header + "\nkeys:\nC1 1 C3 0 100 A;\n";
const std::string outpatch = "0\n-3\n+3\n-6\n+6\nI1\nI2\nI3\n";
const std::string old_dump = old_dump_text();
const std::string forty = "1234567890123456789012345678901234567890";
const std::string assigned_1 = "1 of 88 keys assigned.\n";
const std::string cant_write = "fatal: can't write to output file.\n";

// What base_kit converts to.
dump_fields base_fields()
{
    dump_fields f;
    f.channel = 10;
    f.patch = 3;
    f.name = "robust";
    f.keys[36] = key_fields{1, 0, 100, 60, 0};
    return f;
}

// Each entry of a directory tree: a file by its contents, anything else by its kind.
typedef std::map<std::string, std::string> tree;

// Big files by their size and hash, so that a failure message stays readable.
std::string file_entry(const std::string& contents)
{
    if (contents.size() <= 600)
        return "file " + contents;
    return "file of " + std::to_string(contents.size()) + " bytes, hash " +
           std::to_string(std::hash<std::string>()(contents));
}

tree snapshot(const std::string& dir)
{
    tree t;
    std::error_code ec;
    for (auto it = fs::recursive_directory_iterator(dir, ec); it != fs::recursive_directory_iterator(); ++it) {
        std::string rel = fs::relative(it->path(), dir).string();
        fs::file_status st = it->symlink_status();
        if (fs::is_symlink(st)) {
            t[rel] = "link to " + fs::read_symlink(it->path()).string();
        } else if (fs::is_directory(st)) {
            t[rel] = "directory";
        } else {
            std::ifstream f(it->path(), std::ios::binary);
            t[rel] = f ? file_entry(std::string(std::istreambuf_iterator<char>(f), {})) : "unreadable";
        }
    }
    return t;
}

// Records the tree before and after the run; afterwards every directory is made
// writable again so that the harness can remove it.
void guard(run_spec& spec, std::shared_ptr<std::pair<tree, tree>> trees)
{
    auto setup = spec.setup;
    spec.setup = [=](const std::string& dir) {
        if (setup)
            setup(dir);
        trees->first = snapshot(dir);
    };
    spec.inspect = [=](const std::string& dir) {
        trees->second = snapshot(dir);
        std::error_code ec;
        for (const auto& kv : trees->second)
            if (kv.second == "directory")
                fs::permissions(dir + "/" + kv.first, fs::perms::owner_all, fs::perm_options::add, ec);
    };
}

run_spec base_run()
{
    run_spec spec;
    spec.args = {"kit", "k"};
    spec.files = {{"k.kit", base_kit}, {"output01.dat", outpatch}, {"k.bin", old_dump}};
    spec.output = "k.bin";
    return spec;
}

struct fault_case {
    const char* name;
    std::function<void(run_spec&)> change;  // applied to base_run()
    std::string out;
    int status;
    std::optional<dump_fields> dump;        // what spec.output holds after a success
};

// Runs a case; on failure every file must be as it was, on success only the
// output may differ, and it holds the expected dump.
void run_case(const fault_case& c)
{
    SCOPED_TRACE(c.name);
    run_spec spec = base_run();
    if (c.change)
        c.change(spec);
    auto trees = std::make_shared<std::pair<tree, tree>>();
    guard(spec, trees);
    run_result r = run_zeb(spec);
    EXPECT_EQ(r.out, c.out);
    EXPECT_EQ(r.status, c.status);
    EXPECT_EQ(r.err, "");
    tree expected = trees->first;
    if (c.dump) {
        ASSERT_TRUE(r.dump);
        EXPECT_EQ(dump_diff(make_dump(*c.dump), *r.dump), "");
        expected[spec.output] = file_entry(std::string(r.dump->begin(), r.dump->end()));
    }
    EXPECT_EQ(trees->second, expected);
}

std::function<void(run_spec&)> kit_text(const std::string& text)
{
    return [=](run_spec& s) { s.files["k.kit"] = text; };
}

// The kit file is written by the setup hook, so that big texts are made only when the case runs.
std::function<void(run_spec&)> kit_made_by(std::function<std::string()> make)
{
    return [=](run_spec& s) {
        s.files.erase("k.kit");
        s.setup = [=](const std::string& dir) { write_file(dir + "/k.kit", make()); };
    };
}

std::function<void(run_spec&)> replaced_by(const std::string& name, std::function<void(const fs::path&)> make)
{
    return [=](run_spec& s) {
        s.files.erase(name);
        s.setup = [=](const std::string& dir) { make(fs::path(dir) / name); };
    };
}

std::function<void(run_spec&)> with_args(std::vector<std::string> args)
{
    return [=](run_spec& s) { s.args = args; };
}

std::function<void(run_spec&)> with_env(const std::string& name, const std::string& value)
{
    return [=](run_spec& s) { s.env[name] = value; };
}

dump_fields with_key(int key, key_fields k)
{
    dump_fields f = base_fields();
    f.keys = {{key, k}};
    return f;
}

TEST(Robust, FilesThatCannotBeUsed)
{
    const std::string cant_open = "fatal: can't open input file.\n";
    const fault_case cases[] = {
        {"kit file is a directory", replaced_by("k.kit", [](const fs::path& p) { fs::create_directory(p); }),
         cant_open, 1, {}},
        {"kit file is /dev/null",
         replaced_by("k.kit", [](const fs::path& p) { fs::create_symlink("/dev/null", p); }),
         "fatal: line 0: unexpected end-of-file.\n", 1, {}},
        {"kit file missing", [](run_spec& s) { s.files.erase("k.kit"); }, cant_open, 1, {}},
        {"output-patch file is a directory",
         replaced_by("output01.dat", [](const fs::path& p) { fs::create_directory(p); }),
         "warning: can't open output-patch file.\n" + assigned_1 + tagline_text, 0, base_fields()},
        {"singles file is a directory",
         [](run_spec& s) {
             s.files["k.kit"] = header + " singles = \"drums\";\nkeys:\nC1 1 C3 0 100 A;\n";
             s.setup = [](const std::string& dir) { fs::create_directory(dir + "/drums.dat"); };
         },
         "error: can't open singles file \"drums.dat\".\n" + assigned_1, 1, {}},
        {"output directory missing", with_args({"kit", "k", "nodir/out"}),
         assigned_1 + "fatal: can't open output file.\n", 1, {}},
        {"write fails after 100 bytes", [](run_spec& s) { s.fsize_limit = 100; }, assigned_1 + cant_write, 1, {}},
        {"write fails at the last byte", [](run_spec& s) { s.fsize_limit = 461; }, assigned_1 + cant_write, 1, {}},
    };
    for (const fault_case& c : cases)
        run_case(c);
}

// Permissions do not stop root, so these cases run zeb as another user when run as root.
TEST(Robust, FilesThePermissionsKeepFromUse)
{
    run_spec probe;
    if (!as_user_not_root(probe))
        GTEST_SKIP() << not_root_skip;
    const fault_case cases[] = {
        {"kit file unreadable",
         [](run_spec& s) {
             s.setup = [](const std::string& dir) { fs::permissions(dir + "/k.kit", fs::perms::none); };
         },
         "fatal: can't open input file.\n", 1, {}},
        {"output directory unwritable",
         [](run_spec& s) {
             s.args = {"kit", "k", "ro/out"};
             s.files["ro/out.bin"] = old_dump;
             s.setup = [](const std::string& dir) { fs::permissions(dir + "/ro", fs::perms::owner_read | fs::perms::owner_exec); };
         },
         assigned_1 + "fatal: can't open output file.\n", 1, {}},
    };
    for (fault_case c : cases) {
        auto change = c.change;
        c.change = [=](run_spec& s) {
            change(s);
            as_user_not_root(s);
        };
        run_case(c);
    }
}

TEST(Robust, BinaryAndNulBytes)
{
    const std::string nul(1, '\0');
    const fault_case cases[] = {
        // A NUL byte ends its line: the volume after it is never read.
        {"NUL after a statement", kit_text(header + nul + " \xff volume = 0;\nkeys:\nC1 1 C3 0 100 A;\n"),
         "warning: line 1: text after a NUL byte is ignored.\n" + assigned_1 + tagline_text, 0, base_fields()},
        {"NUL inside the name",
         kit_text("name = \"rob" + nul + "ust\"; MIDI-channel = 10; patchnum = 3; output = 1;\nkeys:\nC1 1 C3 0 100 A;\n"),
         "warning: line 1: text after a NUL byte is ignored.\n"
         "error: line 1: missing closing quote.\nerror: line 3: malformed value.\n"
         "fatal: line 3: unexpected end-of-file.\n",
         1, {}},
        {"binary word in the header", kit_text("\x80\xff\xfe\x01garbage\n"),
         "error: line 1: unknown identifier.\nfatal: line 1: unexpected end-of-file.\n", 1, {}},
        {"binary line in the output-patch file",
         [](run_spec& s) { s.files["output01.dat"] = "\x80\x81\n-3\n+3\n-6\n+6\nI1\nI2\nI3\n"; },
         "error: output01.dat line 1: expected stereo position or indi-out.\n" + assigned_1, 1, {}},
        // The side files' lines end at a NUL byte too; a binary line is just a name.
        {"NUL and binary bytes in the side files",
         [=](run_spec& s) {
             s.files["output01.dat"] = "-7" + nul + "junk\n-3\n+3\n-6\n+6\nI1\nI2\nI3\n";
             s.files["drums.dat"] = "\x80\xff\xfe\x01\nSnare" + nul + " junk\n";
             s.files["k.kit"] = header + " singles = \"drums\";\nkeys:\n{ key = C1; single = \"Snare\"; channel = -7; }\n";
         },
         "warning: output01.dat line 1: text after a NUL byte is ignored.\n"
         "warning: singles file line 2: text after a NUL byte is ignored.\n"
         "warning: expected 64 lines in singles file; found 2.\n" + assigned_1 + tagline_text, 0,
         with_key(36, key_fields{2, 0, 100, 60, 0})},
    };
    for (const fault_case& c : cases)
        run_case(c);
}

std::string fifty_mb(char c) { return std::string(50u << 20, c); }

// The characters of c that fill a line of before characters to exactly 1 MiB.
std::string mib_tail(size_t before, char c) { return std::string((1u << 20) - before, c); }

TEST(Robust, HugeInputs)
{
    dump_fields all_keys = base_fields();
    all_keys.keys.clear();
    for (int key = 21; key <= 108; key++)
        all_keys.keys[key] = key_fields{2, 1, 100, 60, 0};
    const fault_case cases[] = {
        // A kit-file line holds at most 1 MiB before its line feed.
        {"1 MiB comment line", kit_made_by([] { return header + " //" + mib_tail(header.size() + 3, 'x') + "\nkeys:\nC1 1 C3 0 100 A;\n"; }),
         assigned_1 + tagline_text, 0, base_fields()},
        {"1 MiB string",
         kit_made_by([] {
             const std::string tail = "\"; MIDI-channel = 10; patchnum = 3; output = 1;";
             return "name = \"" + mib_tail(8 + tail.size(), 'n') + tail + "\nkeys:\nC1 1 C3 0 100 A;\n";
         }),
         "error: line 1: string too long.\n" + assigned_1, 1, {}},
        {"50 MB comment line", kit_made_by([] { return header + "\n //" + fifty_mb('x') + "\nkeys:\nC1 1 C3 0 100 A;\n"; }),
         "fatal: line 2: line too long.\n", 1, {}},
        {"a byte more than 1 MiB", kit_made_by([] { return header + " //" + mib_tail(header.size() + 2, 'x') + "\nkeys:\n"; }),
         "fatal: line 1: line too long.\n", 1, {}},
        // A record, a million lines, then 87 records that fill the rest: the warning
        // names the last line, so every line was read and counted.
        {"a million lines",
         kit_made_by([] {
             std::string text = header + "\nkeys:\n{ key = 60; single = 2; }\n";
             for (int n = 1; n < 1000000; n++)
                 text += "  // { key = 60; single = 2; }\n";
             for (int n = 0; n < 87; n++)
                 text += "{ } ";
             return text + "\n";
         }),
         "warning: line 1000003: no more room in kit patch.\n" + std::string(tagline_text), 0, all_keys},
    };
    for (const fault_case& c : cases)
        run_case(c);
}

TEST(Robust, FortyDigitIntegers)
{
    const std::string body = header + "\nkeys:\n";
    const fault_case cases[] = {
        {"volume", kit_text(header + " volume = " + forty + ";\nkeys:\n"),
         "error: line 1: value out of range (0 to 100).\n0 of 88 keys assigned.\n", 1, {}},
        {"negative transpose", kit_text(header + " transpose = -" + forty + ";\nkeys:\n"),
         "error: line 1: value out of range (-115 to 115).\n0 of 88 keys assigned.\n", 1, {}},
        {"key field", kit_text(body + forty + " 1 C3 0 100 A;\n"),
         "error: line 3: value out of range (21 to 108).\n0 of 88 keys assigned.\n", 1, {}},
        // The word is cut to 32 characters: the octave is 31 digits, read as 32767.
        {"octave of a key note", kit_text(body + "{ key = C" + forty + "; single = 1; }\n"),
         "error: line 3: value out of range (0 to 127).\nerror: line 3: value out of range (21 to 108).\n"
         "0 of 88 keys assigned.\n",
         1, {}},
        // Cut to 32 characters, A0...01 keeps only zeros.
        {"number of a bank single", kit_text(body + "{ key = C1; single = A" + std::string(38, '0') + "1; }\n"),
         "error: line 3: value out of range (1 to 16).\nerror: line 3: value out of range (1 to 64).\n" + assigned_1,
         1, {}},
        {"individual output", kit_text(body + "{ key = C1; single = 1; channel = I" + forty + "; }\n"),
         "error: line 3: bogus individual output.\nerror: destination not in output patch: \"I32767\".\n" + assigned_1,
         1, {}},
        {"output-patch line", [&](run_spec& s) { s.files["output01.dat"] = forty + "\n-3\n+3\n-6\n+6\nI1\nI2\nI3\n"; },
         "error: output01.dat line 1: 32767 not in [-7,7].\n" + assigned_1, 1, {}},
        {"-c value", with_args({"-c" + forty, "kit", "k"}),
         "fatal: MIDI channel 2147483647 is not between 1 and 16.\n", 1, {}},
        {"negative -n value", with_args({"-n", "-" + forty, "kit", "k"}),
         "fatal: patch number -2147483648 is not between 1 and 16.\n", 1, {}},
        {"zeb_channel", with_env("zeb_channel", "-" + forty),
         "fatal: environment variable ZEB_CHANNEL is not between 1 and 16.\n", 1, {}},
    };
    for (const fault_case& c : cases)
        run_case(c);
}

TEST(Robust, TenThousandCharacterArgumentsAndEnvironment)
{
    const std::string long_a(10000, 'a');
    const std::string long_b(10000, 'b');
    const fault_case cases[] = {
        {"kit-file argument", with_args({"kit", long_a}), "fatal: file name too long: \"" + long_a + "\".\n", 1, {}},
        {"output-file argument", with_args({"kit", "k", long_b}), "fatal: file name too long: \"" + long_b + "\".\n",
         1, {}},
        {"flag value", with_args({"-c" + std::string(9998, '1'), "kit", "k"}),
         "fatal: MIDI channel 2147483647 is not between 1 and 16.\n", 1, {}},
        {"command word", with_args({std::string(10000, 'k'), "k"}), usage_text, 1, {}},
        {"zeb_dir", with_env("zeb_dir", std::string(10000, 'd')), "fatal: environment variable zeb_dir is too long.\n",
         1, {}},
        {"zeb_sysex",
         [](run_spec& s) {
             s.env["zeb_sysex"] = "syx" + std::string(9997, 'x');
             s.output = "k.syx";
         },
         assigned_1 + tagline_text, 0, base_fields()},
        {"zeb_channel", with_env("zeb_channel", std::string(10000, '1')),
         "fatal: environment variable ZEB_CHANNEL is not between 1 and 16.\n", 1, {}},
    };
    for (const fault_case& c : cases)
        run_case(c);
}

// Every identifier given each kind of value it does not accept, and used in the
// section it does not belong to. Header statements stand on line 2, body statements
// on line 4 inside the record that line 3 opens and line 5 closes.
struct wrong_value {
    std::vector<std::string> idents;
    std::vector<std::string> values;
    std::string messages;  // for each identifier and value
    int stored = 2;        // keys assigned in the end
};

std::string header_kit(const std::string& stmt) { return header + "\n" + stmt + "\nkeys:\nC1 1 C3 0 100 A;\n"; }

std::string body_kit(const std::string& stmt)
{
    return header + "\nkeys:\n{ key = C1; single = 1;\n" + stmt + "\nlevel = 50; }\n{ key = D1; }\n";
}

void run_wrong_value(bool in_header, const wrong_value& w)
{
    for (const std::string& ident : w.idents)
        for (const std::string& value : w.values) {
            std::string stmt = ident + " = " + value + ";";
            fault_case c{"", kit_text(in_header ? header_kit(stmt) : body_kit(stmt)),
                         w.messages + std::to_string(in_header ? 1 : w.stored) + " of 88 keys assigned.\n", 1, {}};
            c.name = stmt.c_str();
            run_case(c);
        }
}

const std::vector<std::string> header_ints = {"MIDI-channel", "patchnum", "use-card", "volume",
                                              "output", "transpose", "transfine"};

TEST(Robust, WrongKindOfValueInTheHeader)
{
    const std::string malformed = "error: line 2: malformed value.\n";
    run_wrong_value(true, {header_ints, {"\"x\"", "G4", "D16", "H", "I2"}, malformed});
    run_wrong_value(true, {{"name", "singles"}, {"7", "G4", "D16", "H", "I2"}, malformed});
    run_wrong_value(true, {{"key", "single", "pitch", "tune", "level", "channel"}, {"7"},
                           "error: line 2: unexpected name on left-hand side.\n"});
}

TEST(Robust, WrongKindOfValueInTheBody)
{
    const std::string malformed = "error: line 4: malformed value.\n";
    run_wrong_value(false, {{"tune", "level"}, {"\"x\"", "G4", "D16", "H", "I2"}, malformed});
    run_wrong_value(false, {{"single"}, {"G4", "H", "I2"}, malformed});
    // The note lexer skips past the ";" itself, so the recovery after the malformed
    // value swallows "level = 50;".
    for (const auto& [value, letter] : {std::pair{"\"x\"", "\""}, {"H", "H"}, {"I2", "I"}})
        run_wrong_value(false, {{"key", "pitch"}, {value},
                                "error: line 4: \"" + std::string(letter) + "\" is not a valid key.\n" + malformed});
    run_wrong_value(false, {{"channel"}, {"\"x\""}, "error: line 4: \"\"\" is not a valid output channel.\n" + malformed});
    // Only the letter is a channel; the digits after it stand where ";" belongs.
    run_wrong_value(false, {{"channel"}, {"G4", "D16"}, "error: line 4: missing semicolon.\n"});
    std::vector<std::string> header_idents = header_ints;
    header_idents.push_back("name");
    header_idents.push_back("singles");
    for (const std::string& ident : header_idents) {
        std::string value = ident == "name" || ident == "singles" ? "\"x\"" : "1";
        run_wrong_value(false, {{ident}, {value}, "error: line 4: unexpected name on left-hand side.\n"});
    }
}

// Bytes from a fixed generator, so that a failing case can be replayed.
std::string garbage(unsigned seed, size_t size)
{
    std::string text(size, '\0');
    for (char& c : text) {
        seed = seed * 1103515245u + 12345u;
        c = char(seed >> 16);
    }
    return text;
}

bool is_report_line(const std::string& line)
{
    for (const char* prefix : {"error: ", "warning: ", "fatal: "})
        if (line.rfind(prefix, 0) == 0)
            return true;
    return line.find(" of 88 keys assigned.") != std::string::npos || line + "\n" == tagline_text;
}

// Random bytes cannot be traced by hand; they must still end in reports only, with
// the right status and nothing written or lost.
TEST(Robust, RandomGarbage)
{
    for (unsigned seed = 1; seed <= 6; seed++) {
        bool in_kit = seed <= 3;
        SCOPED_TRACE((in_kit ? "kit file, seed " : "side files, seed ") + std::to_string(seed));
        run_spec spec = base_run();
        if (in_kit) {
            spec.files["k.kit"] = garbage(seed, 4096);
        } else {
            spec.files["k.kit"] = header + " singles = \"drums\";\nkeys:\n{ key = C1; single = \"Kick\"; channel = -3; }\n";
            spec.files["output01.dat"] = garbage(seed, 1024);
            spec.files["drums.dat"] = garbage(seed + 100, 1024);
        }
        auto trees = std::make_shared<std::pair<tree, tree>>();
        guard(spec, trees);
        run_result r = run_zeb(spec);
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.err, "");
        EXPECT_FALSE(r.out.empty());
        std::istringstream lines(r.out);
        for (std::string line; std::getline(lines, line);)
            EXPECT_TRUE(is_report_line(line)) << line;
        EXPECT_EQ(trees->second, trees->first);
    }
}

}  // namespace
