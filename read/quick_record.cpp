// Each token is read as the statement parser's lexer reads it, from the same bytes to
// the same bytes; where the two could part (a "/", the line's end, a number glued to
// more signs, a value that would be told of) this reader gives up and the record is read
// the full way from its start.
#include "read/quick_record.h"

#include <cstring>
#include <string>

#include "model/notes.h"
#include "model/outchan.h"
#include "text/utils.h"

namespace {

// The record being read: it is written as it is read, and put back as it was where the
// reader gives up.
struct attempt {
    const side_names& sides;
    record_values& rec;
    note_octaves octaves;
    text_place start;  // of the byte at start_at, where the reader began
    const char* start_at;

    text_place place_of(const char* p) const { return {start.line, start.column + int(p - start_at)}; }
};

// What the record being read started from, but its places and the fields it gave,
// which start cleared for each record.
struct kept_values {
    int key;
    key_settings settings;
    bool has_single;
    int set_on[num_key_fields];
};

const int pitchclass[7] = {9, 11, 0, 2, 4, 5, 7};  // A to G
const int max_digits = 4;  // more, and the full reader's clamping could matter

}  // namespace

// Each reader below takes the byte its token starts at and returns the byte after it,
// or null where it gives up.

// Past white space to the next token, which must stand on this line and start no
// comment: a NUL byte or a "/" is left to the full reader.
static inline const char* to_token(const char* p)
{
    while (char_white(*p))
        p++;
    return char_is(*p, line_end_bit) ? nullptr : p;
}

// Where the word at p ends for the lexer, but for a "/" in it, which ends it here.
static inline const char* word_end(const char* p)
{
    while (!char_is(*p, nonword_bit | line_end_bit))
        p++;
    return p;
}

// Whether the lexer's number reader succeeds at p: a digit, or a sign and a digit.
static inline bool starts_number(const char* p)
{
    return char_digit(*p) || (char_is(*p, sign_bit) && char_digit(p[1]));
}

// An optional sign and 1 to max_digits digits.
static inline const char* read_digits(const char* p, int& value)
{
    bool negative = *p == '-';
    if (char_is(*p, sign_bit))
        p++;
    const char* digits = p;
    int n = 0;
    while (char_digit(*p) && p - digits <= max_digits)
        n = n * 10 + (*p++ - '0');
    if (p == digits || p - digits > max_digits)
        return nullptr;
    value = negative ? -n : n;
    return p;
}

// A number token. The lexer takes any digits and signs glued to it as its own, so a
// number followed by one is left to it.
static inline const char* number_token(const char* p, int& value)
{
    p = read_digits(p, value);
    return p && !char_numeric(*p) ? p : nullptr;
}

// The number that fills the rest of a word, from text to end: an octave, a bank
// position, an individual output. A word with no number reads on to the next token, and
// one with more after the number is told of: both are left to the full reader.
static inline bool word_number(const char* text, const char* end, int& value)
{
    return read_digits(text, value) == end;
}

// A note word, its octave its own or the last one written; the note's number.
static const char* note_token(const char* p, int& octave, int& note)
{
    const char* end = word_end(p);
    char letter = upper(*p);
    if (letter < 'A' || letter > 'G')
        return nullptr;
    const char* rest = p + 1;
    int accidental = 0;
    if (rest < end && (*rest == '#' || *rest == 'b')) {
        accidental = *rest == '#' ? 1 : -1;
        rest++;
    }
    if (rest == end) {
        // The lexer looks past the white space after the word for an octave, and stands
        // there when it finds none.
        end = to_token(end);
        if (!end || char_numeric(*end))
            return nullptr;
    } else if (!word_number(rest, end, octave)) {
        return nullptr;
    }
    note = note_number(pitchclass[letter - 'A'] + accidental, octave);
    return note >= 0 && note <= 127 ? end : nullptr;
}

// A bank word, A1 to D16 in either case, as the single 1..64.
static const char* bank_token(const char* p, int& single)
{
    const char* end = word_end(p);
    char bank = upper(*p);
    int pos;
    if (bank < 'A' || bank > 'D' || !word_number(p + 1, end, pos) || pos < 1 || pos > bank_size)
        return nullptr;
    single = (bank - 'A') * bank_size + pos;
    return end;
}

// A single's name in double quotes, known to the singles file; a "/" in it is left to
// the full reader, which must tell whether an earlier quote on the line makes it a comment.
static const char* name_token(const char* p, const side_names& sides, int& single)
{
    const char* start = p + 1;
    const char* q = start;
    while (*q != '"' && !char_is(*q, line_end_bit))
        q++;
    if (*q != '"' || q - start > string_len - 1)
        return nullptr;
    single = sides.find_single(start, size_t(q - start));
    return single >= 0 ? q + 1 : nullptr;
}

// A channel's index, a letter beyond H being out of bounds and a destination one that
// the output patch gives.
static bool channel_index(const side_names& sides, outchan chan, int& index)
{
    index = chan.kind == chan_letter ? chan.number : sides.find_channel(chan);
    return chan.kind == chan_letter ? within(channel_id, index) : index >= 0;
}

// A channel: a number, an individual output I1 to I6, or a capital letter A to H, of
// which nothing after the letter is looked at.
static const char* channel_token(const char* p, const side_names& sides, int& index)
{
    int n;
    if (starts_number(p)) {
        p = number_token(p, n);
        return p && channel_index(sides, chan_of_number(n), index) ? p : nullptr;
    }
    if (upper(*p) == 'I') {
        const char* end = word_end(p);
        if (!word_number(p + 1, end, n) || n < 1 || n > indi_outs)
            return nullptr;
        return channel_index(sides, chan_of_indi(n), index) ? end : nullptr;
    }
    if (*p < 'A' || *p > 'H')
        return nullptr;
    return channel_index(sides, letter_chan(*p - 'A'), index) ? p + 1 : nullptr;
}

// The value of lhs at p, tried in the lexers' order for its kinds, and within its bounds.
static const char* value_token(const char* p, attempt& a, identif_t lhs, int& value)
{
    switch (lhs) {
    case key_id:
    case pitch_id:
        p = starts_number(p) ? number_token(p, value)
                             : note_token(p, lhs == key_id ? a.octaves.key : a.octaves.pitch, value);
        break;
    case single_id:
        if (*p == '"')
            return name_token(p, a.sides, value);
        p = starts_number(p) ? number_token(p, value) : bank_token(p, value);
        break;
    case channel_id:
        return channel_token(p, a.sides, value);
    default:
        p = number_token(p, value);
        break;
    }
    return p && within(lhs, value) ? p : nullptr;
}

// A key field's name, compared exactly; err_id for any other word. The key fields'
// names each start with a byte of their own.
static identif_t field_name(const char* p, const char* end)
{
    struct by_first_byte {
        identif_t id[256];
        size_t length[num_key_fields];
    };
    static constexpr by_first_byte names = [] {
        by_first_byte t{};
        for (identif_t& id : t.id)
            id = err_id;
        for (int id = key_id; id < err_id; id++) {
            t.id[uchar(fields[id].name[0])] = identif_t(id);
            t.length[id - key_id] = std::char_traits<char>::length(fields[id].name);
        }
        return t;
    }();
    identif_t id = names.id[uchar(*p)];
    size_t n = size_t(end - p);
    if (id == err_id || names.length[id - key_id] != n)
        return err_id;
    for (size_t i = 1; i < n; i++)
        if (fields[id].name[i] != p[i])
            return err_id;
    return id;
}

// Where the record writes lhs: a value or a "." that keeps the current one.
static void place_field(attempt& a, identif_t lhs, const char* from, const char* to)
{
    a.rec.field_from[lhs - key_id] = a.place_of(from);
    a.rec.field_to[lhs - key_id] = a.place_of(to);
}

// What bod_exec does with a value read without error.
static void give(attempt& a, identif_t lhs, int value, const char* from, const char* to)
{
    record_values& rec = a.rec;
    place_field(a, lhs, from, to);
    rec.gave[lhs - key_id] = true;
    rec.set_on[lhs - key_id] = rec.start.line;
    if (lhs == key_id) {
        rec.key = value - min_key;
    } else {
        rec.settings[lhs] = value;
        rec.has_single |= lhs == single_id;
    }
}

// Statements "name = value;" up to the closing brace.
static const char* braced_statements(const char* p, attempt& a)
{
    for (;;) {
        if (!(p = to_token(p)))
            return nullptr;
        if (*p == '}')
            return p + 1;
        const char* end = word_end(p);
        identif_t lhs = field_name(p, end);
        if (lhs == err_id || !(p = to_token(end)) || *p != '=' || !(p = to_token(p + 1)))
            return nullptr;
        int value;
        const char* from = p;
        if (!(p = value_token(p, a, lhs, value)))
            return nullptr;
        give(a, lhs, value, from, p);
        if (!(p = to_token(p)) || *p != ';')
            return nullptr;
        p++;
    }
}

// Six fields in order, each a value or a "." (which is only its dot), and a ";".
static const char* six_fields(const char* p, attempt& a)
{
    for (int id = key_id; id < err_id; id++) {
        if (!(p = to_token(p)))
            return nullptr;
        const char* from = p;
        int value;
        if (*p == '.') {
            place_field(a, identif_t(id), from, ++p);
        } else {
            if (!(p = value_token(p, a, identif_t(id), value)))
                return nullptr;
            give(a, identif_t(id), value, from, p);
        }
    }
    if (!(p = to_token(p)) || *p != ';')
        return nullptr;
    return p + 1;
}

// Copied field by field: the record's places were cleared just before, and a copy of
// the whole record would wait for those writes.
bool quick_record(kit_reader& in, note_octaves& octaves, record_values& rec, const side_names& sides)
{
    kept_values kept{rec.key, rec.settings, rec.has_single, {}};
    for (int f = 0; f < num_key_fields; f++)
        kept.set_on[f] = rec.set_on[f];
    attempt a{sides, rec, octaves, in.place(), in.cursor()};
    const char* p = rec.braced ? braced_statements(a.start_at, a) : six_fields(a.start_at, a);
    if (!p) {
        rec.key = kept.key;
        rec.settings = kept.settings;
        rec.has_single = kept.has_single;
        for (int f = 0; f < num_key_fields; f++) {
            rec.set_on[f] = kept.set_on[f];
            rec.field_from[f] = rec.field_to[f] = {0, 0};
            rec.gave[f] = false;
        }
        return false;
    }
    octaves = a.octaves;
    in.move_over_record(p);
    return true;
}
