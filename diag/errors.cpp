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

std::string escape_controls(const char* text)
{
    size_t len = std::strlen(text);
    std::string out(4 * len, '\0');
    out.resize(size_t(put_escaped(&out[0], text, len) - out.data()));
    return out;
}

// The message is formatted whole first: a "%c" of a NUL byte is part of it. place,
// where the input is at fault (may be empty), is escaped as the text is. The line
// goes out in one write, so that lines of one run never interleave with another's
// on a shared terminal, and an unbuffered stream costs one call a line. The buffers
// of most lines lie on the stack: "out of memory." needs no heap.
static void report(const char* lead, const char* place, const char* format, va_list args)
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
    size_t place_len = std::strlen(place);
    size_t lead_len = std::strlen(lead);
    size_t need = lead_len + 4 * (place_len + text_len) + 1;  // room for every byte escaped
    char line_small[4 * sizeof small + 256];  // a message that fits small, its lead and a short place
    std::string line_big;
    char* line = line_small;
    if (need > sizeof line_small) {
        line_big.assign(need, '\0');
        line = &line_big[0];
    }
    std::memcpy(line, lead, lead_len);
    char* end = put_escaped(line + lead_len, place, place_len);
    end = put_escaped(end, text, text_len);
    *end++ = '\n';
    if (out != stdout)
        std::fflush(stdout);  // lines printed before the message come before it where both streams meet
    std::fwrite(line, 1, size_t(end - line), out);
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
