// The one way the program ends a run. It lives in its own file so that a test or
// fuzz build can link its own ending in place of this one.
#include <cstdio>
#include <cstdlib>

#include "diag/errors.h"
#include "diag/msglog.h"

// What the run printed on standard output (zeb's messages, unzeb's listings and kit
// text) goes out here; if it could not be written, the run must not look like a
// success, so this is said on standard error, where it can still be seen.
void zeb_exit(int status)
{
    flush_output();
    if (std::fflush(stdout) != 0 || std::ferror(stdout)) {
        char line[64];
        int len = std::snprintf(line, sizeof line, "%s: can't write to standard output.", current_diag_style().program);
        std::fprintf(stderr, "%s\n", line);
        log_message("fatal", line, size_t(len), &nowhere);
        status = 1;
    }
    finish_message_log(status);
    std::exit(status);
}
