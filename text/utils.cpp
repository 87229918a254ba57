#include "text/utils.h"

#include <cstdlib>
#include <cstring>
#include <new>

#include "diag/errors.h"
#include "diag/msglog.h"

// Where c first stands among the bytes at text from n to len, or len.
static size_t find_byte(const char* text, size_t n, size_t len, char c)
{
    const void* p = n < len ? std::memchr(text + n, c, len - n) : nullptr;
    return p ? size_t(static_cast<const char*>(p) - text) : len;
}

// Every double quote toggles the string state; there is no escape character.
// memchr finds the slashes, and then the quotes and NUL bytes before each.
size_t comment_search(const char* text, size_t from, size_t len)
{
    for (;;) {
        size_t slash = find_byte(text, from, len, '/');
        size_t nul = find_byte(text, from, slash, '\0');
        size_t quote = find_byte(text, from, nul, '"');
        if (quote < nul) {  // a string: its slashes start no comment, a NUL byte in it ends the line
            size_t close = find_byte(text, quote + 1, len, '"');
            size_t nul_inside = find_byte(text, quote + 1, close, '\0');
            if (nul_inside < close || close == len)
                return nul_inside;
            from = close + 1;
        } else if (nul < slash || slash == len || (slash + 1 < len && text[slash + 1] == '/')) {
            return nul < slash ? nul : slash;
        } else {
            from = slash + 1;
        }
    }
}

void strip_comment(char* line) { line[comment_start(line, std::strlen(line))] = '\0'; }

void strip_leadwhite(char* line)
{
    char* p = line;
    while (char_white(*p))
        p++;
    if (p != line)
        std::memmove(line, p, std::strlen(p) + 1);
}

void strip_trailwhite(char* line)
{
    size_t n = std::strlen(line);
    while (n > 0 && char_white(line[n - 1]))
        line[--n] = '\0';
}

bool strstart(const char* str, const char* find)
{
    return std::strncmp(str, find, std::strlen(find)) == 0;
}

// dest = prefix + str, cut so that dest holds at most len - 1 characters.
void str_prefix(char* dest, const char* prefix, const char* str, int len)
{
    if (len <= 0)
        return;
    size_t room = size_t(len) - 1;
    size_t n = 0;
    for (const char* p = prefix ? prefix : ""; *p && n < room; p++)
        dest[n++] = *p;
    for (const char* p = str; *p && n < room; p++)
        dest[n++] = *p;
    dest[n] = '\0';
}

void out_of_memory()
{
    msg_about about_no_one(nowhere);  // the run's memory, not what it was reading
    fatal("out of memory.");
}

void* mymalloc(int size)
{
    void* p = std::malloc(size > 0 ? size_t(size) : 1);
    if (!p)
        out_of_memory();
    return p;
}

void* myrealloc(void* p, size_t size)
{
    void* grown = std::realloc(p, size > 0 ? size : 1);
    if (!grown)
        out_of_memory();
    return grown;
}

void at_start_out_of_memory_is_fatal() { std::set_new_handler(out_of_memory); }

bool scan_int(const char* text, const char* end, int lo, int hi, int& val, const char** stop)
{
    auto before_end = [end](const char* q) { return !end || q < end; };  // a NUL byte stops any scan
    const char* p = text;
    while (before_end(p) && char_white(*p))
        p++;
    bool neg = false;
    if (before_end(p) && (*p == '+' || *p == '-'))
        neg = *p++ == '-';
    if (!before_end(p) || !char_digit(*p))
        return false;
    long long n = 0;
    const long long cap = 1LL << 40;  // far beyond any bound; stops growth
    for (; before_end(p) && char_digit(*p); p++)
        if (n < cap)
            n = n * 10 + (*p - '0');
    if (neg)
        n = -n;
    val = n < lo ? lo : n > hi ? hi : int(n);
    if (stop)
        *stop = p;
    return true;
}
