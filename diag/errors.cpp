#include "diag/errors.h"

#include <climits>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <string>

int err_count = 0;

void reset_errors() { err_count = 0; }

static diag_style style = {"zeb", nullptr, "warning: ", "error: ", "fatal: ", true};  // null: stdout

void set_diag_style(const diag_style& s) { style = s; }

diag_style unzeb_diag_style(FILE* stream) { return {"unzeb", stream, "unzeb: warning: ", "unzeb: ", "unzeb: ", false}; }

const diag_style& current_diag_style() { return style; }

// Writes the len bytes of text with every control byte as \xHH, so that bytes of a
// kit or side file cannot act on the terminal; bytes of 0x80 and above may be UTF-8.
static void put_escaped(FILE* out, const char* text, size_t len)
{
    size_t plain = 0;
    for (size_t n = 0; n < len; n++) {
        unsigned char c = static_cast<unsigned char>(text[n]);
        if (c >= 0x20 && c != 0x7F)
            continue;
        std::fwrite(text + plain, 1, n - plain, out);
        std::fprintf(out, "\\x%02X", c);
        plain = n + 1;
    }
    std::fwrite(text + plain, 1, len - plain, out);
}

// The message is formatted whole first: a "%c" of a NUL byte is part of it. place,
// where the input is at fault (may be empty), is escaped as the text is.
static void report(const char* lead, const char* place, const char* format, va_list args)
{
    FILE* out = style.stream ? style.stream : stdout;
    char small[256];
    va_list again;
    va_copy(again, args);
    int len = std::vsnprintf(small, sizeof small, format, args);
    std::fputs(lead, out);
    put_escaped(out, place, std::strlen(place));
    if (len >= int(sizeof small)) {
        std::string big(size_t(len) + 1, '\0');
        std::vsnprintf(&big[0], big.size(), format, again);
        put_escaped(out, big.data(), size_t(len));
    } else if (len > 0) {
        put_escaped(out, small, size_t(len));
    }
    va_end(again);
    std::fputc('\n', out);
}

void warn_v(const char* place, const char* format, va_list args) { report(style.warn_lead, place, format, args); }

// Ten errors are tolerated; the eleventh ends the run.
void error_v(const char* place, const char* format, va_list args)
{
    report(style.error_lead, place, format, args);
    if (err_count < INT_MAX)  // without a limit the count could otherwise overflow
        err_count++;
    if (style.error_limit && err_count > max_errs)
        fatal("too many errors.");
}

void fatal_v(const char* place, const char* format, va_list args) { report(style.fatal_lead, place, format, args); }

void warn(const char* format, ...)
{
    va_list args;
    va_start(args, format);
    warn_v("", format, args);
    va_end(args);
}

void error(const char* format, ...)
{
    va_list args;
    va_start(args, format);
    error_v("", format, args);
    va_end(args);
}

void fatal(const char* format, ...)
{
    va_list args;
    va_start(args, format);
    fatal_v("", format, args);
    va_end(args);
    zeb_exit(1);
}
