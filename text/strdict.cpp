#include "text/strdict.h"

#include <cstdlib>
#include <cstring>

#include "diag/errors.h"
#include "text/utils.h"

string_dict::string_dict(int maxsize_, int keylen_)
    : maxsize(maxsize_), keylen(keylen_), head(0)
{
    keys = static_cast<char**>(mymalloc(maxsize * int(sizeof(char*))));
    tags = static_cast<int*>(mymalloc(maxsize * int(sizeof(int))));
    for (int n = 0; n < maxsize; n++)
        keys[n] = static_cast<char*>(mymalloc(keylen + 1));
}

string_dict::~string_dict()
{
    for (int n = 0; n < maxsize; n++)
        std::free(keys[n]);
    std::free(keys);
    std::free(tags);
}

// A key longer than keylen is kept as its first keylen characters, with a warning.
void string_dict::add_string(const char* str, int tag)
{
    if (head >= maxsize)
        fatal("dictionary overflow on \"%s\".", str);
    size_t n = std::strlen(str);
    if (n > size_t(keylen)) {
        warn("\"%s\" truncated to %d characters.", str, keylen);
        n = size_t(keylen);
    }
    std::memcpy(keys[head], str, n);
    keys[head][n] = '\0';
    tags[head] = tag;
    head++;
}

// The tag of the first entry equal to str, or -1.
int string_dict::find_string(const char* str) const
{
    for (int n = 0; n < head; n++)
        if (std::strcmp(keys[n], str) == 0)
            return tags[n];
    return -1;
}
