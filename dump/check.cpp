// The dump checker, which reads a dump's bytes by the layout (whose ranges are the kit
// file's own bounds).
#include "dump/check.h"

#include <algorithm>
#include <charconv>
#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <functional>
#include <string>

#include "diag/errors.h"
#include "diag/msglog.h"
#include "dump/kitdump.h"
#include "dump/layout.h"

namespace {

// One dump under check: where it stands, for the messages, whether it is sound, and
// the messages of its file told so far.
struct dump_check {
    const char* file;
    const sysex_msg* msg;
    const uchar* d;
    bool sound;
    dump_caps* caps;
    size_t where(int at) const { return input_offset(*msg, size_t(at)); }
};

}  // namespace

msg_where dump_byte(const char* file, size_t byte, const char* label)
{
    msg_where where(file, "sysex", 0, (long long)byte, label);
    where.form = dump_byte_place;
    where.shown = file;
    return where;
}

static bool in_range(const byte_range& r, int v) { return v >= r.lo && v <= r.hi; }

// Channel and patch are written as the raw bytes they are, in hex.
static void check_header_byte(dump_check& c, identif_t id)
{
    int at = fields[id].dump_at;
    byte_range r = dump_range(id);
    if (in_range(r, c.d[at]))
        return;
    c.sound = false;
    cap_turn turn = c.caps->header_byte.next();
    if (turn == cap_tell)
        report_at(error_sev, dump_byte(c.file, c.where(at), fields[id].label), "0x%02X is not between 0x%02X and 0x%02X.",
                  c.d[at], r.lo, r.hi);
    else if (turn == cap_further)
        error("%s: further channel and patch bytes out of range are checked without a message.", c.file);
}

// The label is made only for a value that is told.
static void report_value(dump_check& c, int at, const std::function<std::string()>& label, const byte_range& r)
{
    c.sound = false;
    cap_turn turn = c.caps->value.next();
    if (turn == cap_tell)
        report_at(error_sev, dump_byte(c.file, c.where(at), label().c_str()), "%d is not between %d and %d.", c.d[at],
                  r.lo, r.hi);
    else if (turn == cap_further)
        error("%s: further values out of range are checked without a message.", c.file);
}

static void check_value(dump_check& c, identif_t id)
{
    int at = fields[id].dump_at;
    byte_range r = dump_range(id);
    if (!in_range(r, c.d[at]))
        report_value(c, at, [id] { return std::string(fields[id].label); }, r);
}

static void check_memory(dump_check& c)
{
    uchar m = c.d[at_memory];
    if (m == mem_internal || m == mem_card)
        return;
    c.sound = false;
    cap_turn turn = c.caps->memory.next();
    if (turn == cap_tell)
        report_at(error_sev, dump_byte(c.file, c.where(at_memory), fields[usecard_id].label),
                  "0x%02X is neither 0x%02X (internal) nor 0x%02X (card).", m, mem_internal, mem_card);
    else if (turn == cap_further)
        error("%s: further memory bytes of no memory are checked without a message.", c.file);
}

bool name_char(int b) { return b >= 0x20 && b <= 0x7E && b != '"'; }

static void check_name(dump_check& c)
{
    bool ended = false;
    for (int n = at_name; n < at_name + name_bytes; n++) {
        uchar b = c.d[n];
        if (b == 0x00) {
            ended = true;
        } else if (ended) {
            c.sound = false;
            cap_turn turn = c.caps->after_name.next();
            if (turn == cap_tell)
                report_at(error_sev, dump_byte(c.file, c.where(n), fields[name_id].label),
                          "0x%02X after the name's end, where only 0x00 may stand.", b);
            else if (turn == cap_further)
                error("%s: further name bytes after the name's end are checked without a message.", c.file);
        } else if (!name_char(b)) {
            c.sound = false;
            cap_turn turn = c.caps->name_char.next();
            if (turn == cap_tell)
                report_at(error_sev, dump_byte(c.file, c.where(n), fields[name_id].label),
                          "0x%02X is not printable ASCII other than '\"'.", b);
            else if (turn == cap_further)
                error("%s: further name bytes that are not printable are checked without a message.", c.file);
        }
    }
    cap_turn empty_turn = c.d[at_name] == 0x00 ? c.caps->empty_name.next() : cap_silent;
    if (empty_turn == cap_tell)
        report_at(warning_sev, dump_byte(c.file, c.where(at_name), fields[name_id].label),
                  "the name is empty; zeb needs one to convert the kit.");
    else if (empty_turn == cap_further)
        warn("%s: further empty names are checked without a warning.", c.file);
}

// The key blocks are checked a word at a time: eight blocks fill block_len words, so
// the fields' bounds repeat every block_len words. For bytes below 0x80, as every data
// byte of a message is, x + (0x80 - lo) has its top bit set just where x >= lo, and
// (0x80 + hi) - x just where x <= hi; no byte carries into the next. memcpy places the
// bytes, so the order of a word's bytes does not matter.
static_assert(dump_keys % 8 == 0, "the key blocks fill whole words");
const int key_words = block_len * dump_keys / 8;

struct key_bounds {
    uint64_t from_lo[block_len];
    uint64_t to_hi[block_len];
};

static key_bounds make_key_bounds()
{
    uchar from_lo[8 * block_len], to_hi[8 * block_len];
    for (int n = 0; n < 8 * block_len; n++) {
        byte_range f = dump_range(block_field_at(n % block_len));
        from_lo[n] = uchar(0x80 - std::clamp(f.lo, 0, 0x80));
        to_hi[n] = uchar(0x80 + std::clamp(f.hi, 0, 0x7F));
    }
    key_bounds b;
    std::memcpy(b.from_lo, from_lo, sizeof from_lo);
    std::memcpy(b.to_hi, to_hi, sizeof to_hi);
    return b;
}

// True when every byte of every key block lies within its field's bounds. An unused
// key's zeros do, as every field's range holds 0.
static bool keys_in_bounds(const uchar* keys)
{
    static const key_bounds b = make_key_bounds();
    const uint64_t highs = 0x8080808080808080ULL;
    uint64_t fit = highs;
    for (int n = 0; n < key_words; n += block_len)
        for (int p = 0; p < block_len; p++) {
            uint64_t w;
            std::memcpy(&w, keys + 8 * (n + p), 8);
            fit &= ~w & (w + b.from_lo[p]) & (b.to_hi[p] - w);
        }
    return fit == highs;
}

// A key field's label is made only for its message: most dumps have none.
static void check_keys(dump_check& c)
{
    if (keys_in_bounds(c.d + at_keys))
        return;
    for (int k = 0; k < dump_keys; k++) {
        const uchar* block = c.d + block_at(k);
        if (block_unused(block))
            continue;
        for (int at = 0; at < block_len; at++) {
            identif_t id = block_field_at(at);
            byte_range r = dump_range(id);
            if (in_range(r, block[at]))
                continue;
            report_value(c, block_at(k) + at, [k, id] {
                return "key " + std::to_string(k + min_key) + ", " + fields[id].label;
            }, r);
        }
    }
}

static void check_checksum(dump_check& c)
{
    uchar sum = dump_checksum(c.d);
    if (c.d[at_checksum] == sum)
        return;
    c.sound = false;
    cap_turn turn = c.caps->checksum.next();
    if (turn == cap_tell)
        report_at(error_sev, dump_byte(c.file, c.where(at_checksum), nullptr), "checksum is 0x%02X; the data give 0x%02X.",
                  c.d[at_checksum], sum);
    else if (turn == cap_further)
        error("%s: further checksums that differ are checked without a message.", c.file);
}

// Only a whole dump of the right length has fields where the layout puts them.
static bool check_length(const char* file, const sysex_msg& msg, dump_caps& caps)
{
    if (!msg.complete) {
        cap_turn turn = caps.cut_short.next();
        if (turn == cap_tell)
            report_at(error_sev, dump_byte(file, msg.offset, nullptr), "kit dump cut short after %zu bytes, before its F7.",
                      msg_length(msg));
        else if (turn == cap_further)
            error("%s: further kit dumps cut short are checked without a message.", file);
        return false;
    }
    if (msg_length(msg) != size_t(dump_size)) {
        cap_turn turn = caps.length.next();
        if (turn == cap_tell)
            report_at(error_sev, dump_byte(file, msg.offset, nullptr), "kit dump is %zu bytes long, not %d.",
                      msg_length(msg), dump_size);
        else if (turn == cap_further)
            error("%s: further kit dumps of another length are checked without a message.", file);
        return false;
    }
    return true;
}

bool check_dump(const char* file, const sysex_msg& msg)
{
    dump_caps caps;
    return check_dump(file, msg, caps);
}

bool check_dump(const char* file, const sysex_msg& msg, dump_caps& caps)
{
    if (!check_length(file, msg, caps))
        return false;
    dump_check c = {file, &msg, msg.bytes.data(), true, &caps};
    check_header_byte(c, midichan_id);
    check_memory(c);
    check_header_byte(c, patchnum_id);
    check_name(c);
    check_value(c, volume_id);
    check_value(c, output_id);
    check_keys(c);
    check_checksum(c);
    return c.sound;
}

found_dump read_checked_dump(const char* file, const sysex_msg& msg)
{
    dump_caps caps;
    return read_checked_dump(file, msg, caps);
}

found_dump read_checked_dump(const char* file, const sysex_msg& msg, dump_caps& caps)
{
    return found_after_check(msg, check_dump(file, msg, caps));
}

found_dump found_after_check(const sysex_msg& msg, bool sound)
{
    found_dump found = {msg.offset, sound, {}};
    if (sound)
        read_dump(msg.bytes.data(), found.kit);
    return found;
}
