// The sysex writer: the kit as its dump holds it, written to the sysex file.
#include "diag/errors.h"
#include "kit/kit.h"
#include "kit/kitdump.h"
#include "text/replace.h"

kit_dump kit_t::dump_of() const
{
    kit_dump d;
    d.midi_channel = midi_channel;
    d.card = int_vs_card == 0;
    d.patch = kit_patchno;
    int n = 0;
    for (; n < name_bytes && name[n] != '\0'; n++)
        d.name[n] = name[n];
    d.name[n] = '\0';
    d.volume = volume;
    d.output = number_of(output_patch);
    for (int k = 0; k < num_keys; k++) {
        const single_key& rec = keyarr[k];
        dump_key& key = d.keys[k];
        key.used = rec.assigned != 0;
        key.single = uchar(number_of(rec.single));
        key.channel = char('A' + rec.channel);
        key.level = rec.level;
        key.pitch = rec.pitch;
        key.tune = static_cast<signed char>(rec.tune - tune_bias);
    }
    return d;
}

void kit_t::write_kit(const char* outfile)
{
    write_dump(dump_of(), buf);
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
