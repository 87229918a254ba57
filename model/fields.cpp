/*
 * Finds which setting a key-block byte holds from the fields table, and spells kind names and
 * output-patch file names.
 */
#include "model/fields.h"

#include <cstdio>

identif_t block_field_at(int offset)
{
    // Header rows are left out because their offsets overlap: 2 is level in a key block but
    // MIDI-channel in the header.
    for (int id = first_setting; id < err_id; id++)
        if (fields[id].dump_at == offset)
            return identif_t(id);
    return err_id;
}

const char* kind_name(field_kind kind)
{
    switch (kind) {
    case number_kind:
        return "number";
    case note_kind:
        return "note";
    case single_kind:
        return "single";
    case channel_kind:
        return "channel";
    case text_kind:
        return "text";
    case memory_kind:
        return "memory";
    }
    // Reached only by a value that is no enumerator.
    return "";
}

void outpatch_file_name(char* dest, size_t size, int number) { std::snprintf(dest, size, "output%02d.dat", number); }
