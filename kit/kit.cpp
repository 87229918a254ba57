/*
 * Carries one kit from its text file to the sysex dump. Values from the constructor and preset go
 * into the header first, so header statements read later overwrite them. read_kit then fills the
 * same kit value, which write_kit turns into a complete dump in memory before the output file is
 * touched.
 */
#include "kit/kit.h"

#include "diag/errors.h"
#include "diag/msglog.h"
#include "files/names.h"
#include "files/replace.h"
#include "dump/kitdump.h"
#include "read/parse_body.h"

kit_t::kit_t(const char* data_dir, int default_channel) : sides(data_dir) { kit.header.midi_channel = default_channel; }

// Doesn't pass setting_told, which only parse_header is given.
void kit_t::preset(identif_t id, int value) { set_header_number(kit.header, id, value); }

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
    kit_header& header = kit.header;
    reader.start(f);
    // Must run before parse_body: both take their text from the one reader and share octaves and
    // sides.
    parse_header(reader, octaves, header, sides, setting_told);
    parse_body(reader, octaves, kit.keys, sides);
    if (header.name[0] == '\0')
        error("kit needs a name.");
    if (output_unset(header.output))
        error("kit needs an output patch.");
    // An unset channel or patch number would silently address channel or patch 15.
    if (header.midi_channel == int_err)
        error("kit needs a MIDI channel.");
    if (header.patch == int_err)
        error("kit needs a patch number.");
}

void cant_open_output() { fatal("can't open output file."); }

void kit_t::write_kit(const char* outfile) const
{
    msg_about about(msg_where(outfile, "sysex"));
    uchar dump[dump_size];
    write_dump(kit, dump);
    // Only replace_done returns; cant_open_output is [[noreturn]], so its case cannot fall through
    // into the write error.
    switch (replace_file(outfile, dump, dump_size)) {
    case replace_done:
        log_written(outfile);
        return;
    case replace_cant_open:
    case replace_exists:  // only a batch that may replace nothing meets a name that exists
        cant_open_output();
    case replace_cant_write:
        fatal("can't write to output file.");
    case replace_changed:
        fatal("output file \"%s\" changed while the dump was written; not replaced.", outfile);
    }
}
