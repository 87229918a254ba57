// A strict check of JSON text, for the fuzz targets: what a JSON reader accepts.
#ifndef ZEB_FUZZ_JSON_CHECK_H
#define ZEB_FUZZ_JSON_CHECK_H

#include <string>

// True when text is one JSON value with nothing after it but white space, every
// string of it valid UTF-8 without a raw control byte.
bool valid_json(const std::string& text);

#endif
