// The key record as most kit files write it, read in one pass over its line's bytes:
// one that lies whole on its line and whose every value the statement parser would take
// without a message. Any other record is left to the statement parser.
#ifndef ZEB_READ_QUICK_RECORD_H
#define ZEB_READ_QUICK_RECORD_H

#include "read/assign.h"
#include "read/reader.h"
#include "read/record_values.h"
#include "read/sidefiles.h"

// Reads the record at the cursor (its "{" consumed where rec.braced) into rec and
// octaves, as the statement parser would, and moves the cursor past its last byte. A
// record it cannot read so changes nothing: false, the cursor where it was. rec's
// places and fields given stand cleared, as each record starts them.
bool quick_record(kit_reader& in, note_octaves& octaves, record_values& rec, const side_names& sides);

#endif
