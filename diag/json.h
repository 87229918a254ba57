// Text as a JSON string.
#ifndef ZEB_DIAG_JSON_H
#define ZEB_DIAG_JSON_H

#include <string>

// text between double quotes, valid JSON whatever its bytes: valid UTF-8 stays as it
// is, a control byte becomes \u00XX, and so does any byte that is not part of valid
// UTF-8, read as the Latin-1 character of its value. Nothing is lost.
std::string json_string(const char* text);

#endif
