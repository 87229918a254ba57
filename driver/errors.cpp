#include "driver/errors.h"

#include <cstdarg>
#include <cstdio>

int err_flag = 0;
int err_count = 0;

static diag_style style = {nullptr, "warning: ", "error: ", "fatal: "};  // null: stdout

void set_diag_style(const diag_style& s) { style = s; }

static void report(const char* prefix, const char* format, va_list args)
{
    FILE* out = style.stream ? style.stream : stdout;
    std::fputs(prefix, out);
    std::vfprintf(out, format, args);
    std::fputc('\n', out);
}

void warn(const char* format, ...)
{
    va_list args;
    va_start(args, format);
    report(style.warn_lead, format, args);
    va_end(args);
}

// Ten errors are tolerated; the eleventh ends the run.
void error(const char* format, ...)
{
    va_list args;
    va_start(args, format);
    report(style.error_lead, format, args);
    va_end(args);
    err_flag = 1;
    err_count++;
    if (err_count > max_errs)
        fatal("too many errors.");
}

void fatal(const char* format, ...)
{
    va_list args;
    va_start(args, format);
    report(style.fatal_lead, format, args);
    va_end(args);
    zeb_exit(1);
}

// Reports a value outside min..max and hands it back unchanged.
int int_range(int val, int min, int max, int lineno)
{
    if (val < min || val > max)
        error("line %d: value out of range (%d to %d).", lineno, min, max);
    return val;
}
