#include "diag/errors.h"

#include <charconv>
#include <climits>
#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>

#include <sys/stat.h>
#include <unistd.h>

#include "diag/json.h"
#include "diag/msglog.h"

int err_count = 0;

void reset_errors() { err_count = 0; }

static diag_style style = {"zeb", nullptr, "warning: ", "error: ", "fatal: ", true};  // null: stdout

void set_diag_style(const diag_style& s) { style = s; }

diag_style unzeb_diag_style(FILE* stream) { return {"unzeb", stream, "unzeb: warning: ", "unzeb: ", "unzeb: ", false}; }

const diag_style& current_diag_style() { return style; }

FILE* diag_stream() { return style.stream ? style.stream : stdout; }

FILE* messages_beside_data()
{
    struct stat out, err;
    if (fstat(1, &out) == 0 && fstat(2, &err) == 0 && out.st_dev == err.st_dev && out.st_ino == err.st_ino)
        return stdout;
    return stderr;
}

// Standard error's own buffer: whole lines gather there until the next would not fit.
static char err_buffer[PIPE_BUF];
static size_t err_pending = 0;
static bool err_buffered = false;

void flush_messages()
{
    if (err_pending)
        std::fflush(stderr);
    err_pending = 0;
}

void flush_output()
{
    std::fflush(stdout);
    flush_messages();
}

void buffer_standard_output()
{
    static char out_buffer[1 << 16];
    if (!isatty(1))
        std::setvbuf(stdout, out_buffer, _IOFBF, sizeof out_buffer);
}

// One message line to its stream; on standard error, gathered in whole lines.
static void put_line(FILE* out, const char* line, size_t len)
{
    if (out != stderr) {
        std::fwrite(line, 1, len, out);
        return;
    }
    if (!err_buffered) {
        err_buffered = true;
        std::setvbuf(stderr, err_buffer, _IOFBF, sizeof err_buffer);
    }
    if (err_pending + len > sizeof err_buffer)
        flush_messages();
    std::fwrite(line, 1, len, stderr);
    err_pending += len;
    if (err_pending >= sizeof err_buffer)
        flush_messages();
}

// Ten errors are tolerated; the eleventh ends the run.
static void count_error()
{
    if (err_count < INT_MAX)  // without a limit the count could otherwise overflow
        err_count++;
    if (style.error_limit && err_count > max_errs) {
        msg_about about_no_one(nowhere);  // the end of the run is about none of its errors
        fatal("too many errors.");
    }
}

static bool control_byte(unsigned char c) { return c < 0x20 || c == 0x7F; }

// Whether one of the eight bytes of w needs a look: a control byte below 0x20 (a byte
// of 0x80 or above is kept out by ~w), 0x7F (zero once xored with it), or any byte of
// 0x80 and above, which may begin a C1 control.
static bool has_control(uint64_t w)
{
    const uint64_t ones = 0x0101010101010101ULL;
    const uint64_t highs = 0x8080808080808080ULL;
    uint64_t del = w ^ (ones * 0x7F);
    return ((((w - ones * 0x20) & ~w) | ((del - ones) & ~del)) | w) & highs;
}

// How many bytes of text come before its first byte of 0x7F and above or below 0x20,
// eight at a time.
static size_t plain_run(const char* text, size_t len)
{
    size_t n = 0;
    for (uint64_t w; n + 8 <= len; n += 8) {
        std::memcpy(&w, text + n, 8);
        if (has_control(w))
            break;
    }
    while (n < len && !control_byte(static_cast<unsigned char>(text[n])) && static_cast<unsigned char>(text[n]) < 0x80)
        n++;
    return n;
}

static char* put_hex(char* out, unsigned char c)
{
    static const char hex[] = "0123456789ABCDEF";
    *out++ = '\\';
    *out++ = 'x';
    *out++ = hex[c >> 4];
    *out++ = hex[c & 0xF];
    return out;
}

// Copies the len bytes of text to out with every control byte as \xHH, so that bytes
// of a kit or side file cannot act on the terminal: C0 controls and DEL, C1 controls
// written in UTF-8 (U+0080 to U+009F, both their bytes) and the raw bytes 0x80 to 0x9F
// outside valid UTF-8, which 8-bit terminals read as C1 controls. Other UTF-8, and other
// bytes of 0xA0 and above, go as they are. At most four bytes out for each byte in.
// Returns the end of what it wrote.
static char* put_escaped(char* out, const char* text, size_t len)
{
    const unsigned char* in = reinterpret_cast<const unsigned char*>(text);
    for (size_t n = 0; n < len;) {
        size_t plain = n + plain_run(text + n, len - n);
        std::memcpy(out, text + n, plain - n);
        out += plain - n;
        n = plain;
        if (n == len)
            break;
        unsigned char c = in[n];
        size_t seq = c >= 0x80 ? size_t(utf8_sequence(in + n)) : 0;  // every text here ends with a NUL
        if (seq > len - n)
            seq = 0;
        if (seq == 2 && c == 0xC2 && in[n + 1] <= 0x9F) {
            out = put_hex(put_hex(out, c), in[n + 1]);
            n += 2;
        } else if (seq > 0) {
            std::memcpy(out, text + n, seq);
            out += seq;
            n += seq;
        } else {
            out = control_byte(c) || (c >= 0x80 && c <= 0x9F) ? put_hex(out, c) : (*out = char(c), out + 1);
            n++;
        }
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

// The message of format into out, which ends at end, its arguments' strings escaped
// (the format's own text is the program's and goes as it is); the end of what it put,
// or null where the format needs more than %s, %d, %zu and %%, as few do, or the
// message does not fit: vsnprintf formats those. This saves vsnprintf and a second
// pass over the text, which counts where a bank or a kit repeats a warning for each
// of many thousands of dumps or records.
static char* put_plain_message(char* out, const char* end, const char* format, va_list args)
{
    for (const char* f = format; *f; f++) {
        const char* mark = *f == '%' ? f : std::strchr(f, '%');
        size_t len = mark ? size_t(mark - f) : std::strlen(f);
        if (len > size_t(end - out))
            return nullptr;
        std::memcpy(out, f, len);
        out += len;
        if (!mark)
            break;
        f = mark + 1;
        if (*f == '%') {
            if (out == end)
                return nullptr;
            *out++ = '%';
        } else if (*f == 's') {
            const char* text = va_arg(args, const char*);
            if (!text)
                return nullptr;
            size_t text_len = std::strlen(text);
            if (text_len > size_t(end - out) / 4)  // room for every byte escaped
                return nullptr;
            out = put_escaped(out, text, text_len);
        } else if (*f == 'd' || (*f == 'z' && f[1] == 'u')) {
            if (end - out < 24)
                return nullptr;
            out = *f == 'd' ? std::to_chars(out, out + 24, va_arg(args, int)).ptr
                            : std::to_chars(out, out + 24, va_arg(args, size_t)).ptr;
            f += *f == 'z';
        } else {
            return nullptr;
        }
    }
    return out;
}

// The message formatted whole first by vsnprintf: a "%c" of a NUL byte is part of it.
// Then lead, place and text go into line, place and text escaped.
static size_t formatted_line(std::string& line, const char* lead, const char* place, const char* format,
                             va_list args)
{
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
    line.assign(lead_len + 4 * (place_len + text_len) + 1, '\0');  // room for every byte escaped
    std::memcpy(&line[0], lead, lead_len);
    char* end = put_escaped(&line[lead_len], place, place_len);
    end = put_escaped(end, text, text_len);
    *end++ = '\n';
    return size_t(end - line.data());
}

namespace {

// A message's place as its text shows it, put together by hand for a kit-file line: a
// kit may warn on every one of a million lines.
struct place_text {
    char small[24];
    std::string big;
    const char* text = "";

    explicit place_text(const msg_where* where)
    {
        if (!where)
            return;
        char number[24];
        switch (where->form) {
        case no_place:
            return;
        case kit_line_place: {
            std::memcpy(small, "line ", 5);
            char* at = std::to_chars(small + 5, small + sizeof small - 3, where->line).ptr;
            std::memcpy(at, ": ", 3);
            text = small;
            return;
        }
        case side_line_place:
            big.assign(where->shown).append(" line ").append(std::to_string(where->line)).append(": ");
            break;
        case dump_byte_place:
            big.assign(where->shown)
                .append(": byte ")
                .append(number, std::to_chars(number, number + sizeof number, where->byte).ptr);
            if (where->field)
                big.append(" (").append(where->field).append(")");
            big.append(": ");
            break;
        }
        text = big.c_str();
    }
};

}  // namespace

// The place, where the input is at fault, is escaped as the message is. The line is
// handed to its stream whole, so that on a terminal (line-buffered) it goes out in one
// write and never interleaves with another program's. Most lines are put together on
// the stack: "out of memory." needs no heap. A null where is what msg_about names, and
// shows no place.
static void report(severity_t severity, const msg_where* where, const char* format, va_list args)
{
    static const char* const names[] = {"warning", "error", "fatal"};
    const char* leads[] = {style.warn_lead, style.error_lead, style.fatal_lead};
    const char* lead = leads[severity];
    place_text shown(where);
    const char* place = shown.text;
    FILE* out = diag_stream();
    char line[1280];
    const char* line_end = line + sizeof line - 1;  // room for the line end
    size_t lead_len = std::strlen(lead);
    size_t place_len = std::strlen(place);
    char* end = nullptr;
    if (lead_len + 4 * place_len <= size_t(line_end - line)) {
        std::memcpy(line, lead, lead_len);
        va_list plain;
        va_copy(plain, args);
        end = put_plain_message(put_escaped(line + lead_len, place, place_len), line_end, format, plain);
        va_end(plain);
    }
    if (end) {
        *end++ = '\n';
        put_line(out, line, size_t(end - line));
        if (message_log_on())
            log_message(names[severity], line, size_t(end - line) - 1, where);
    } else {
        std::string whole;
        size_t len = formatted_line(whole, lead, place, format, args);
        put_line(out, whole.data(), len);
        if (message_log_on())
            log_message(names[severity], whole.data(), len - 1, where);
    }
    if (severity == error_sev)
        count_error();
}

void report_at(severity_t severity, const msg_where& where, const char* format, ...)
{
    va_list args;
    va_start(args, format);
    report(severity, &where, format, args);
    va_end(args);
    if (severity == fatal_sev)
        zeb_exit(1);
}

void warn(const char* format, ...)
{
    va_list args;
    va_start(args, format);
    report(warning_sev, nullptr, format, args);
    va_end(args);
}

void error(const char* format, ...)
{
    va_list args;
    va_start(args, format);
    report(error_sev, nullptr, format, args);
    va_end(args);
}

void fatal(const char* format, ...)
{
    va_list args;
    va_start(args, format);
    report(fatal_sev, nullptr, format, args);
    va_end(args);
    zeb_exit(1);
}
