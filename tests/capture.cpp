#include "capture.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>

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
kit_reader::kit_reader(const std::string& kit_text) : text(kit_text)
{
    FILE* f = fmemopen(text.data(), text.size(), "r");
    if (!f)
        std::abort();
    kit.start_reading(f);
    reset_errors();
}

std::string kit_reader::rest() { return kit.curr; }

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
