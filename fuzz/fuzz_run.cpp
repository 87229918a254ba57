/*
 * Runs the converter inside the fuzzing process and aborts when a run leaves a wrong result
 * behind. A kit path goes to convert, which clears err_count, catches the exception that zeb_exit
 * throws and hands back a status; check_outcome then weighs that status against the output file.
 * The files live in one temporary directory, made at the first call of work_dir and removed at
 * normal exit.
 */
#include "fuzz/fuzz_run.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <vector>

#include "driver/args.h"
#include "diag/errors.h"
#include "driver/setup.h"
#include "kit/kit.h"
#include "dump/layout.h"

namespace fs = std::filesystem;

// Every early end of a run (fatal, the usage text, the error gate) comes here.
void zeb_exit(int status) { throw run_ended{status}; }

// The program's messages would drown the fuzzer's own report.
static void silence_stdout()
{
    if (!std::freopen("/dev/null", "w", stdout))
        std::abort();
}

// mkdtemp writes the real name over the X's, so this must be a writable array; the exit handler
// reads the same name.
static char dir_name[] = "/tmp/zeb-fuzz-XXXXXX";

static void remove_work_dir()
{
    // With an error code remove_all reports a failure instead of throwing; an exception leaving an
    // exit handler would terminate the process.
    std::error_code ec;
    fs::remove_all(dir_name, ec);
}

const std::string& work_dir()
{
    static const std::string dir = [] {
        silence_stdout();
        if (!mkdtemp(dir_name))
            std::abort();
        std::atexit(remove_work_dir);
        return std::string(dir_name);
    }();
    return dir;
}

// Written with a loop that goes on after a signal: the fuzzer's own timer may cut a
// call short, which is no finding.
void write_bytes(const std::string& path, const unsigned char* data, size_t size)
{
    int fd;
    while ((fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644)) < 0 && errno == EINTR) {
    }
    if (fd < 0)
        std::abort();
    // write may take fewer bytes than asked: if it takes 4 of 10, the next call offers the 6 from
    // data + 4.
    for (size_t done = 0; done < size;) {
        ssize_t n = write(fd, data + done, size - done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            std::abort();
        done += size_t(n);
    }
    if (close(fd) != 0 && errno != EINTR)
        std::abort();
}

void copy_in(const std::string& from, const std::string& to)
{
    static std::map<std::string, std::vector<unsigned char>> read_once;
    auto it = read_once.find(from);
    if (it == read_once.end())
        it = read_once.emplace(from, read_all(from)).first;
    write_bytes(to, it->second.data(), it->second.size());
}

int lowest_free_fd()
{
    // open gives the lowest number not in use, and closing it at once leaves the table as it was.
    int fd = open("/dev/null", O_RDONLY);
    close(fd);
    return fd;
}

int convert(const std::string& kit_path, const std::string& out_path)
{
    const int free_fd = lowest_free_fd();
    init();
    err_count = 0;
    std::string dir = work_dir() + "/";
    std::strcpy(data_dir, dir.c_str());
    int status = 0;
    // The kit is built inside the try, so its destructor has run on either path before descriptors
    // are counted below.
    try {
        kit_t kit(data_dir, default_channel);
        char* av[] = {const_cast<char*>(kit_path.c_str()), const_cast<char*>(out_path.c_str()), nullptr};
        convert_kit(&kit, 2, av);
    } catch (const run_ended& end) {
        status = end.status;
    }
    if (lowest_free_fd() > free_fd)
        std::abort();
    return status;
}

std::string read_text(const std::string& path)
{
    std::ifstream f(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
}

bool stays_inside(const std::string& name)
{
    if (!name.empty() && name[0] == '/')
        return false;
    for (size_t start = 0;;) {
        size_t end = name.find('/', start);
        // Whole components are compared: "a/../b" fails at its second one, while "a..b" passes.
        if (name.compare(start, end == std::string::npos ? std::string::npos : end - start, "..") == 0)
            return false;
        if (end == std::string::npos)
            return true;
        start = end + 1;
    }
}

std::vector<unsigned char> read_all(const std::string& path)
{
    std::string text = read_text(path);
    return std::vector<unsigned char>(text.begin(), text.end());
}

bool well_formed(const std::vector<unsigned char>& dump) { return !form_of(dump.data(), dump.size()).fault(); }

void check_outcome(int status, const std::string& out_path)
{
    std::error_code ec;
    bool exists = fs::exists(out_path, ec);
    if (status == 0 && (err_count || !exists || !well_formed(read_all(out_path))))
        std::abort();
    if (status != 0 && (status != 1 || exists))
        std::abort();
    for (const auto& entry : fs::directory_iterator(work_dir()))
        if (entry.path().filename().string().find(".zeb-tmp") != std::string::npos)
            std::abort();
    // A file left here would make a later failing run with the same name look as if it had written
    // output.
    fs::remove(out_path, ec);
}
