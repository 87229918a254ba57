// The sysex writer: one 462-byte kit-patch dump with its checksum.
#include "driver/errors.h"
#include "kit/kit.h"
#include "text/replace.h"

// Kit-wide changes before the dump is assembled; a kit needs none.
void kit_t::global_mod() {}

// Fills buf in dump order and returns the number of bytes written.
int kit_t::assemble_dump()
{
    int bn = 0;
    buf[bn++] = fixed_value(at_start);
    buf[bn++] = fixed_value(at_maker);
    buf[bn++] = channel_byte(midi_channel);
    for (int n = at_model; n < at_memory; n++)
        buf[bn++] = fixed_value(n);
    buf[bn++] = int_vs_card ? mem_internal : mem_card;
    buf[bn++] = patch_byte(kit_patchno);
    bool ended = false;  // a short name is padded with 0x00 from its terminator on
    for (int n = 0; n < name_bytes; n++) {
        ended = ended || name[n] == '\0';
        buf[bn++] = ended ? 0x00 : uchar(name[n]);
    }
    buf[bn++] = volume;
    buf[bn++] = output_patch;
    for (int k = 0; k < num_keys; k++) {
        const single_key& rec = keyarr[k];
        uchar* block = buf + bn;
        block[blk_single] = rec.single;
        block[blk_channel] = rec.channel;
        block[blk_level] = rec.level;
        block[blk_pitch] = rec.pitch;
        block[blk_tune] = rec.tune;
        bn += block_len;
    }
    buf[bn++] = dump_checksum(buf);
    buf[bn++] = fixed_value(at_end);
    return bn;
}

void kit_t::write_kit(const char* outfile)
{
    global_mod();
    int bn = assemble_dump();
    if (bn != bufsize)
        fatal("drat!  bn == %d, != bufsize.", bn);
    switch (replace_file(outfile, buf, bufsize)) {
    case replace_done:
        return;
    case replace_cant_open:
    case replace_exists:  // only a batch that may replace nothing meets a name that exists
        fatal("can't open output file.");
    case replace_cant_write:
        fatal("can't write to output file.");
    }
}
