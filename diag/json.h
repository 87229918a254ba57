// Text as a JSON string.
#ifndef ZEB_DIAG_JSON_H
#define ZEB_DIAG_JSON_H

#include <string>

// text between double quotes, valid JSON whatever its bytes: valid UTF-8 stays as it
// is, a control byte becomes \u00XX, and so does any byte that is not part of valid
// UTF-8, read as the Latin-1 character of its value. Nothing is lost.
std::string json_string(const char* text);

// The length of the valid UTF-8 sequence of two bytes or more at s, or 0: no overlong
// forms, no surrogates, nothing above U+10FFFF. s ends with a NUL, which is no
// continuation byte, so no sequence runs past it.
int utf8_sequence(const unsigned char* s);

// Whether text is valid UTF-8 throughout: where it is not, json_string's reading of
// its other bytes as Latin-1 is no longer its bytes, and they need telling apart.
bool valid_utf8(const char* text);

// text's bytes as a JSON array of numbers: [99, 97, 102, 233].
std::string json_bytes(const char* text);

#endif
