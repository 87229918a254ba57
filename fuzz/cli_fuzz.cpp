// Fuzz target: the command line and the environment. The input's lines are, in this
// order, zeb_dir, zeb_sysex and zeb_channel (a line "=value" sets the variable, any
// other line leaves it unset), then the arguments after the program's name. The
// whole run (init, config, parse_args) works on a fixed kit and side files in the
// private work directory, which is the current directory while zeb runs (and only
// then: the fuzzer's own files are named relative to where it was started).
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "driver/args.h"
#include "diag/errors.h"
#include "driver/setup.h"
#include "fuzz/fuzz_run.h"
#include "dump/layout.h"

#ifndef ZEB_EXAMPLES_DIR
#error "build with -DZEB_EXAMPLES_DIR=\"<source>/examples\""
#endif

namespace fs = std::filesystem;

namespace {

const char* const env_names[] = {"zeb_dir", "zeb_sysex", "zeb_channel"};
const size_t max_args = 12;

typedef std::map<std::string, std::string> tree;  // path -> "dir" or "file:" + bytes

void write_text(const std::string& path, const std::string& text)
{
    write_bytes(path, reinterpret_cast<const unsigned char*>(text.data()), text.size());
}

// A dump's shape with a wrong checksum: zeb may replace it, and can never write it.
std::string old_dump()
{
    std::string dump(dump_size, '\0');
    dump[at_start] = char(sysex_start);
    dump[at_checksum] = 0x7F;
    dump[at_end] = char(sysex_end);
    return dump;
}

// The kit and its side files in the work directory and in sub/, an old dump, and a
// text file that must never be replaced.
tree fixed_files()
{
    tree files;
    for (const char* dir : {"", "sub/"}) {
        files[std::string(dir) + "output01.dat"] = "file:" + read_text(fs::path(ZEB_EXAMPLES_DIR) / "output01.dat");
        files[std::string(dir) + "drums.dat"] = "file:" + read_text(fs::path(ZEB_EXAMPLES_DIR) / "drums.dat");
        files[std::string(dir) + "k.kit"] = "file:" + read_text(fs::path(ZEB_EXAMPLES_DIR) / "disco.kit");
    }
    files["sub"] = "dir";
    files["k.bin"] = "file:" + old_dump();
    files["notes.txt"] = "file:notes\n";
    return files;
}

tree snapshot()
{
    tree t;
    for (const auto& e : fs::recursive_directory_iterator(".")) {
        std::string rel = e.path().lexically_relative(".").string();
        t[rel] = e.is_directory() ? "dir" : "file:" + read_text(e.path());
    }
    return t;
}

// Puts the work directory back as the fixed files have it.
void restore(const tree& now, const tree& fixed)
{
    for (const auto& kv : now)
        if (!fixed.count(kv.first))
            fs::remove_all(kv.first);
    for (const auto& kv : fixed)
        if (kv.second == "dir")
            fs::create_directories(kv.first);
    for (const auto& kv : fixed)
        if (kv.second != "dir" && (!now.count(kv.first) || now.at(kv.first) != kv.second))
            write_text(kv.first, kv.second.substr(5));
}

const fs::path& fuzzer_dir()
{
    static const fs::path dir = fs::current_path();
    return dir;
}

void enter_work_dir()
{
    fuzzer_dir();
    if (chdir(work_dir().c_str()) != 0)
        std::abort();
}

void leave_work_dir() { fs::current_path(fuzzer_dir()); }

const tree& prepared()
{
    static const tree fixed = [] {
        enter_work_dir();
        tree files = fixed_files();
        restore(snapshot(), files);
        leave_work_dir();
        return files;
    }();
    return fixed;
}

std::vector<std::string> input_lines(const uint8_t* data, size_t size)
{
    std::vector<std::string> lines;
    std::string text(reinterpret_cast<const char*>(data), size);
    for (size_t start = 0; start <= text.size() && lines.size() < 3 + max_args;) {
        size_t end = text.find('\n', start);
        if (end == std::string::npos)
            end = text.size();
        std::string line = text.substr(start, end - start);
        lines.push_back(line.substr(0, line.find('\0')));  // as a C string holds it
        start = end + 1;
    }
    return lines;
}

// Sets the environment from the first three lines; false for a value that could
// lead a name out of the work directory.
bool set_environment(const std::vector<std::string>& lines)
{
    for (size_t n = 0; n < 3; n++) {
        std::string line = n < lines.size() ? lines[n] : "";
        if (line.empty() || line[0] != '=') {
            unsetenv(env_names[n]);
            continue;
        }
        std::string value = line.substr(1);
        if (n == 0 && !stays_inside(value))
            return false;
        // The extension ends a name; "/" or ".." in it could make a folder of it.
        if (n == 1 && (value.find('/') != std::string::npos || value.find("..") != std::string::npos))
            return false;
        setenv(env_names[n], value.c_str(), 1);
    }
    return true;
}

// The run as main has it, up to the tagline; the exit status it would end with.
int run_zeb(std::vector<std::string>& args)
{
    std::vector<char*> av{const_cast<char*>("zeb")};
    for (std::string& a : args)
        av.push_back(&a[0]);
    av.push_back(nullptr);
    int status = 0;
    try {
        init();
        err_count = 0;
        config();
        convert(parse_args(int(av.size() - 1), av.data()));
    } catch (const run_ended& end) {
        status = end.status;
    }
    end_kit();
    return status;
}

// A run with status 0 changed exactly one file, into a sound dump, and that file was
// new or the old dump; any other run changed nothing: no output, no temporary file,
// the old dump and every other file intact.
void check(int status, const tree& before, const tree& after)
{
    if (status != 0) {
        if (status != 1 || after != before)
            std::abort();
        return;
    }
    if (err_count)
        std::abort();
    int changed = 0;
    for (const auto& kv : after) {
        auto old = before.find(kv.first);
        if (old != before.end() && old->second == kv.second)
            continue;
        changed++;
        if (old != before.end() && old->second != "file:" + old_dump())
            std::abort();
        const std::string& text = kv.second;
        if (text.compare(0, 5, "file:") != 0 ||
            !well_formed(std::vector<unsigned char>(text.begin() + 5, text.end())))
            std::abort();
    }
    for (const auto& kv : before)
        if (!after.count(kv.first))
            std::abort();
    if (changed != 1)
        std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const tree& fixed = prepared();
    std::vector<std::string> lines = input_lines(data, size);
    std::vector<std::string> args(lines.size() > 3 ? lines.begin() + 3 : lines.end(), lines.end());
    for (const std::string& a : args)
        if (!stays_inside(a))
            return 0;
    if (!set_environment(lines))
        return 0;
    enter_work_dir();
    const int free_fd = lowest_free_fd();
    int status = run_zeb(args);
    if (lowest_free_fd() > free_fd)
        std::abort();
    tree after = snapshot();
    check(status, fixed, after);
    if (after != fixed)
        restore(after, fixed);
    leave_work_dir();
    return 0;
}
