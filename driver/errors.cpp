#include "driver/errors.h"

#include <cstdarg>
#include <cstdio>

int err_flag = 0;
int err_count = 0;

static void report(const char* prefix, const char* format, va_list args)
{
    std::fputs(prefix, stdout);
    std::vprintf(format, args);
    std::fputc('\n', stdout);
}

void warn(const char* format, ...)
{
    va_list args;
    va_start(args, format);
    report("warning: ", format, args);
    va_end(args);
}

// Ten errors are tolerated; the eleventh ends the run.
void error(const char* format, ...)
{
    va_list args;
    va_start(args, format);
    report("error: ", format, args);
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
    report("fatal: ", format, args);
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
