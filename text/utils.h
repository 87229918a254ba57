// String and file-name helpers shared by the driver, the lexer and the side-file readers.
#ifndef ZEB_TEXT_UTILS_H
#define ZEB_TEXT_UTILS_H

#include <cstddef>

#include <cstdio>

const int file_name_len = 128;  // file-name buffers: 127 characters and a terminator

// Decimal numbers in kit and side files beyond these read as the bound, so that no
// arithmetic on them can overflow.
const int int16_min = -32768;
const int int16_max = 32767;

// The classes are fixed byte sets, independent of any locale. They are inline
// because the line reader and the lexers test every byte of a kit file with them.
inline int char_white(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

inline int char_digit(char c) { return c >= '0' && c <= '9'; }

inline int char_numeric(char c) { return char_digit(c) || c == '+' || c == '-'; }

inline int char_nonword(char c)
{
    return c == '\0' || char_white(c) || c == ';' || c == '{' || c == '}';
}

inline char upper(char c) { return (c >= 'a' && c <= 'z') ? char(c - 'a' + 'A') : c; }

int has_ext(const char* name);
void strip_ext(char* name);
// Appends "." and ext when name has no extension. name is a file_name_len buffer;
// returns 0, leaving it alone, when the result would not fit.
int default_ext(char* name, const char* ext);
// dest (file_name_len bytes) = arg with ext as its default extension, or with ext in place
// of its own extension. Return 0 when the name would not fit.
// arg into dest as it is; 0 when it is too long for a file name.
int copy_name(char* dest, const char* arg);
int name_keeping_ext(char* dest, const char* arg, const char* ext);
int name_replacing_ext(char* dest, const char* arg, const char* ext);
// The name after its last "/" or "\", the folder separators of the extension rule.
const char* without_folder(const char* name);
// Whether an argument names a directory by its trailing "/".
int names_directory(const char* arg);
// dest (file_name_len bytes) = dir followed by name; returns 0 when it would not fit.
int join_path(char* dest, const char* dir, const char* name);
// Opens a file for reading in text mode; a directory counts as a file that cannot be opened.
FILE* open_text_file(const char* name);
FILE* open_binary_file(const char* name);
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
int strstart(const char* str, const char* find);
// Whether text begins with the UTF-8 byte order mark (EF BB BF) that some editors
// write at the start of a file; it is no part of the file's text.
const size_t mark_len = 3;
inline bool byte_order_mark(const char* text) { return strstart(text, "\xEF\xBB\xBF"); }
// Whether text begins with a UTF-16 byte order mark, in either byte order: such a
// file holds a NUL byte in every character of ASCII.
inline bool utf16_mark(const char* text) { return strstart(text, "\xFF\xFE") || strstart(text, "\xFE\xFF"); }
// Whether a relative file name leads out of its directory: it begins with "/" or
// has a ".." component.
bool outside_dir(const char* name);
// Whether a name read from the directory dir, glued to it as the side files are,
// could lead out of it: outside_dir, or dir and name joined have a ".." component
// that dir alone has not ("." and "./x" give "../x").
bool leaves_dir(const char* dir, const char* name);
void str_prefix(char* dest, const char* prefix, const char* str, int len);
void bytefill(void* dest, int size, char fill);
const char* canonicalize_ext(const char* ext);
// The one allocation family: each ends the run with "out of memory." on failure,
// as does a failed new once at_start_out_of_memory_is_fatal() has run.
void* mymalloc(int size);
void* myrealloc(void* p, size_t size);
[[noreturn]] void out_of_memory();
void at_start_out_of_memory_is_fatal();

// "%d"-style conversion: optional leading white space, optional sign, one or more
// digits. Returns 1 and sets val (clamped to lo..hi) and *end past the digits, or 0.
int scan_int(const char* text, int lo, int hi, int& val, const char** end);

#endif
