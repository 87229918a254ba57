// String helpers shared by the driver, the lexer and the side-file readers: byte classes,
// comments and white space, decimal numbers, and the one allocation family.
#ifndef ZEB_TEXT_UTILS_H
#define ZEB_TEXT_UTILS_H

#include <cstddef>

typedef unsigned char uchar;

// Decimal numbers in kit and side files beyond these read as the bound, so that no
// arithmetic on them can overflow.
const int int16_min = -32768;
const int int16_max = 32767;

// The classes are fixed byte sets, independent of any locale, looked up in one table.
// They are inline because the line reader and the lexers test every byte of a kit file
// with them.
enum byte_class_bit : unsigned char {
    white_bit = 1,    // space, tab, line feed, vertical tab, form feed, carriage return
    digit_bit = 2,    // 0 to 9
    sign_bit = 4,     // + and -
    nonword_bit = 8,  // what ends a word: NUL, white space, ";" and braces
    line_end_bit = 16,  // what may end a line for the lexer: NUL and "/"
};
struct byte_classes {
    unsigned char of[256];
};
constexpr byte_classes make_byte_classes()
{
    byte_classes t{};
    for (int c = 0; c < 256; c++) {
        bool white = c == ' ' || (c >= '\t' && c <= '\r');
        t.of[c] = (white ? white_bit : 0) | (c >= '0' && c <= '9' ? digit_bit : 0) |
                  (c == '+' || c == '-' ? sign_bit : 0) |
                  (c == 0 || white || c == ';' || c == '{' || c == '}' ? nonword_bit : 0) |
                  (c == 0 || c == '/' ? line_end_bit : 0);
    }
    return t;
}
inline constexpr byte_classes byte_class = make_byte_classes();
inline bool char_is(char c, unsigned char bits) { return byte_class.of[uchar(c)] & bits; }

inline bool char_white(char c) { return char_is(c, white_bit); }

inline bool char_digit(char c) { return char_is(c, digit_bit); }

inline bool char_numeric(char c) { return char_is(c, digit_bit | sign_bit); }

inline bool char_nonword(char c) { return char_is(c, nonword_bit); }

inline char upper(char c) { return (c >= 'a' && c <= 'z') ? char(c - 'a' + 'A') : c; }

// Where the comment of a line of len bytes begins: its first "//" outside double
// quotes, or a NUL byte, which ends the line as for any C string; len if neither.
// comment_search looks from byte from on, outside any string.
size_t comment_search(const char* text, size_t from, size_t len);
// Inline for the line reader: a comment line, the most common line of all, is told
// at its first bytes.
inline size_t comment_start(const char* text, size_t len)
{
    size_t from = 0;
    while (from < len && char_white(text[from]))
        from++;
    if (from + 1 < len && text[from] == '/' && text[from + 1] == '/')
        return from;
    return comment_search(text, from, len);
}
void strip_comment(char* line);
void strip_leadwhite(char* line);
void strip_trailwhite(char* line);
bool strstart(const char* str, const char* find);
// Whether text begins with the UTF-8 byte order mark (EF BB BF) that some editors
// write at the start of a file; it is no part of the file's text.
const size_t mark_len = 3;
inline bool byte_order_mark(const char* text) { return strstart(text, "\xEF\xBB\xBF"); }
// Whether text begins with a UTF-16 byte order mark, in either byte order: such a
// file holds a NUL byte in every character of ASCII.
inline bool utf16_mark(const char* text) { return strstart(text, "\xFF\xFE") || strstart(text, "\xFE\xFF"); }
void str_prefix(char* dest, const char* prefix, const char* str, int len);
// The one allocation family: each ends the run with "out of memory." on failure,
// as does a failed new once at_start_out_of_memory_is_fatal() has run.
void* mymalloc(int size);
void* myrealloc(void* p, size_t size);
[[noreturn]] void out_of_memory();
void at_start_out_of_memory_is_fatal();

// "%d"-style conversion: optional leading white space, optional sign, one or more
// digits, all before end (or before the NUL byte where end is null). Returns true and
// sets val (clamped to lo..hi) and *stop past the digits, or false.
bool scan_int(const char* text, const char* end, int lo, int hi, int& val, const char** stop);

#endif
