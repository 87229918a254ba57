// MIDI bytes as a file holds them, binary or hex text, and the sysex messages among them.
#ifndef ZEB_KIT_MIDIREAD_H
#define ZEB_KIT_MIDIREAD_H

#include <cstddef>
#include <cstdio>
#include <vector>

#include "kit/layout.h"

// One sysex message, from its F0 on, with any real-time bytes inside it left out.
struct sysex_msg {
    size_t offset;             // where its F0 stands among the input's MIDI bytes
    std::vector<uchar> bytes;  // F0 ... F7; without the F7 when cut short
    bool complete;             // false: the input ended, or a status byte came, before its F7
    std::vector<size_t> at = {};  // where each byte stood in the input; empty: offset + n
};

// Where byte n of the message stood in the input: real-time bytes left out of the
// message still count.
size_t input_offset(const sysex_msg& msg, size_t n);

// A kit dump begins F0 40 <channel> 20 00 06, whatever its length.
bool is_kit_dump(const sysex_msg& msg);

// Reads the whole stream as MIDI bytes. It is hex text when its first character that
// is not white space is a hex digit: pairs of hex digits, with any white space between
// pairs. Returns false for hex text holding anything else, with bad_line set to the
// number of the line (from 1) where it stands.
bool read_midi(FILE* f, std::vector<uchar>& bytes, int& bad_line);

// The sysex messages among the bytes, in order. Real-time bytes (0xF8 to 0xFF) are
// ignored wherever they stand; other bytes outside sysex messages are skipped.
std::vector<sysex_msg> find_sysex(const std::vector<uchar>& bytes);

#endif
