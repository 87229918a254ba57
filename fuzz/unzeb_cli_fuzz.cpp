// Fuzz target: unzeb's command line and its writing of kit files. The input's lines up
// to a line "%%" set up the work directory and give the arguments; everything after
// that line is the sysex file in.syx. A line "dir NAME", "file NAME" or "link NAME
// TARGET" makes that entry first, where it can (a file holds "old\n"); every other
// line is one argument after the program's name. Standard input reads as empty.
//
// Promises: a run that fails changes nothing and leaves no temporary file; a run that
// succeeds changes nothing but kit files (replacing one only with -f), none with -t,
// -j or the help and version texts, one for each kit dump when none goes to standard
// output, and each converts back with zeb to a sound dump: for input that is surely
// binary, one that stands in it.
#include <sanitizer/common_interface_defs.h>
#include <unistd.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "diag/errors.h"
#include "driver/unzeb_run.h"
#include "fuzz/fuzz_run.h"
#include "files/names.h"
#include "text/utils.h"

#ifndef ZEB_EXAMPLES_DIR
#error "build with -DZEB_EXAMPLES_DIR=\"<source>/examples\""
#endif

namespace fs = std::filesystem;

namespace {

const size_t max_args = 8;
const size_t max_entries = 8;

typedef std::map<std::string, std::string> tree;  // path -> "dir", "link:" + target, "file:" + bytes

tree snapshot()
{
    tree t;
    std::error_code ec;
    for (auto it = fs::recursive_directory_iterator(".", ec); it != fs::recursive_directory_iterator(); ++it) {
        std::string rel = it->path().lexically_relative(".").string();
        fs::file_status st = it->symlink_status();
        if (fs::is_symlink(st))
            t[rel] = "link:" + fs::read_symlink(it->path()).string();
        else if (fs::is_directory(st))
            t[rel] = "dir";
        else
            t[rel] = "file:" + read_text(it->path());
    }
    return t;
}

struct fuzz_input {
    std::vector<std::string> args;
    std::vector<std::vector<std::string>> entries;  // kind, name[, target]
    std::string sysex;
};

std::vector<std::string> words(const std::string& line)
{
    std::vector<std::string> w;
    size_t start = 0;
    while (start <= line.size()) {
        size_t end = line.find(' ', start);
        if (end == std::string::npos)
            end = line.size();
        w.push_back(line.substr(start, end - start));
        start = end + 1;
    }
    return w;
}

// False for an input whose names could lead out of the work directory.
bool parse(const uint8_t* data, size_t size, fuzz_input& in)
{
    std::string text(reinterpret_cast<const char*>(data), size);
    size_t split = text.find("\n%%\n");
    std::string head = split == std::string::npos ? text : text.substr(0, split);
    in.sysex = split == std::string::npos ? "" : text.substr(split + 4);
    size_t start = 0;
    while (start <= head.size()) {
        size_t end = head.find('\n', start);
        if (end == std::string::npos)
            end = head.size();
        std::string line = head.substr(start, end - start);
        line = line.substr(0, line.find('\0'));  // as a C string holds it
        start = end + 1;
        std::vector<std::string> w = words(line);
        bool entry = (w[0] == "dir" || w[0] == "file") ? w.size() == 2 : w[0] == "link" && w.size() == 3;
        if (entry) {
            for (size_t n = 1; n < w.size(); n++)
                if (!stays_inside(w[n]))
                    return false;
            if (in.entries.size() < max_entries)
                in.entries.push_back(w);
        } else if (in.args.size() < max_args) {
            if (line != "-" && !line.empty() && line[0] != '-' && !stays_inside(line))
                return false;
            // -s names a singles file to read: it too stays inside
            if (line.compare(0, 2, "-s") == 0 && line.size() > 2 && !stays_inside(line.substr(2)))
                return false;
            in.args.push_back(line);
        }
    }
    return true;
}

void make_entries(const fuzz_input& in)
{
    std::error_code ec;
    for (const auto& e : in.entries) {
        fs::path p = e[1];
        if (p.has_parent_path())
            fs::create_directories(p.parent_path(), ec);
        if (e[0] == "dir")
            fs::create_directories(p, ec);
        else if (e[0] == "file")
            std::ofstream(e[1], std::ios::binary) << "old\n";  // not made where a directory stands
        else
            fs::create_symlink(e[2], p, ec);
    }
}

const fs::path& fuzzer_dir()
{
    static const fs::path dir = fs::current_path();
    return dir;
}

// The messages would drown the fuzzer's report: they and the usage text after a
// misuse go to the silenced standard output, and standard error is silenced too while
// unzeb runs; the sanitizers keep reporting to the real standard error.
int real_stderr()
{
    static const int real = [] {
        int fd = dup(2);
        __sanitizer_set_report_fd(reinterpret_cast<void*>(intptr_t(fd)));
        if (!std::freopen("/dev/null", "r", stdin))
            std::abort();
        return fd;
    }();
    return real;
}

int quiet_stderr()
{
    int real = real_stderr();
    std::fflush(stderr);
    FILE* null = std::fopen("/dev/null", "w");
    if (!null)
        std::abort();
    dup2(fileno(null), 2);
    std::fclose(null);
    return real;
}

int run_unzeb(std::vector<std::string> args)
{
    std::vector<char*> av{const_cast<char*>("unzeb")};
    for (std::string& a : args)
        av.push_back(&a[0]);
    av.push_back(nullptr);
    const diag_style zeb_style = current_diag_style();
    set_diag_style(unzeb_diag_style(stdout));
    reset_errors();
    int real = quiet_stderr();
    int status;
    try {
        status = unzeb_run(int(av.size() - 1), av.data());
    } catch (const run_ended& end) {
        status = end.status;
    }
    std::fflush(stderr);
    dup2(real, 2);
    set_diag_style(zeb_style);
    return status;
}

bool has_arg(const fuzz_input& in, const char* arg) { return std::count(in.args.begin(), in.args.end(), arg) > 0; }

// The file the last -s names, as zeb and unzeb find it in the work directory (the data
// directory is empty), or "" without -s.
std::string singles_name(const fuzz_input& in)
{
    std::string name;
    for (size_t n = 0; n < in.args.size(); n++)
        if (in.args[n].compare(0, 2, "-s") == 0)
            name = in.args[n].size() > 2 ? in.args[n].substr(2) : n + 1 < in.args.size() ? in.args[n + 1] : "";
    char full[file_name_len];
    if (name.empty() || name.size() >= sizeof full)
        return "";
    std::strcpy(full, name.c_str());
    return default_ext(full, "dat") ? full : "";
}

// The input's bytes as unzeb frames binary input: real-time bytes count nowhere.
std::string without_realtime(const std::string& bytes)
{
    std::string out;
    for (char c : bytes)
        if (uint8_t(c) < 0xF8)
            out += c;
    return out;
}

// The kit dumps' heads: F0 40, a channel below 0x80, 20 00 06.
size_t kit_dumps_in(const std::string& bytes)
{
    size_t count = 0;
    for (size_t at = bytes.find('\xF0'); at != std::string::npos; at = bytes.find('\xF0', at + 1))
        count += bytes.compare(at + 1, 1, "\x40") == 0 && at + 2 < bytes.size() && uint8_t(bytes[at + 2]) < 0x80 &&
                 bytes.compare(at + 3, 3, std::string("\x20\x00\x06", 3)) == 0;
    return count;
}

// A kit file unzeb wrote converts back to a sound dump, one of the input's when that is surely binary.
void check_kit_file(const std::string& text, const std::string& binary_input)
{
    const std::string kit = work_dir() + "/check.kit", out = work_dir() + "/check.bin";
    write_bytes(kit, reinterpret_cast<const unsigned char*>(text.data()), text.size());
    int status = convert(kit, out);
    std::string dump = read_text(out);
    bool empty_name = text.find("\nname = \"\";") != std::string::npos;
    if (status != 0 && !(status == 1 && empty_name))
        std::abort();
    if (status == 0 && !binary_input.empty() && binary_input.find(dump) == std::string::npos)
        std::abort();
    check_outcome(status, out);
    std::remove(kit.c_str());
}

// A file that begins with F0 is binary whatever else it holds: F0 is neither white
// space, a hex digit, a byte order mark nor a comment.
bool surely_binary(const std::string& bytes) { return !bytes.empty() && uint8_t(bytes[0]) == 0xF0; }

void check(const fuzz_input& in, int status, const tree& before, const tree& after)
{
    for (const auto& kv : after)
        if (kv.first.find(".zeb-tmp") != std::string::npos && !before.count(kv.first))
            std::abort();
    if (status != 0) {
        if (after != before)
            std::abort();
        return;
    }
    size_t changed = 0;
    std::string binary = surely_binary(in.sysex) ? without_realtime(in.sysex) : "";
    for (const auto& kv : after) {
        auto old = before.find(kv.first);
        if (old != before.end() && old->second == kv.second)
            continue;
        changed++;
        bool replaced_ok = old == before.end() || (has_arg(in, "-f") && old->second.compare(0, 5, "file:") == 0);
        if (kv.second.compare(0, 5, "file:") != 0 || !replaced_ok || kv.first == "in.syx")
            std::abort();
        check_kit_file(kv.second.substr(5), binary);
    }
    for (const auto& kv : before)
        if (!after.count(kv.first))
            std::abort();
    // -t and -j write nothing; -h, --help and --version alone read nothing either.
    bool info = in.args.size() == 1 && (has_arg(in, "-h") || has_arg(in, "--help") || has_arg(in, "--version"));
    bool writes_nothing = has_arg(in, "-t") || has_arg(in, "-j") || info;
    if (writes_nothing && changed != 0)
        std::abort();
    if (!writes_nothing && !has_arg(in, "-") && !binary.empty() && changed != kit_dumps_in(binary))
        std::abort();
}

void clear_work_dir()
{
    std::error_code ec;
    for (const auto& e : fs::directory_iterator(".", ec)) {
        fs::permissions(e.path(), fs::perms::owner_all, fs::perm_options::add | fs::perm_options::nofollow, ec);
        fs::remove_all(e.path(), ec);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    fuzz_input in;
    if (!parse(data, size, in))
        return 0;
    fuzzer_dir();
    real_stderr();
    if (chdir(work_dir().c_str()) != 0)
        std::abort();
    clear_work_dir();
    copy_in(std::string(ZEB_EXAMPLES_DIR) + "/drums.dat", "drums.dat");
    write_bytes("in.syx", reinterpret_cast<const unsigned char*>(in.sysex.data()), in.sysex.size());
    make_entries(in);
    const int free_fd = lowest_free_fd();
    tree before = snapshot();
    int status = run_unzeb(in.args);
    if (lowest_free_fd() > free_fd)
        std::abort();
    tree after = snapshot();
    // The kit files of a run with -s name its singles file: zeb reads it again when they
    // are checked, in a work directory that holds nothing else.
    std::string singles = singles_name(in);
    std::error_code ec;
    bool keep_singles = !singles.empty() && fs::is_regular_file(singles, ec);
    std::string singles_text = keep_singles ? read_text(singles) : "";
    clear_work_dir();
    if (keep_singles && fs::path(singles).has_parent_path())
        fs::create_directories(fs::path(singles).parent_path(), ec);
    if (keep_singles)
        write_bytes(singles, reinterpret_cast<const unsigned char*>(singles_text.data()), singles_text.size());
    fs::current_path(fuzzer_dir());  // where the fuzzer writes what it finds
    check(in, status, before, after);
    return 0;
}
