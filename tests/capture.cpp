#include "capture.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <deque>

#include "diag/errors.h"

stdout_capture::stdout_capture()
{
    std::fflush(stdout);
    saved_fd = dup(1);
    char tmpl[] = "/tmp/zeb-out-XXXXXX";
    file_fd = mkstemp(tmpl);
    unlink(tmpl);
    dup2(file_fd, 1);
}

stdout_capture::~stdout_capture()
{
    std::fflush(stdout);
    dup2(saved_fd, 1);
    close(saved_fd);
    close(file_fd);
}

std::string stdout_capture::text()
{
    std::fflush(stdout);
    std::string all;
    char chunk[4096];
    off_t at = 0;
    ssize_t n;
    while ((n = pread(file_fd, chunk, sizeof chunk, at)) > 0) {
        all.append(chunk, size_t(n));
        at += n;
    }
    return all;
}

// No file on disk: a death test's child ends before any destructor could remove one.
memory_reader::memory_reader(const std::string& kit_text) : text(kit_text)
{
    FILE* f = fmemopen(text.data(), text.size(), "r");
    if (!f)
        std::abort();
    in.start(f);
    reset_errors();
}

// The copy is kept for as long as the process runs: a test reads a few small kits.
FILE* memory_file(const std::string& text)
{
    static std::deque<std::string> kept;
    kept.push_back(text);
    FILE* f = fmemopen(kept.back().data(), kept.back().size(), "r");
    if (!f)
        std::abort();
    return f;
}

void stdout_to_stderr()
{
    std::fflush(stdout);
    dup2(2, 1);
}

std::string whole(const std::string& text)
{
    std::string re = "^";
    for (char c : text) {
        if (std::string("\\^$.|?*+()[]{}").find(c) != std::string::npos)
            re += '\\';
        re += c;
    }
    return re + "$";
}

std::string described(outchan c)
{
    if (c.kind == chan_none)
        return "none";
    if (c.kind == chan_letter)
        return "letter " + std::to_string(c.number);
    return destination_text(c);
}
