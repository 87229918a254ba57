/*
 * Turns NUL-terminated text of uncertain encoding into JSON, and tests it for UTF-8. Both
 * json_string and valid_utf8 walk the text by the lengths utf8_sequence returns, taking bytes
 * below 0x80 as one byte themselves, while json_bytes decodes nothing.
 */
#include "diag/json.h"

#include <cstdio>
#include <string>

int utf8_sequence(const unsigned char* s)
{
    auto cont = [](unsigned char c) { return c >= 0x80 && c <= 0xBF; };
    unsigned char c = s[0];
    if (c >= 0xC2 && c <= 0xDF)
        return cont(s[1]) ? 2 : 0;
    if (c >= 0xE0 && c <= 0xEF) {
        // After ED the second byte stops at 9F, since ED A0 80 would be the surrogate U+D800.
        unsigned char lo = c == 0xE0 ? 0xA0 : 0x80, hi = c == 0xED ? 0x9F : 0xBF;
        // The checks stop at the first failure, so s[2] is read only when s[1] is not the NUL.
        return s[1] >= lo && s[1] <= hi && cont(s[2]) ? 3 : 0;
    }
    if (c >= 0xF0 && c <= 0xF4) {
        unsigned char lo = c == 0xF0 ? 0x90 : 0x80, hi = c == 0xF4 ? 0x8F : 0xBF;
        return s[1] >= lo && s[1] <= hi && cont(s[2]) && cont(s[3]) ? 4 : 0;
    }
    return 0;
}

// A terminating NUL is no continuation byte, so no sequence runs past the end.
std::string json_string(const char* text)
{
    std::string out = "\"";
    const unsigned char* s = reinterpret_cast<const unsigned char*>(text);
    while (*s) {
        unsigned char c = *s;
        int len = c >= 0x80 ? utf8_sequence(s) : 1;
        if (c == '"' || c == '\\') {
            out += '\\';
            out += char(c);
        } else if (c >= 0x20 && c < 0x7F) {
            out += char(c);
        } else if (len > 1) {
            out.append(reinterpret_cast<const char*>(s), size_t(len));
            s += len;
            continue;
        } else {
            char esc[8];
            std::snprintf(esc, sizeof esc, "\\u%04X", c);
            out += esc;
        }
        s++;
    }
    return out + "\"";
}

bool valid_utf8(const char* text)
{
    for (const unsigned char* s = reinterpret_cast<const unsigned char*>(text); *s;) {
        int len = *s >= 0x80 ? utf8_sequence(s) : 1;
        if (len == 0)
            return false;
        s += len;
    }
    return true;
}

std::string json_bytes(const char* text)
{
    std::string out = "[";
    // The first number takes no comma; empty text gives [].
    for (const unsigned char* s = reinterpret_cast<const unsigned char*>(text); *s; s++)
        out += (s == reinterpret_cast<const unsigned char*>(text) ? "" : ", ") + std::to_string(*s);
    return out + "]";
}
