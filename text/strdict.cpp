#include "text/strdict.h"

#include <cstdlib>
#include <cstring>

#include "diag/cap.h"
#include "diag/errors.h"
#include "text/utils.h"

string_dict::string_dict(int maxsize_, int keylen_)
    : maxsize(maxsize_), keylen(keylen_), head(0)
{
    keys = static_cast<char**>(mymalloc(maxsize * int(sizeof(char*))));
    tags = static_cast<int*>(mymalloc(maxsize * int(sizeof(int))));
    hashes = static_cast<unsigned*>(mymalloc(maxsize * int(sizeof(unsigned))));
    for (int n = 0; n < maxsize; n++)
        keys[n] = static_cast<char*>(mymalloc(keylen + 1));
    unsigned size = 2;
    while (size < 2 * unsigned(maxsize))
        size *= 2;
    slot_mask = size - 1;
    slots = static_cast<int*>(mymalloc(int(size * sizeof(int))));
    for (unsigned n = 0; n < size; n++)
        slots[n] = 0;
}

string_dict::~string_dict()
{
    for (int n = 0; n < maxsize; n++)
        std::free(keys[n]);
    std::free(keys);
    std::free(tags);
    std::free(hashes);
    std::free(slots);
}

// FNV-1a: a few operations a character, and names that differ seldom hash alike.
static unsigned key_hash(const char* str, size_t len)
{
    unsigned h = 2166136261u;
    for (size_t n = 0; n < len; n++)
        h = (h ^ static_cast<unsigned char>(str[n])) * 16777619u;
    return h;
}

// Whether entry n's key is the len bytes at str (len at most keylen, no NUL among them).
bool string_dict::same_key(int n, const char* str, size_t len) const
{
    return std::strncmp(keys[n], str, len) == 0 && keys[n][len] == '\0';
}
// A key longer than keylen is kept as its first keylen characters, with a warning.
void string_dict::add_string(const char* str, int tag, message_cap* cut)
{
    if (head >= maxsize)
        fatal("dictionary overflow on \"%s\".", str);
    size_t n = std::strlen(str);
    if (n > size_t(keylen)) {
        cap_turn turn = cut ? cut->next() : cap_tell;
        if (turn == cap_tell)
            warn("\"%s\" truncated to %d characters.", str, keylen);
        else if (turn == cap_further)
            warn("further single names are truncated to %d characters without a warning.", keylen);
        n = size_t(keylen);
    }
    std::memcpy(keys[head], str, n);
    keys[head][n] = '\0';
    tags[head] = tag;
    hashes[head] = key_hash(keys[head], n);
    unsigned at = hashes[head] & slot_mask;
    for (; slots[at]; at = (at + 1) & slot_mask)
        if (same_key(slots[at] - 1, keys[head], n))
            break;  // an earlier entry of the same key is the one found
    if (!slots[at])
        slots[at] = head + 1;
    head++;
}

int string_dict::find_string(const char* str) const { return find_span(str, std::strlen(str)); }

// The span holds no NUL byte. A span longer than keylen equals no key.
int string_dict::find_span(const char* str, size_t len) const
{
    if (len > size_t(keylen))
        return -1;
    unsigned h = key_hash(str, len);
    for (unsigned at = h & slot_mask; slots[at]; at = (at + 1) & slot_mask) {
        int n = slots[at] - 1;
        if (hashes[n] == h && same_key(n, str, len))
            return tags[n];
    }
    return -1;
}

const char* string_dict::name_of(int tag) const
{
    for (int n = 0; n < head; n++)
        if (tags[n] == tag)
            return keys[n];
    return nullptr;
}
