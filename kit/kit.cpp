/*
 * Turns kit text into a sysex dump in two stages joined by the members of kit_t. Settings come in
 * rising priority: the constructor's default channel, then set_flags, then the header statements
 * met by read_kit. write_kit changes nothing in the kit; it takes a snapshot through dump_of, so
 * read_kit must have run first.
 */
#include "kit/kit.h"

#include "diag/errors.h"
#include "diag/msglog.h"
#include "files/names.h"
#include "files/replace.h"
#include "read/parsebod.h"
#include "read/parsehed.h"

kit_t::kit_t(const char* data_dir, int default_channel) : sides(data_dir) { header.midi_channel = default_channel; }

// -x is use-card = 1.
void kit_t::set_flags(const kit_flags& flags)
{
    header.flags = flags;
    // int_err marks a flag that was not given, so the earlier value stays: a default channel of 3
    // survives unless the flag holds a number.
    if (flags.channel != int_err)
        header.midi_channel = flags.channel;
    if (flags.patch != int_err)
        header.patch = flags.patch;
    if (flags.card != int_err)
        header.card = true;
}

void kit_t::read_kit(const char* infile)
{
    msg_about about(msg_where(infile, "kit"));
    FILE* f = open_text_file(infile);
    if (!f)
        fatal("can't open input file.");
    log_read(infile, "kit");
    read_kit(f);
}

void kit_t::read_kit(FILE* f)
{
    reader.start(f);
    // The header must come first: both calls share one reader position, and the body uses the
    // side-file names that the header loads.
    parse_header(reader, header, sides);
    parse_body(reader, keys, sides);
    if (header.name[0] == '\0')
        error("kit needs a name.");
    if (header.output == no_output)
        error("kit needs an output patch.");
    // An unset channel or patch number would silently address channel or patch 15.
    if (header.midi_channel == int_err)
        error("kit needs a MIDI channel.");
    if (header.patch == int_err)
        error("kit needs a patch number.");
}

kit_dump kit_t::dump_of() const
{
    kit_dump d;
    d.midi_channel = header.midi_channel;
    d.card = header.card;
    d.patch = header.patch;
    int n = 0;
    // Stops at the terminator or after name_bytes characters, so a full name puts its NUL at
    // d.name[name_bytes].
    for (; n < name_bytes && header.name[n] != '\0'; n++)
        d.name[n] = header.name[n];
    d.name[n] = '\0';
    d.volume = header.volume;
    d.output = number_of(header.output);
    for (int k = 0; k < num_keys; k++)
        d.keys[k] = keys.at(k);
    return d;
}

void cant_open_output() { fatal("can't open output file."); }

void kit_t::write_kit(const char* outfile) const
{
    msg_about about(msg_where(outfile, "sysex"));
    uchar dump[dump_size];
    write_dump(dump_of(), dump);
    switch (replace_file(outfile, dump, dump_size)) {
    case replace_done:
        log_written(outfile);
        return;
    case replace_cant_open:
    case replace_exists:  // only a batch that may replace nothing meets a name that exists
        // Does not return, so control cannot fall into the next case.
        cant_open_output();
    case replace_cant_write:
        fatal("can't write to output file.");
    }
}
