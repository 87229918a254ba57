/* The floor for listing a bank: the least a program must do to print what
   "unzeb -t bank.syx" prints of a binary bank of sound kit dumps. It reads the file in
   blocks of 64 KiB, frames each sysex message (in place where it lies whole in the
   block, else in a copy), checks each kit dump as unzeb does (length, fixed bytes, the
   channel, memory, patch, name, volume and output bytes, every key block's bytes
   against their fields' ranges, the checksum), tells the first 100 repeated patches,
   and writes the same lines, standard output in 64 KiB writes. Where standard output
   and standard error are one file the warnings go to standard output, in order.
   Only what the benchmark's banks hold is handled as unzeb handles it: an unsound dump
   gets its "bad kit dump" line without the messages that tell why, other messages are
   skipped without a warning, real-time bytes inside a message are not looked for, and
   hex text is not read.
   Usage: list_floor FILE */
#include <fcntl.h>
#include <stdint.h>
#include <stdio.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

enum { dump_size = 462, at_keys = 20, block_len = 5, num_keys = 88, at_checksum = 460 };

static char out[1 << 16];
static size_t out_len;
static int messages_on_stdout;

static void flush_out(void)
{
    size_t done = 0;
    while (done < out_len) {
        ssize_t n = write(1, out + done, out_len - done);
        if (n <= 0)
            break;
        done += (size_t)n;
    }
    out_len = 0;
}

static void put(const char* text, size_t len)
{
    if (out_len + len > sizeof out)
        flush_out();
    memcpy(out + out_len, text, len);
    out_len += len;
}

static char* put_number(char* at, unsigned long long n)
{
    char digits[24];
    int len = 0;
    do
        digits[len++] = (char)('0' + n % 10);
    while (n /= 10);
    while (len)
        *at++ = digits[--len];
    return at;
}

static char* put_text(char* at, const char* text)
{
    size_t len = strlen(text);
    memcpy(at, text, len);
    return at + len;
}

static void message(const char* line, size_t len)
{
    if (messages_on_stdout) {
        put(line, len);
    } else if (write(2, line, len) < 0) {
        return;
    }
}

/* The key blocks' fields in block order: single, channel, level, pitch, tune; eight
   blocks fill five words, so the bounds repeat every five words. For bytes below 0x80
   (a framed message's data bytes), x + (0x7F - hi) has its top bit clear just where
   x <= hi; every field's lowest byte is 0. */
static const unsigned char key_hi[block_len] = {63, 7, 100, 115, 100};
static uint64_t key_add[block_len];
static const uint64_t highs = 0x8080808080808080ULL;

static void make_key_add(void)
{
    unsigned char add[8 * block_len];
    for (int n = 0; n < 8 * block_len; n++)
        add[n] = (unsigned char)(0x7F - key_hi[n % block_len]);
    memcpy(key_add, add, sizeof add);
}

static uint64_t word(const unsigned char* p)
{
    uint64_t w;
    memcpy(&w, p, 8);
    return w;
}

static int sound(const unsigned char* d)
{
    static const unsigned char head[6] = {0xF0, 0x40, 0, 0x20, 0x00, 0x06};
    if (d[0] != head[0] || d[1] != head[1] || memcmp(d + 3, head + 3, 3) != 0 || d[dump_size - 1] != 0xF7)
        return 0;
    if (d[2] > 15 || (d[6] != 0x00 && d[6] != 0x02) || d[7] < 64 || d[7] > 79 || d[18] > 100 || d[19] > 15)
        return 0;
    int ended = 0;
    for (int n = 8; n < 18; n++) {
        if (d[n] == 0)
            ended = 1;
        else if (ended || d[n] < 0x20 || d[n] > 0x7E || d[n] == '"')
            return 0;
    }
    uint64_t over = 0;
    for (int w = 0; w < num_keys * block_len / 8; w++)
        over |= word(d + at_keys + 8 * w) + key_add[w % block_len];
    if (over & highs)
        return 0;
    /* The checksum: even and odd bytes in 16-bit lanes, 56 words and 4 bytes. */
    const uint64_t low_bytes = 0x00FF00FF00FF00FFULL;
    uint64_t lanes = 0;
    int n = 8;
    for (; n + 8 <= at_checksum; n += 8)
        lanes += (word(d + n) & low_bytes) + ((word(d + n) >> 8) & low_bytes);
    unsigned sum = 0xA5;
    for (; lanes; lanes >>= 16)
        sum += (unsigned)(lanes & 0xFFFF);
    for (; n < at_checksum; n++)
        sum += d[n];
    return d[at_checksum] == (sum & 0x7F);
}

static const char* file;
static size_t file_len;
static int seen[32];
static unsigned long long first_at[32];
static int repeats_told;

static void repeat(unsigned long long offset, int card, int patch)
{
    char line[512];
    char* at = line;
    if (repeats_told < 100) {
        at = put_text(put_text(at, "unzeb: warning: "), file);
        at = put_text(put_number(put_text(at, ": byte "), offset), ": a second kit dump for ");
        at = put_text(put_number(put_text(put_text(at, card ? "card" : "internal"), " patch "), (unsigned)patch),
                      "; the first is at byte ");
        at = put_text(put_number(at, first_at[card * 16 + patch - 1]), ".\n");
    } else if (repeats_told == 100) {
        at = put_text(put_text(put_text(at, "unzeb: warning: "), file),
                      ": further kit dumps for patches already seen are skipped without a message.\n");
    }
    repeats_told += repeats_told <= 100;
    message(line, (size_t)(at - line));
}

static void list(const unsigned char* d, size_t len, int complete, unsigned long long offset)
{
    if (len < 6 || d[1] != 0x40 || d[3] != 0x20 || d[4] != 0x00 || d[5] != 0x06)
        return;  /* not a kit dump */
    int ok = complete && len == dump_size && sound(d);
    int card = d[6] == 0x02, patch = d[7] - 63;
    if (ok && seen[card * 16 + patch - 1]) {
        repeat(offset, card, patch);  /* before the dump's line, as unzeb tells it */
    } else if (ok) {
        seen[card * 16 + patch - 1] = 1;
        first_at[card * 16 + patch - 1] = offset;
    }
    if (out_len + file_len + 160 > sizeof out)
        flush_out();
    char* at = out + out_len;
    memcpy(at, file, file_len);
    at = put_number(put_text(at + file_len, ": byte "), offset);
    if (!ok) {
        out_len = (size_t)(put_text(at, ": bad kit dump\n") - out);
        return;
    }
    int keys = 0;
    for (int b = 0; b + 1 < num_keys; b++)
        keys += (word(d + at_keys + b * block_len) & 0xFFFFFFFFFFULL) != 0;  /* little-endian */
    const unsigned char* last = d + at_keys + (num_keys - 1) * block_len;
    keys += (last[0] | last[1] | last[2] | last[3] | last[4]) != 0;
    char name[11];
    int n = 0;
    for (; n < 10 && d[8 + n]; n++)
        name[n] = (char)d[8 + n];
    name[n] = '\0';
    at = put_text(put_text(at, ": "), card ? "card" : "internal");
    at = put_number(put_text(at, " patch "), (unsigned)patch);
    at = put_number(put_text(at, ", MIDI channel "), d[2] + 1u);
    at = put_text(put_text(put_text(at, ", \""), name), "\", ");
    at = put_text(put_number(at, (unsigned)keys), keys == 1 ? " key, checksum ok\n" : " keys, checksum ok\n");
    out_len = (size_t)(at - out);
}

int main(int argc, char** argv)
{
    if (argc != 2)
        return 2;
    file = argv[1];
    make_key_add();
    file_len = strlen(file);
    struct stat o, e;
    messages_on_stdout = fstat(1, &o) == 0 && fstat(2, &e) == 0 && o.st_dev == e.st_dev && o.st_ino == e.st_ino;
    int fd = open(file, O_RDONLY);
    if (fd < 0)
        return 1;
    static unsigned char block[1 << 16];
    static unsigned char held[dump_size];
    size_t held_len = 0, msg_len = 0;  /* a message open across blocks: its bytes kept, its length */
    int inside = 0;
    unsigned long long at = 0, msg_at = 0;  /* the input offset of block[0], of the open message */
    ssize_t got;
    while ((got = read(fd, block, sizeof block)) > 0) {
        const unsigned char* p = block;
        const unsigned char* stop = block + got;
        const unsigned char* start = inside ? NULL : p;
        while (p < stop) {
            if (!inside) {
                p = memchr(p, 0xF0, (size_t)(stop - p));
                if (!p)
                    break;
                inside = 1;
                start = p;
                msg_at = at + (unsigned long long)(p - block);
                msg_len = 0;
                p++;
                continue;
            }
            while (stop - p >= 8 && !(word(p) & highs))
                p += 8;
            while (p < stop && *p < 0x80)
                p++;
            if (p == stop)
                break;
            int complete = *p == 0xF7;
            const unsigned char* end = p + complete;
            if (start) {
                list(start, (size_t)(end - start), complete, msg_at);
            } else {
                size_t more = (size_t)(end - block);
                size_t room = dump_size - held_len;
                memcpy(held + held_len, block, more < room ? more : room);
                msg_len += more;
                held_len += more < room ? more : room;
                list(held, msg_len, complete, msg_at);
            }
            inside = 0;
            p = end;
        }
        if (inside) {  /* keep what of the open message is in this block */
            const unsigned char* from = start ? start : block;
            size_t more = (size_t)(stop - from);
            if (start)
                held_len = msg_len = 0;
            size_t room = dump_size - held_len;
            memcpy(held + held_len, from, more < room ? more : room);
            held_len += more < room ? more : room;
            msg_len += more;
        }
        at += (unsigned long long)got;
    }
    if (inside)
        list(held, msg_len, 0, msg_at);
    flush_out();
    close(fd);
    return 0;
}
