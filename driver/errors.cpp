#include "driver/errors.h"

#include <climits>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <string>

int err_flag = 0;
int err_count = 0;

static diag_style style = {"zeb", nullptr, "warning: ", "error: ", "fatal: ", true};  // null: stdout

void set_diag_style(const diag_style& s) { style = s; }

const diag_style& current_diag_style() { return style; }

static bool control_byte(unsigned char c) { return c < 0x20 || c == 0x7F; }

// Copies the len bytes of text to out with every control byte as \xHH, so that bytes
// of a kit or side file cannot act on the terminal; bytes of 0x80 and above may be
// UTF-8. Returns the end of what it wrote.
static char* put_escaped(char* out, const char* text, size_t len)
{
    static const char hex[] = "0123456789ABCDEF";
    for (size_t n = 0; n < len; n++) {
        size_t plain = n;
        while (plain < len && !control_byte(static_cast<unsigned char>(text[plain])))
            plain++;
        std::memcpy(out, text + n, plain - n);
        out += plain - n;
        n = plain;
        if (n == len)
            break;
        unsigned char c = static_cast<unsigned char>(text[n]);
        *out++ = '\\';
        *out++ = 'x';
        *out++ = hex[c >> 4];
        *out++ = hex[c & 0xF];
    }
    return out;
}

// The message is formatted whole first: a "%c" of a NUL byte is part of it. The
// line goes out in one write, so that lines of one run never interleave with
// another's on a shared terminal, and an unbuffered stream costs one call a line.
// The buffers of most lines lie on the stack: "out of memory." needs no heap.
static void report(const char* prefix, const char* format, va_list args)
{
    FILE* out = style.stream ? style.stream : stdout;
    char small[256];
    va_list again;
    va_copy(again, args);
    int len = std::vsnprintf(small, sizeof small, format, args);
    std::string big;
    const char* text = small;
    if (len >= int(sizeof small)) {
        big.assign(size_t(len) + 1, '\0');
        std::vsnprintf(&big[0], big.size(), format, again);
        text = big.data();
    }
    va_end(again);
    size_t text_len = len > 0 ? size_t(len) : 0;
    size_t prefix_len = std::strlen(prefix);
    size_t need = prefix_len + 4 * text_len + 1;  // room for every byte escaped
    char line_small[4 * sizeof small + 64];  // a message that fits small, and its lead
    std::string line_big;
    char* line = line_small;
    if (need > sizeof line_small) {
        line_big.assign(need, '\0');
        line = &line_big[0];
    }
    std::memcpy(line, prefix, prefix_len);
    char* end = put_escaped(line + prefix_len, text, text_len);
    *end++ = '\n';
    std::fwrite(line, 1, size_t(end - line), out);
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
    if (err_count < INT_MAX)  // without a limit the count could otherwise overflow
        err_count++;
    if (style.error_limit && err_count > max_errs)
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
