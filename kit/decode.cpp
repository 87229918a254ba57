// The dump checker, which reads a dump's bytes by the layout (whose ranges are the kit
// file's own bounds), and the writers of a checked dump's kit file and -t line, which
// read its fields.
#include "kit/decode.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "diag/errors.h"
#include "kit/kit.h"
#include "text/strdict.h"

namespace {

// One dump under check: where it stands, for the messages, and whether it is sound.
struct dump_check {
    const char* file;
    const sysex_msg* msg;
    const uchar* d;
    bool sound;
    size_t where(int at) const { return input_offset(*msg, size_t(at)); }
};

}  // namespace

// "F: byte N", and " (label)" after it when there is a label. One string is kept for
// every message, so that a bank's many warnings take no memory of their own.
static const char* dump_place(const char* file, size_t byte, const char* label)
{
    static std::string place;
    char number[24];
    place.assign(file).append(": byte ").append(number, std::to_chars(number, number + sizeof number, byte).ptr);
    if (label)
        place.append(" (").append(label).append(")");
    return place.append(": ").c_str();
}

void dump_warn(const char* file, size_t byte, const char* label, const char* format, ...)
{
    va_list args;
    va_start(args, format);
    warn_v(dump_place(file, byte, label), format, args);
    va_end(args);
}

void dump_error(const char* file, size_t byte, const char* label, const char* format, ...)
{
    va_list args;
    va_start(args, format);
    error_v(dump_place(file, byte, label), format, args);
    va_end(args);
}

static bool in_field(const dump_field& f, int v) { return v >= f.lo && v <= f.hi; }

// Channel and patch are written as the raw bytes they are, in hex.
static void check_header_byte(dump_check& c, int at, const dump_field& f)
{
    if (in_field(f, c.d[at]))
        return;
    dump_error(c.file, c.where(at), f.name, "0x%02X is not between 0x%02X and 0x%02X.", c.d[at], f.lo, f.hi);
    c.sound = false;
}

static void report_value(dump_check& c, int at, const char* label, const dump_field& f)
{
    dump_error(c.file, c.where(at), label, "%d is not between %d and %d.", c.d[at], f.lo, f.hi);
    c.sound = false;
}

static void check_value(dump_check& c, int at, const char* label, const dump_field& f)
{
    if (!in_field(f, c.d[at]))
        report_value(c, at, label, f);
}

static void check_memory(dump_check& c)
{
    uchar m = c.d[at_memory];
    if (m == mem_internal || m == mem_card)
        return;
    dump_error(c.file, c.where(at_memory), "memory", "0x%02X is neither 0x%02X (internal) nor 0x%02X (card).", m,
               mem_internal, mem_card);
    c.sound = false;
}

// The characters a kit-file string can carry and a dump name may hold.
static bool name_char(int b) { return b >= 0x20 && b <= 0x7E && b != '"'; }

static void check_name(dump_check& c)
{
    bool ended = false;
    for (int n = at_name; n < at_name + name_bytes; n++) {
        uchar b = c.d[n];
        if (b == 0x00) {
            ended = true;
        } else if (ended) {
            dump_error(c.file, c.where(n), "name", "0x%02X after the name's end, where only 0x00 may stand.", b);
            c.sound = false;
        } else if (!name_char(b)) {
            dump_error(c.file, c.where(n), "name", "0x%02X is not printable ASCII other than '\"'.", b);
            c.sound = false;
        }
    }
    if (c.d[at_name] == 0x00)
        dump_warn(c.file, c.where(at_name), "name", "the name is empty; zeb needs one to convert the kit.");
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
        const dump_field& f = block_fields[n % block_len];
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
        for (int f = 0; f < block_len; f++) {
            if (in_field(block_fields[f], block[f]))
                continue;
            char label[40];
            std::snprintf(label, sizeof label, "key %d, %s", k + min_key, block_fields[f].name);
            report_value(c, block_at(k) + f, label, block_fields[f]);
        }
    }
}

static void check_checksum(dump_check& c)
{
    uchar sum = dump_checksum(c.d);
    if (c.d[at_checksum] == sum)
        return;
    dump_error(c.file, c.where(at_checksum), nullptr, "checksum is 0x%02X; the data give 0x%02X.", c.d[at_checksum], sum);
    c.sound = false;
}

// Only a whole dump of the right length has fields where the layout puts them.
static bool check_length(const char* file, const sysex_msg& msg)
{
    if (!msg.complete) {
        dump_error(file, msg.offset, nullptr, "kit dump cut short after %zu bytes, before its F7.", msg_length(msg));
        return false;
    }
    if (msg_length(msg) != size_t(dump_size)) {
        dump_error(file, msg.offset, nullptr, "kit dump is %zu bytes long, not %d.", msg_length(msg), dump_size);
        return false;
    }
    return true;
}

bool check_dump(const char* file, const sysex_msg& msg)
{
    if (!check_length(file, msg))
        return false;
    dump_check c = {file, &msg, msg.bytes.data(), true};
    check_header_byte(c, at_channel, channel_field);
    check_memory(c);
    check_header_byte(c, at_patch, patch_field);
    check_name(c);
    check_value(c, at_volume, volume_field.name, volume_field);
    check_value(c, at_outpatch, outpatch_field.name, outpatch_field);
    check_keys(c);
    check_checksum(c);
    return c.sound;
}

found_dump read_checked_dump(const char* file, const sysex_msg& msg)
{
    found_dump found = {msg.offset, check_dump(file, msg), {}};
    if (found.sound)
        read_dump(msg.bytes.data(), found.kit);
    return found;
}

// The kit-file writer.

const char* memory_word(const kit_dump& k) { return k.card ? "card" : "internal"; }

// Every number from 0 has a spelling with a sharp, from C-2 on.
std::string note_name(int n)
{
    static const char* const semitone_name[octave_notes] = {"C",  "C#", "D",  "D#", "E",  "F",
                                                            "F#", "G",  "G#", "A",  "A#", "B"};
    const char* name = semitone_name[note_semitone(n)];
    char text[16];  // a name of two letters and an int's digits
    size_t len = std::strlen(name);
    std::memcpy(text, name, len);
    return std::string(text, std::to_chars(text + len, text + sizeof text, note_octave(n)).ptr);  // one string made
}

std::string bank_form(int single)
{
    return std::string(1, char('A' + index_of(single) / bank_size)) + std::to_string(index_of(single) % bank_size + 1);
}

bool kit_string_ok(const char* text)
{
    size_t n = 0;
    for (; text[n]; n++)
        if (!name_char(static_cast<unsigned char>(text[n])))
            return false;
    return n < size_t(string_len);
}

// A name zeb finds as single number: not empty, a kit-file string, and the first of its spelling.
static bool usable_single_name(const string_dict& names, const char* name, int number)
{
    return name[0] && kit_string_ok(name) && names.find_string(name) == number;
}

// Single 1..64, by name where the singles file allows, else in bank form A1..D16.
static std::string single_cell(int single, const kit_singles* singles)
{
    if (singles && singles->names) {
        const string_dict& names = *singles->names;
        for (int n = 0; n < names.head; n++)
            if (names.tags[n] == single && usable_single_name(names, names.keys[n], single))
                return "\"" + std::string(names.keys[n]) + "\"";
    }
    return bank_form(single);
}

// One field record's cells, in the kit file's order: key single pitch tune level channel.
typedef std::array<std::string, channel_id - key_id + 1> record_cells;

static record_cells record_of(int k, const dump_key& key, const kit_singles* singles)
{
    return {
        note_name(k + min_key),
        single_cell(key.single, singles),
        note_name(key.pitch),
        std::to_string(key.tune),
        std::to_string(key.level),
        std::string(1, key.channel) + ";",
    };
}

// Each column as wide as its widest cell, two spaces between columns.
static std::string aligned_records(const std::vector<record_cells>& records)
{
    std::vector<size_t> width(std::tuple_size<record_cells>::value, 0);
    for (const record_cells& r : records)
        for (size_t n = 0; n < r.size(); n++)
            width[n] = std::max(width[n], r[n].size());
    std::string text;
    for (const record_cells& r : records) {
        for (size_t n = 0; n + 1 < r.size(); n++)
            text += r[n] + std::string(width[n] - r[n].size() + 2, ' ');
        text += r.back() + "\n";
    }
    return text;
}

// A header statement as a person writes it, without its line end.
static std::string statement(identif_t id, const std::string& value)
{
    return std::string(identifs[id].name) + " = " + value + ";";
}

static std::string header_text(const kit_dump& k, const kit_singles* singles)
{
    std::string name = k.name;
    std::string text = statement(name_id, "\"" + name + "\"");
    text += name.empty() ? "  // zeb needs a name here before it converts the kit\n" : "\n";
    text += statement(midichan_id, std::to_string(k.midi_channel)) + "\n";
    text += statement(patchnum_id, std::to_string(k.patch)) + "\n";
    if (k.card)
        text += statement(usecard_id, "1") + "\n";
    text += statement(volume_id, std::to_string(k.volume)) + "\n";
    char outfile[16];
    outpatch_file_name(outfile, sizeof outfile, k.output);
    text += statement(output_id, std::to_string(k.output)) + "  // zeb warns when " + outfile +
            " is missing; the channel letters below need nothing from it\n";
    if (singles)
        text += statement(singles_id, "\"" + std::string(singles->file) + "\"") + "\n";
    return text;
}

// The input's name as a comment may hold it: a line end in it would end the comment.
static std::string comment_safe(const char* text)
{
    std::string safe;
    for (const char* p = text; *p; p++)
        safe += (static_cast<unsigned char>(*p) < 0x20 || *p == 0x7F) ? '?' : *p;
    return safe;
}

std::string kit_text(const char* file, const found_dump& d, const kit_singles* singles)
{
    const kit_dump& k = d.kit;
    std::string text = "// Kit read back from " + comment_safe(file) + ", byte " + std::to_string(d.offset) + ": " +
                       memory_word(k) + " patch " + std::to_string(k.patch) + ".\n\n";
    text += header_text(k, singles) + "\nkeys:\n\n";
    text += "// Field records: key single pitch tune level channel.\n";
    std::vector<record_cells> records;
    for (int n = 0; n < dump_keys; n++)
        if (k.keys[n].used)
            records.push_back(record_of(n, k.keys[n], singles));
    if (records.size() == size_t(dump_keys))
        text += "// Every key is used, so zeb warns that the kit patch has no more room.\n";
    return text + aligned_records(records);
}

template <class N>
static std::string& append_number(std::string& text, N n)
{
    char digits[24];
    return text.append(digits, std::to_chars(digits, digits + sizeof digits, n).ptr);
}

// Appended piece by piece to a string the caller keeps: -t prints one for every dump
// of a bank.
void append_dump_summary(std::string& line, const char* file, const found_dump& d)
{
    const kit_dump& k = d.kit;
    int keys = used_keys(k);
    append_number(line.append(file).append(": byte "), d.offset).append(": ").append(memory_word(k));
    append_number(line.append(" patch "), k.patch).append(", MIDI channel ");
    append_number(line, k.midi_channel).append(", \"").append(k.name).append("\", ");
    append_number(line, keys).append(keys == 1 ? " key, checksum ok" : " keys, checksum ok");
}

std::string dump_summary(const char* file, const found_dump& d)
{
    std::string line;
    append_dump_summary(line, file, d);
    return line;
}
