// String and file-name helpers shared by the driver, the lexer and the side-file readers.
#ifndef ZEB_TEXT_UTILS_H
#define ZEB_TEXT_UTILS_H

const int namelen = 128;  // file-name buffers: 127 characters and a terminator

int char_white(char c);
int char_digit(char c);
int char_numeric(char c);
int char_nonword(char c);
char upper(char c);

int has_ext(const char* name);
void strip_ext(char* name);
void default_ext(char* name, const char* ext);
void strip_comment(char* line);
void strip_leadwhite(char* line);
void strip_trailwhite(char* line);
int strstart(const char* str, const char* find);
void str_prefix(char* dest, const char* prefix, const char* str, int len);
int str_index(int listlen, const char* const* strlist, const char* find, int err);
void bytefill(void* dest, int size, char fill);
const char* canonicalize_ext(const char* ext);
void* mymalloc(int size);

// "%d"-style conversion: optional leading white space, optional sign, one or more
// digits. Returns 1 and sets val (clamped to lo..hi) and *end past the digits, or 0.
int scan_int(const char* text, int lo, int hi, int& val, const char** end);

#endif
