// The status bytes that frame a sysex message.
#ifndef ZEB_MIDI_STATUS_H
#define ZEB_MIDI_STATUS_H

#include "text/utils.h"

const uchar sysex_start = 0xF0;
const uchar sysex_end = 0xF7;

#endif
