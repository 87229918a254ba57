// MIDI bytes as a file holds them, binary or hex text, read as a stream, and the
// sysex messages among them, each handed on as it ends.
#ifndef ZEB_MIDI_MIDIREAD_H
#define ZEB_MIDI_MIDIREAD_H

#include <cstddef>
#include <cstdio>
#include <functional>
#include <vector>

#include "midi/status.h"
#include "text/utils.h"

// From message byte from on, each byte stands by real-time bytes further into the input.
struct realtime_shift {
    size_t from;
    size_t by;
};

// Bytes that lie elsewhere, compared by their contents: a message's, in the block that
// was read or in the framer's own copy, or a caller's vector.
struct byte_view {
    const uchar* start = nullptr;
    size_t count = 0;

    byte_view() = default;
    byte_view(const uchar* start, size_t count) : start(start), count(count) {}
    byte_view(const std::vector<uchar>& v) : start(v.data()), count(v.size()) {}
    const uchar* data() const { return start; }
    size_t size() const { return count; }
    uchar operator[](size_t n) const { return start[n]; }
    const uchar* begin() const { return start; }
    const uchar* end() const { return start + count; }
};
bool operator==(byte_view a, byte_view b);
inline bool operator!=(byte_view a, byte_view b) { return !(a == b); }

// One sysex message, from its F0 on, with any real-time bytes inside it left out.
// Only its first bytes are kept, as many as the framer's reader asks for: a message
// longer than the longest it reads is read no further. Its bytes lie in the block
// handed to the framer where the message lies whole in it, so that a bank's dumps
// are not copied; they last only while the handler runs, and one who keeps a message
// keeps a copy of them.
struct sysex_msg {
    size_t offset;    // where its F0 stands among the input's MIDI bytes
    byte_view bytes;  // F0 ... F7; without the F7 when cut short
    bool complete;             // false: the input ended, or a status byte came, before its F7
    size_t dropped = 0;        // bytes after the kept ones, counted and not kept
    std::vector<realtime_shift> shifts = {};  // in order of from; empty when no real-time byte came inside
};

// The message's length in the input's MIDI bytes, kept or not.
inline size_t msg_length(const sysex_msg& msg) { return msg.bytes.size() + msg.dropped; }

// Where byte n of the message stood in the input: real-time bytes left out of the
// message still count.
size_t input_offset(const sysex_msg& msg, size_t n);

typedef std::function<void(const sysex_msg&)> sysex_handler;

// Frames sysex messages from MIDI bytes handed to it block by block. Real-time bytes
// (0xF8 to 0xFF) are ignored wherever they stand; other bytes outside sysex messages
// are skipped. It holds what framing needs and nothing more: the handler, how much of
// a message to keep, the input offset, whether a message is open, where it began in
// the block being framed (null once it is copied: it began in an earlier block, or a
// real-time byte came inside it), the copy, and the message.
struct sysex_framer {
    // Each message keeps its first keep_max bytes, its F0 included.
    sysex_framer(size_t keep_max, sysex_handler each) : each(std::move(each)), keep_max(keep_max) {}

    sysex_handler each;
    size_t keep_max;
    size_t at = 0;  // input offset of the next byte
    bool inside = false;
    const uchar* open = nullptr;
    std::vector<uchar> held;
    sysex_msg msg = {0, {}, false};

    void feed(const uchar* p, size_t n);
    void finish();  // a message still open is cut short by the end

    // The framer's own steps.
    void start(const uchar* f0);
    void hold(const uchar* upto);
    void keep(const uchar* p, size_t n);
    void skip_realtime();
    void end(const uchar* after);
};

// Reads a sysex file as it comes, block by block. A UTF-8 byte order mark at its start
// is skipped. It is hex text when its first character that is not white space, the
// mark or a comment is a hex digit: pairs of hex digits, with any white space between
// pairs, and "#" starting a comment to the end of its line. Otherwise it is binary, and
// its MIDI bytes are numbered from the file's first byte; white space and comments
// before its first MIDI byte are no part of any message. A comment before the first
// digit is text: a NUL or another control byte but white space in it (a dump has a 00
// in its first six bytes) makes the file binary, its MIDI bytes from the last F0 before
// that byte, so that no dump is ever taken for a comment.
struct midi_reader {
    sysex_framer framer;
    unsigned long long line = 1;  // of hex text; wide, as a file may hold any number of lines
    unsigned long long bad_line = 0;

    // Each message keeps its first keep_max bytes.
    midi_reader(size_t keep_max, sysex_handler each) : framer(keep_max, std::move(each)) {}
    // False from the first character in hex text that is not of a pair of hex digits,
    // white space or a comment: bad_line names its line, and nothing more is read.
    bool feed(const uchar* p, size_t n);
    bool finish();

    // The reader's own state and steps.
    enum { at_mark, undecided, binary, hex, bad } state = at_mark;
    size_t mark_seen = 0;  // bytes of the mark matched so far
    size_t prefix = 0;     // bytes before the first MIDI byte
    bool in_comment = false;
    int high = -1;  // the first digit of a pair, or -1
    std::vector<uchar> decoded;
    // The bytes of a comment before the first digit from its last F0, and where they
    // began: a dump's start, should a control byte follow. A few bytes at most, as a
    // dump's 00 comes within its first six.
    static const size_t max_tail = 8;
    std::vector<uchar> tail;
    size_t tail_at = 0;

    size_t feed_mark(const uchar* p, size_t n);
    size_t feed_prefix(const uchar* p, size_t n);
    void comment_was_binary(size_t at);
    bool feed_hex(const uchar* p, size_t n);
    bool refuse();
};

// The extensions sysex files go by, for a tool that must choose a file's reader from its
// name alone: binary as librarians keep it (syx) and as zeb writes it by default (bin),
// hex text (hex, txt). unzeb itself looks at no extension: it reads any file it is
// named as sysex, binary or hex text by its content (midi_reader).
const char* const sysex_extensions[] = {"syx", "bin", "hex", "txt"};

enum midi_end { midi_read, midi_bad_hex, midi_unreadable };

// Reads f to its end, handing each sysex message, its first keep_max bytes kept, to each
// as it ends; a pipe's bytes are taken as they arrive. midi_bad_hex sets bad_line;
// midi_unreadable: a read error.
midi_end read_sysex(FILE* f, size_t keep_max, const sysex_handler& each, unsigned long long& bad_line);

#endif
