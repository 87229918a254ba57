#include "kit/midiread.h"

#include "text/utils.h"

// Status bytes at or above this are real time: they may stand anywhere, even
// inside a sysex message, and belong to no message.
const uchar first_real_time = 0xF8;

static bool is_hex_digit(int c)
{
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

static uchar hex_value(char c)
{
    if (c <= '9')
        return uchar(c - '0');
    return uchar(upper(c) - 'A' + 10);
}

// The whole stream as it stands; a read error shows in ferror(f).
static std::vector<uchar> read_all(FILE* f)
{
    std::vector<uchar> raw;
    uchar chunk[65536];
    size_t n;
    while ((n = std::fread(chunk, 1, sizeof chunk, f)) > 0)
        raw.insert(raw.end(), chunk, chunk + n);
    return raw;
}

// Hex text is told from binary by its first character that is not white space.
static bool looks_like_hex(const std::vector<uchar>& raw)
{
    for (uchar c : raw)
        if (!char_white(char(c)))
            return is_hex_digit(c);
    return false;
}

// Pairs of hex digits with any white space between pairs; a lone digit or any
// other character is an error on its line.
static bool read_hex(const std::vector<uchar>& raw, std::vector<uchar>& bytes, int& bad_line)
{
    int line = 1;
    for (size_t i = 0; i < raw.size(); i++) {
        char c = char(raw[i]);
        if (char_white(c)) {
            line += c == '\n';
            continue;
        }
        if (!is_hex_digit(c) || i + 1 == raw.size() || !is_hex_digit(raw[i + 1])) {
            bad_line = line;
            return false;
        }
        bytes.push_back(uchar(hex_value(c) << 4 | hex_value(char(raw[i + 1]))));
        i++;
    }
    return true;
}

bool read_midi(FILE* f, std::vector<uchar>& bytes, int& bad_line)
{
    std::vector<uchar> raw = read_all(f);
    if (!looks_like_hex(raw)) {
        bytes = std::move(raw);
        return true;
    }
    bytes.clear();
    return read_hex(raw, bytes, bad_line);
}

bool is_kit_dump(const sysex_msg& msg)
{
    for (const fixed_byte& fixed : dump_fixed)
        if (fixed.offset < at_memory &&
            (size_t(fixed.offset) >= msg.bytes.size() || msg.bytes[fixed.offset] != fixed.value))
            return false;
    return true;
}

static void keep(sysex_msg& msg, uchar b, size_t at)
{
    msg.bytes.push_back(b);
    msg.at.push_back(at);
}

size_t input_offset(const sysex_msg& msg, size_t n) { return n < msg.at.size() ? msg.at[n] : msg.offset + n; }

std::vector<sysex_msg> find_sysex(const std::vector<uchar>& bytes)
{
    std::vector<sysex_msg> found;
    bool inside = false;
    for (size_t at = 0; at < bytes.size(); at++) {
        uchar b = bytes[at];
        if (b >= first_real_time)
            continue;
        if (inside && b == sysex_end) {
            keep(found.back(), b, at);
            found.back().complete = true;
            inside = false;
        } else if (inside && b >= 0x80) {
            inside = false;  // cut short: the status byte starts what follows
        } else if (inside) {
            keep(found.back(), b, at);
        }
        if (!inside && b == sysex_start) {
            found.push_back(sysex_msg{at, {b}, false, {at}});
            inside = true;
        }
    }
    return found;
}
