/*
 * Checks JSON text by recursive descent, building nothing. One cursor, at, moves forward through
 * the text; value picks a branch by the first byte, and objects and arrays come back to value
 * through list. A syntax error is passed up as false through every caller and ends the check, so
 * the cursor may stay wherever the error left it.
 */
#include "fuzz/json_check.h"

#include <cctype>
#include <cstring>

namespace {

struct json_reader {
    const std::string& s;
    size_t at;
    int depth;

    bool more() const { return at < s.size(); }
    unsigned char peek() const { return more() ? static_cast<unsigned char>(s[at]) : 0; }
    void skip_white()
    {
        while (more() && std::strchr(" \t\n\r", s[at]))
            at++;
    }
    bool take(char c)
    {
        skip_white();
        if (peek() != static_cast<unsigned char>(c))
            return false;
        at++;
        return true;
    }
    bool word(const char* w)
    {
        size_t n = std::strlen(w);
        if (s.compare(at, n, w) != 0)
            return false;
        at += n;
        return true;
    }
    bool digits()
    {
        size_t from = at;
        while (peek() >= '0' && peek() <= '9')
            at++;
        return at > from;
    }
    bool number()
    {
        if (peek() == '-')
            at++;
        // A leading 0 stands alone: "01" ends after the 0, and the 1 left over fails in the
        // caller.
        if (peek() == '0')
            at++;
        else if (!digits())
            return false;
        if (peek() == '.' && (at++, !digits()))
            return false;
        if (peek() == 'e' || peek() == 'E') {
            at++;
            if (peek() == '+' || peek() == '-')
                at++;
            return digits();
        }
        return true;
    }
    // A UTF-8 sequence of 2 to 4 bytes, as strictly as a JSON reader takes it.
    bool utf8()
    {
        unsigned char c = peek();
        int len = c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : 2;
        // The second byte has a narrower range after four lead bytes: E0 and F0 shut out overlong
        // forms, ED surrogates, F4 values above U+10FFFF. So E0 80 80 fails, 80 being below A0.
        unsigned lo = c == 0xE0 ? 0xA0 : c == 0xF0 ? 0x90 : 0x80;
        unsigned hi = c == 0xED ? 0x9F : c == 0xF4 ? 0x8F : 0xBF;
        if (c < 0xC2 || c > 0xF4 || at + size_t(len) > s.size())
            return false;
        for (int n = 1; n < len; n++) {
            unsigned char b = static_cast<unsigned char>(s[at + size_t(n)]);
            if (b < (n == 1 ? lo : 0x80) || b > (n == 1 ? hi : 0xBF))
                return false;
        }
        at += size_t(len);
        return true;
    }
    bool string()
    {
        if (!take('"'))
            return false;
        while (more()) {
            unsigned char c = peek();
            if (c == '"') {
                at++;
                return true;
            }
            if (c < 0x20)
                return false;
            if (c >= 0x80) {
                if (!utf8())
                    return false;
                continue;
            }
            at++;
            if (c != '\\')
                continue;
            c = peek();
            at++;
            // At the end of the text c is 0, which strchr would find as the set's own terminator;
            // hence the separate test for it below.
            if (c == 'u') {
                for (int n = 0; n < 4; n++, at++)
                    if (!std::isxdigit(peek()))
                        return false;
            } else if (!c || !std::strchr("\"\\/bfnrt", c)) {
                return false;
            }
        }
        return false;
    }
    template <class F> bool list(char close, F item)
    {
        // The caller has consumed the opening bracket. Only here may the list close without an
        // item, so "[]" passes and "[1,]" fails.
        if (take(close))
            return true;
        do
            if (!item())
                return false;
        while (take(','));
        return take(close);
    }
    bool value()
    {
        // Bounds the recursion: 64 nested arrays pass, but a number inside the innermost is the
        // 65th value and fails.
        if (++depth > 64)
            return false;
        skip_white();
        bool ok;
        unsigned char c = peek();
        if (c == '{') {
            at++;
            ok = list('}', [this] { return string() && take(':') && value(); });
        } else if (c == '[') {
            at++;
            ok = list(']', [this] { return value(); });
        } else if (c == '"') {
            ok = string();
        } else {
            // word leaves the cursor alone on a mismatch, so each try starts at the same byte.
            ok = word("true") || word("false") || word("null") || number();
        }
        depth--;
        return ok;
    }
};

}  // namespace

bool valid_json(const std::string& text)
{
    json_reader r = {text, 0, 0};
    if (!r.value())
        return false;
    r.skip_white();
    return !r.more();
}
