// The kit-file lexer: literals, words, strings, numbers, notes, output channels and
// bank singles, each read from the reader's current line on.
#include <cstring>
#include <string>

#include "model/fields.h"
#include "model/notes.h"
#include "read/reader.h"
#include "text/utils.h"

static const int pitchclass[7] = {9, 11, 0, 2, 4, 5, 7};  // A to G

// The whole word is consumed, up to white space, ";", a brace, or the line's end; the
// span keeps its first word_max characters.
word_span kit_reader::lex_word()
{
    skipwhite();
    return word_here();
}

// The word at the cursor, white space already skipped.
word_span kit_reader::word_here()
{
    const char* start = curr;
    word_from = place();
    while (!char_is(*curr, nonword_bit | line_end_bit) || (*curr == '/' && !at_line_end(curr)))
        curr++;
    word_to = place();
    size_t n = size_t(curr - start);
    word = {start, n > size_t(word_max) ? size_t(word_max) : n};
    return word;
}

// The word is about to be left behind by a read of the next line, which may reuse its
// bytes; its messages still need it.
void kit_reader::keep_word()
{
    std::memcpy(wordbuf, word.text, word.len);
    word.text = wordbuf;
}

// A string read goes into dest (string_len bytes). Its messages are about the string
// from its opening quote: to the line's end when it has no closing one.
lex_string_result kit_reader::lex_string(char* dest)
{
    skipwhite();
    if (*curr != '"')
        return no_string;
    text_place quote = place();
    curr++;
    const char* start = curr;
    while (*curr != '"' && !at_line_end(curr))
        curr++;
    if (*curr != '"') {
        report_at(error_sev, kit_span(lineno, quote, place()), "missing closing quote.");
        skipline();
        return string_unended;
    }
    size_t n = size_t(curr - start);
    curr++;
    string_cut = n > size_t(string_len - 1);
    if (string_cut) {
        report_at(error_sev, kit_span(lineno, quote, place()), "string too long.");
        n = string_len - 1;
    }
    std::memcpy(dest, start, n);
    dest[n] = '\0';
    return string_read;
}

// The digits and signs glued to a number belong to it: "5-3" reads as 5, all consumed.
int kit_reader::lex_int()
{
    skipwhite();
    int value;
    if (!scan_int(curr, nullptr, int16_min, int16_max, value, nullptr))
        return int_err;
    while (char_numeric(*curr))
        curr++;
    return value;
}

// A number inside the word from text on, or else the integer token after it; int_err
// if neither. unused is set to what the lexer leaves of the word: what follows a
// number that begins at text, or all of text when none does.
// value_end is where the word's value ends: the word's end, or the integer token's.
int kit_reader::number_after(const char* text, const char*& unused)
{
    int value;
    value_end = word_to;
    const char* end = word.text + word.len;
    if (scan_int(text, end, int16_min, int16_max, value, &unused))
        return value;
    size_t offset = size_t(text - word.text);
    keep_word();
    unused = word.text + offset;
    value = lex_int();
    if (value != int_err)
        value_end = place();
    return value;
}

// Tells about the characters a lexer left unused of the word last read, on the word's
// line, at most flood_limit times in a kit; the value read stays as it is.
void kit_reader::report_unused(const char* unused)
{
    const char* end = word.text + word.len;
    cap_turn turn = unused < end ? unused_words.next() : cap_silent;
    if (turn == cap_tell)
        report_at(warning_sev, kit_span(word_from.line, word_from, word_to), "ignored \"%s\" in \"%s\".",
                  std::string(unused, end).c_str(), std::string(word.text, end).c_str());
    else if (turn == cap_further)
        report_at(warning_sev, kit_span(word_from.line, word_from, word_to),
                  "further characters that values leave of their words are ignored without a warning.");
}

// A word's value tested against lo..hi: out of range it is reported, with the word and
// any number read after it, and in range any characters left of the word are; either
// way the value is handed back.
int kit_reader::word_value(int value, int lo, int hi, const char* unused)
{
    if (value >= lo && value <= hi) {
        report_unused(unused);
        return value;
    }
    return int_range(value, lo, hi, kit_span(lineno, word_from, value_end));
}

// A note: letter, optional "#" or "b", optional octave. An explicit octave becomes
// default_oct before the letter is tested, so it sticks even when the note fails.
int kit_reader::lex_note(int& default_oct)
{
    skipwhite();
    word_span w = word_here();
    char letter = w.len ? upper(w.text[0]) : '\0';
    int accidental = 0;
    const char* rest = w.text;
    if (w.len) {
        rest = w.text + 1;
        if (w.len > 1 && (w.text[1] == '#' || w.text[1] == 'b')) {
            accidental = w.text[1] == '#' ? 1 : -1;
            rest = w.text + 2;
        }
    }
    const char* unused;
    int octave = number_after(rest, unused);
    if (octave == int_err)
        octave = default_oct;
    else
        default_oct = octave;
    if (letter < 'A' || letter > 'G') {
        report_at(error_sev, kit_span(lineno, word_from, value_end), "\"%c\" is not a valid key.", letter);
        skipline();
        return int_err;
    }
    int note = note_number(pitchclass[letter - 'A'] + accidental, octave);
    return word_value(note, 0, 127, unused);
}

// One capital A to H; nothing after the letter is looked at.
outchan kit_reader::lex_outchan()
{
    skipwhite();
    char c = *curr;
    if (c < 'A' || c > 'H') {
        text_place at = place();
        report_at(error_sev, kit_span(lineno, at, {lineno, at.column + (c != '\0')}),
                  "\"%c\" is not a valid output channel.", c);
        return no_outchan;
    }
    curr++;
    return letter_chan(c - 'A');
}

// "I" and a number, reported when it is no 1 to 6 but still read as chan_of_indi reads
// it (I7 as I7, I0 as a letter out of range); an "I" without a number gives I9999.
outchan kit_reader::lex_indi_out()
{
    skipwhite();
    if (upper(*curr) != 'I')
        return no_outchan;
    const char* unused;
    int iout = number_after(word_here().text + 1, unused);
    if (iout == int_err || iout < 1 || iout > indi_outs)
        report_at(error_sev, kit_span(lineno, word_from, value_end), "bogus individual output.");
    else
        report_unused(unused);
    return chan_of_indi(iout);
}

// Bank letter A to D and a number 1 to 16, as 1 to 64. The word is consumed
// even when it is no bank word.
int kit_reader::lex_single()
{
    skipwhite();
    word_span w = word_here();
    char bank = w.len ? upper(w.text[0]) : '\0';
    if (bank < 'A' || bank > 'D')
        return int_err;
    const char* unused;
    int pos = number_after(w.text + 1, unused);
    return (bank - 'A') * bank_size + word_value(pos, 1, bank_size, unused);
}
