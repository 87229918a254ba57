/*
 * Builds expected kit dumps from plain field values, and explains how a dump under test differs
 * from the expected one. make_dump starts from zeros, puts in the fixed bytes, the header fields
 * and one block for each key given, and computes the checksum last. dump_diff compares byte by
 * byte and lets field_of turn the first differing offset into a name. The remaining helpers make
 * sample kits or run the program's own reader, framer and listing code over bytes, so that tests
 * can compare their results.
 */
#include "dump.h"

#include <cstdio>
#include <cstring>

#include "dump/layout.h"
#include "dump/listing.h"

key_fields key(int single, int channel, int level, int pitch, int tune)
{
    key_fields k;
    k.single = single;
    k.channel = channel;
    k.level = level;
    k.pitch = pitch;
    k.tune = tune;
    return k;
}

// A field's byte by its coding in the table of fields, worked out here on its own, so
// that the builder and the writer share only the table, not the code that fills a dump.
static unsigned char coded(identif_t id, int value)
{
    // A value of 16 under from_one_code becomes 15; under patch_code 1 becomes 0x40 and 64 becomes
    // 0x7F; under tune_code -50 becomes 0 and 50 becomes 100.
    switch (fields[id].coding) {
    case from_one_code:
        return (unsigned char)(value - 1);
    case patch_code:
        return (unsigned char)(value + 0x3F);
    case tune_code:
        return (unsigned char)(value + 50);
    case memory_code:
        return value ? 0x02 : 0x00;
    default:
        return (unsigned char)value;
    }
}

// Any id without a case of its own yields the channel, so a new setting that has a place in the
// key block needs its case here.
static int value_of(const key_fields& k, identif_t id)
{
    switch (id) {
    case single_id:
        return k.single;
    case pitch_id:
        return k.pitch;
    case tune_id:
        return k.tune;
    case level_id:
        return k.level;
    default:
        return k.channel;
    }
}

bytes make_dump(const dump_fields& f)
{
    bytes d(dump_size, 0);
    for (const fixed_byte& fb : dump_fixed)
        d[fb.offset] = fb.value;
    d[fields[midichan_id].dump_at] = coded(midichan_id, f.channel);
    d[fields[usecard_id].dump_at] = coded(usecard_id, f.card);
    d[fields[patchnum_id].dump_at] = coded(patchnum_id, f.patch);
    // A longer name is cut at name_bytes without notice; a shorter one gets no terminator or
    // padding here.
    for (size_t n = 0; n < size_t(name_bytes) && n < f.name.size(); n++)
        d[fields[name_id].dump_at + n] = (unsigned char)f.name[n];
    d[fields[volume_id].dump_at] = coded(volume_id, f.volume);
    // Not passed through coded: dump_fields holds the output patch as an index from 0, while
    // channel and patch count from 1.
    d[fields[output_id].dump_at] = (unsigned char)f.outpatch;
    for (const auto& kv : f.keys) {
        // The settings' dump_at values count from the start of a key's block, not of the dump. The
        // key number is not checked against min_key.
        unsigned char* block = &d[block_at(kv.first - min_key)];
        for (int id = first_setting; id < err_id; id++)
            if (fields[id].dump_at != not_in_dump)
                block[fields[id].dump_at] = coded(identif_t(id), value_of(kv.second, identif_t(id)));
    }
    // Must stay last, because the sum is taken from the bytes already in place.
    d[at_checksum] = dump_checksum(d.data());
    return d;
}

// The field of a dump byte, by the layout's offsets and the table's labels.
static std::string field_of(size_t n)
{
    int at = int(n);
    // The quotient picks the key and the remainder the field: block_len bytes past at_keys is the
    // first byte of key min_key + 1.
    if (at >= at_keys && at < at_checksum)
        return "key " + std::to_string((at - at_keys) / block_len + min_key) + " " +
               fields[block_field_at((at - at_keys) % block_len)].label;
    if (at >= at_name && at < at_name + name_bytes)
        return "name[" + std::to_string(at - at_name) + "]";
    if (at >= at_model && at < at_memory)
        return "model byte " + std::to_string(at - at_model);
    // Stops before key_id, since the settings' offsets are relative to a block and could match a
    // header byte by mistake.
    for (int id = 0; id < key_id; id++)
        if (fields[id].dump_at == at)
            return fields[id].label;
    switch (at) {
    case at_start:
        return "start";
    case at_maker:
        return "maker";
    case at_checksum:
        return "checksum";
    default:
        return "end";
    }
}

std::string dump_diff(const bytes& expected, const bytes& actual)
{
    char text[160];
    if (expected.size() != actual.size()) {
        std::snprintf(text, sizeof text, "size: expected %zu, got %zu", expected.size(), actual.size());
        return text;
    }
    // Key blocks lie before the checksum, so a wrong key setting is named rather than the checksum
    // it also changes.
    for (size_t n = 0; n < expected.size(); n++)
        if (expected[n] != actual[n]) {
            std::snprintf(text, sizeof text, "byte %zu (%s): expected 0x%02X, got 0x%02X", n,
                          field_of(n).c_str(), expected[n], actual[n]);
            return text;
        }
    return "";
}

std::string old_dump_text()
{
    dump_fields f;
    f.name = "old kit";
    bytes b = make_dump(f);
    return std::string(b.begin(), b.end());
}

std::string text_of(const bytes& b) { return std::string(b.begin(), b.end()); }

dump_fields rock(int patch, bool card)
{
    dump_fields f;
    f.channel = 10;
    f.patch = patch;
    f.card = card;
    f.name = "Rock";
    f.keys[36] = key(1, 0);
    return f;
}

std::string rock_dump(int patch, bool card) { return text_of(make_dump(rock(patch, card))); }

found_dump found_of(const bytes& d, size_t offset, bool sound)
{
    found_dump found = {offset, sound, {}};
    if (sound)
        read_dump(d.data(), found.kit);
    return found;
}

found_sysex find_sysex(const std::vector<uchar>& bytes)
{
    found_sysex found;
    // Each message's bytes are copied into held and the stored message is pointed at that copy.
    // When held grows, the inner vectors move but their buffers stay put, so earlier messages
    // remain valid. A copied found_sysex would still point into the original's buffers.
    sysex_framer framer(dump_size, [&](const sysex_msg& msg) {
        found.held.emplace_back(msg.bytes.begin(), msg.bytes.end());
        found.msgs.push_back(msg);
        found.msgs.back().bytes = found.held.back();
    });
    framer.feed(bytes.data(), bytes.size());
    framer.finish();
    return found;
}

std::string dump_summary(const char* file, const bytes& d, size_t offset)
{
    size_t file_len = std::strlen(file);
    std::string line(file_len + listing_room, '\0');
    char* end = list_line(&line[0], file, file_len, offset, list_dump(d.data()));
    // Drops the line end that list_line leaves as the last character.
    line.resize(size_t(end - line.data()) - 1);
    return line;
}
