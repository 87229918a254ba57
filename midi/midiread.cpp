#include "midi/midiread.h"

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>

#include <sys/stat.h>
#include <unistd.h>

#include "diag/errors.h"
#include "files/names.h"
#include "text/utils.h"

// Status bytes at or above this are real time: they may stand anywhere, even
// inside a sysex message, and belong to no message.
const uchar first_real_time = 0xF8;

// The value of a hex digit, or -1.
static int hex_value(uchar c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

size_t input_offset(const sysex_msg& msg, size_t n)
{
    auto after = std::upper_bound(msg.shifts.begin(), msg.shifts.end(), n,
                                  [](size_t v, const realtime_shift& s) { return v < s.from; });
    return msg.offset + n + (after == msg.shifts.begin() ? 0 : (after - 1)->by);
}

bool operator==(byte_view a, byte_view b)
{
    return a.size() == b.size() && (a.size() == 0 || std::memcmp(a.data(), b.data(), a.size()) == 0);
}

// The framer.

void sysex_framer::start(const uchar* f0)
{
    msg.offset = at;
    msg.complete = false;
    msg.dropped = 0;
    msg.shifts.clear();
    held.clear();
    open = f0;
    inside = true;
}

// The message's bytes so far, from its F0 in this block up to upto, copied: the block
// ends, or a real-time byte breaks the run of its bytes.
void sysex_framer::hold(const uchar* upto)
{
    if (!open)
        return;
    keep(open, size_t(upto - open));
    open = nullptr;
}

void sysex_framer::keep(const uchar* p, size_t n)
{
    size_t room = keep_max - std::min(held.size(), keep_max);
    size_t kept = std::min(n, room);
    held.insert(held.end(), p, p + kept);
    msg.dropped += n - kept;
}

// The message's later bytes stand one further; only kept bytes need their offsets.
void sysex_framer::skip_realtime()
{
    size_t next = held.size() + msg.dropped;
    if (next >= keep_max)
        return;
    if (!msg.shifts.empty() && msg.shifts.back().from == next)
        msg.shifts.back().by++;
    else
        msg.shifts.push_back({next, (msg.shifts.empty() ? 0 : msg.shifts.back().by) + 1});
}

// The message ends before after: its bytes are where it began in this block, or the copy.
void sysex_framer::end(const uchar* after)
{
    inside = false;
    if (open) {
        size_t length = size_t(after - open);
        size_t kept = std::min(length, keep_max);
        msg.bytes = byte_view(open, kept);
        msg.dropped = length - kept;
        open = nullptr;
    } else {
        msg.bytes = byte_view(held);
    }
    if (each)
        each(msg);
}

// Where the data bytes from p end: at the next status byte, or at stop. Thirty-two
// bytes and then eight are looked at a time while none has its top bit set.
static const uchar* end_of_data(const uchar* p, const uchar* stop)
{
    const std::uint64_t highs = 0x8080808080808080ULL;
    for (std::uint64_t w[4]; stop - p >= 32; p += 32) {
        std::memcpy(w, p, 32);
        if ((w[0] | w[1] | w[2] | w[3]) & highs)
            break;
    }
    for (std::uint64_t w; stop - p >= 8; p += 8) {
        std::memcpy(&w, p, 8);
        if (w & highs)
            break;
    }
    while (p < stop && *p < 0x80)
        p++;
    return p;
}

void sysex_framer::feed(const uchar* p, size_t n)
{
    const uchar* stop = p + n;
    while (p < stop) {
        if (!inside) {
            const void* f0 = std::memchr(p, sysex_start, size_t(stop - p));
            const uchar* next = f0 ? static_cast<const uchar*>(f0) : stop;
            at += size_t(next - p);
            p = next;
            if (p == stop)
                break;
            start(p);
            p++;
            at++;
            continue;
        }
        const uchar* run = p;
        p = end_of_data(p, stop);
        if (!open)
            keep(run, size_t(p - run));
        at += size_t(p - run);
        if (p == stop)
            break;
        if (*p >= first_real_time) {
            hold(p);
            skip_realtime();
        } else if (*p == sysex_end) {
            if (!open)
                keep(p, 1);
            msg.complete = true;
            end(p + 1);
        } else {
            end(p);  // cut short: the status byte starts what follows
            continue;
        }
        p++;
        at++;
    }
    hold(stop);  // the block is the caller's only until it returns
}

void sysex_framer::finish()
{
    if (inside)
        end(nullptr);
}

// The reader.

static const uchar byte_order_mark_bytes[mark_len] = {0xEF, 0xBB, 0xBF};

// Consumes what of the mark stands at the file's start; bytes that only began
// one are the first MIDI bytes of a binary file.
size_t midi_reader::feed_mark(const uchar* p, size_t n)
{
    size_t used = 0;
    while (used < n && state == at_mark) {
        if (p[used] != byte_order_mark_bytes[mark_seen]) {
            state = mark_seen ? binary : undecided;
            framer.feed(byte_order_mark_bytes, mark_seen);
            prefix = 0;
            break;
        }
        used++;
        if (++mark_seen == mark_len) {
            prefix = mark_len;
            state = undecided;
        }
    }
    return used;
}

// Consumes the white space and comments before the first character that decides
// whether the file is hex text.
size_t midi_reader::feed_prefix(const uchar* p, size_t n)
{
    size_t used = 0;
    for (; used < n; used++) {
        uchar c = p[used];
        if (in_comment && c == '\n') {
            in_comment = false;
            tail.clear();
            line++;
        } else if (in_comment && c < 0x20 && !char_white(char(c))) {
            comment_was_binary(prefix + used);
            break;
        } else if (in_comment && c == 0xF0) {
            tail.assign(1, c);
            tail_at = prefix + used;
        } else if (in_comment) {
            if (!tail.empty())
                tail.push_back(c);
            if (tail.size() > max_tail)
                tail.clear();
        } else if (c == '#') {
            in_comment = true;
        } else if (char_white(char(c))) {
            line += c == '\n';
        } else {
            state = hex_value(c) >= 0 ? hex : binary;
            framer.at = state == binary ? prefix + used : 0;
            break;
        }
    }
    prefix += used;
    return used;
}

// The comment being read was binary: its bytes from its last F0 go to the framer as
// MIDI bytes, numbered where they stand, and the rest of the file after them. (What
// came before that F0 is no part of a message either way.)
void midi_reader::comment_was_binary(size_t at)
{
    state = binary;
    in_comment = false;
    framer.at = tail.empty() ? at : tail_at;
    framer.feed(tail.data(), tail.size());
    tail.clear();
}

bool midi_reader::refuse()
{
    framer.feed(decoded.data(), decoded.size());
    decoded.clear();
    bad_line = line;
    state = bad;
    return false;
}

// Decodes a block of hex text and frames its bytes; a comment is passed over a
// line end at a time.
bool midi_reader::feed_hex(const uchar* p, size_t n)
{
    for (size_t i = 0; i < n; i++) {
        uchar c = p[i];
        if (in_comment) {
            const void* nl = std::memchr(p + i, '\n', n - i);
            if (!nl)
                break;
            i = size_t(static_cast<const uchar*>(nl) - p);
            in_comment = false;
            line++;
            continue;
        }
        int v = hex_value(c);
        if (v >= 0 && high < 0) {
            high = v;
        } else if (v >= 0) {
            decoded.push_back(uchar(high << 4 | v));
            high = -1;
        } else if (high >= 0 || (c != '#' && !char_white(char(c)))) {
            return refuse();
        } else {
            in_comment = c == '#';
            line += c == '\n';
        }
    }
    framer.feed(decoded.data(), decoded.size());
    decoded.clear();
    return true;
}

bool midi_reader::feed(const uchar* p, size_t n)
{
    if (state == at_mark) {
        size_t used = feed_mark(p, n);
        p += used;
        n -= used;
    }
    if (state == undecided) {
        size_t used = feed_prefix(p, n);
        p += used;
        n -= used;
    }
    if (state == binary)
        framer.feed(p, n);
    else if (state == hex)
        return feed_hex(p, n);
    return state != bad;
}

bool midi_reader::finish()
{
    if (state == at_mark)
        framer.feed(byte_order_mark_bytes, mark_seen);  // a file shorter than the mark
    if (state == bad)
        return false;
    if (state == hex && high >= 0)
        return refuse();  // a lone digit at the end
    framer.finish();
    return true;
}

// Whether a read of f may wait for its bytes: one of a pipe, a terminal or a socket
// may, one of a file on disk does not.
static bool read_may_wait(FILE* f)
{
    struct stat st;
    int fd = fileno(f);
    return fd < 0 || fstat(fd, &st) != 0 || !S_ISREG(st.st_mode);
}

midi_end read_sysex(FILE* f, size_t keep_max, const sysex_handler& each, unsigned long long& bad_line)
{
    midi_reader reader(keep_max, each);
    static uchar block[1 << 16];
    bool may_wait = read_may_wait(f);
    for (;;) {
        // What was printed of the dumps so far goes out before the read can wait on a
        // pipe: -t and -j show each dump as it arrives. A file on disk is read on
        // without waiting, and the lines go out as standard output's buffer fills;
        // the messages of a block still go out before the next is read.
        if (may_wait)
            flush_output();
        else
            flush_messages();
        long got = read_some(f, block, sizeof block);
        if (got < 0)
            return midi_unreadable;
        if (got == 0 ? !reader.finish() : !reader.feed(block, size_t(got))) {
            bad_line = reader.bad_line;
            return midi_bad_hex;
        }
        if (got == 0)
            return midi_read;
    }
}
