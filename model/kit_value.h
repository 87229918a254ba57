// One kit, in kit-file units: its header's settings and its keys. The kit file's reader
// fills it, the dump's writer writes it, and unzeb's reader fills it from a dump.
#ifndef ZEB_MODEL_KIT_VALUE_H
#define ZEB_MODEL_KIT_VALUE_H

#include "model/header.h"
#include "model/keys.h"

struct kit_value {
    kit_header header;
    key_table keys;
};

#endif
