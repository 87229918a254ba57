// A fixed-size table of (string, tag) pairs, filled in order and searched by exact string.
#ifndef ZEB_TEXT_STRDICT_H
#define ZEB_TEXT_STRDICT_H

#include <cstddef>

struct message_cap;

class string_dict {
public:
    string_dict(int maxsize, int keylen);
    ~string_dict();
    string_dict(const string_dict&) = delete;
    string_dict& operator=(const string_dict&) = delete;

    // A key cut to keylen is told under cut, where one is given.
    void add_string(const char* str, int tag, message_cap* cut = nullptr);
    // The tag of the first entry equal to str, or to the len bytes at str (no NUL byte
    // among them), or -1.
    int find_string(const char* str) const;
    int find_span(const char* str, size_t len) const;
    // The key of the first entry tagged tag, or null when none is.
    const char* name_of(int tag) const;
    // How many entries it holds.
    int size() const { return head; }

private:
    bool same_key(int n, const char* str, size_t len) const;

    int maxsize;
    int keylen;
    char** keys;
    int* tags;
    unsigned* hashes;  // of each key, so that a search compares only the keys that may match
    int head;
    // By hash, open addressed: 1 + the entry of the first key with it, 0 where free; a
    // power of two, at least twice maxsize, in size.
    int* slots;
    unsigned slot_mask;
};

#endif
