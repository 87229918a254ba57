// Expected sysex dumps built from their fields, and a diff that names the field.
#ifndef ZEB_TESTS_DUMP_H
#define ZEB_TESTS_DUMP_H

#include <map>
#include <string>
#include <vector>

#include "harness.h"
#include "dump/check.h"
#include "dump/kittext.h"
#include "midi/midiread.h"
#include "model/fields.h"

// One key block's values, in dump-block order; unset ones are the first record's start.
struct key_fields {
    int single = 1;   // single number 1..64
    int channel = fields[channel_id].fallback;  // output channel index 0..7 (A..H)
    int level = fields[level_id].fallback;
    int pitch = fields[pitch_id].fallback;
    int tune = fields[tune_id].fallback;  // -50..50
};

struct dump_fields {
    int channel = 1;      // MIDI channel 1..16
    int patch = 1;        // patch number 1..16
    bool card = false;    // external card
    std::string name = "kit";
    int volume = fields[volume_id].fallback;
    int outpatch = 0;     // output patch index 0..15
    std::map<int, key_fields> keys;  // by MIDI key number 21..108
};

// A key's fields in dump-block order (not a field record's): single, channel, level, pitch, tune.
key_fields key(int single, int channel = fields[channel_id].fallback, int level = fields[level_id].fallback,
               int pitch = fields[pitch_id].fallback, int tune = fields[tune_id].fallback);

bytes make_dump(const dump_fields& f);

// An old dump as a file's contents: what zeb may replace with a new one.
std::string old_dump_text();

// Empty when equal; otherwise names the first differing byte and its field.
std::string dump_diff(const bytes& expected, const bytes& actual);

std::string text_of(const bytes& b);

// The small kit the unzeb tests read back: "Rock" on MIDI channel 10, key 36 set.
dump_fields rock(int patch = 3, bool card = false);
std::string rock_dump(int patch = 3, bool card = false);

// The dump d as unzeb finds it at offset, read back when sound.
found_dump found_of(const bytes& d, size_t offset = 0, bool sound = true);

// The sysex messages among bytes, in order, each kept whole up to a kit dump's length,
// with copies of their bytes, which the messages point into.
struct found_sysex {
    std::vector<sysex_msg> msgs;
    std::vector<std::vector<uchar>> held;
};
found_sysex find_sysex(const std::vector<uchar>& bytes);

// What -t prints of the sound dump d at offset, without a line end.
std::string dump_summary(const char* file, const bytes& d, size_t offset = 0);

#endif
