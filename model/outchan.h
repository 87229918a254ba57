// An output channel as a kit file or an output-patch file names it: one of the letters
// A to H, or a destination (a stereo position or an individual output) that the output
// patch gives a channel.
#ifndef ZEB_MODEL_OUTCHAN_H
#define ZEB_MODEL_OUTCHAN_H

#include <string>

const int indi_outs = 6;   // individual outputs I1 to I6
const int stereo_max = 7;  // stereo positions -7 to 7

enum outchan_kind { chan_none, chan_letter, chan_stereo, chan_indi };

struct outchan {
    outchan_kind kind;
    int number;  // letter: the channel index, 0 for A; stereo: the position; indi: n of In
};

constexpr outchan no_outchan = {chan_none, 0};
constexpr outchan letter_chan(int index) { return {chan_letter, index}; }
constexpr outchan stereo_chan(int position) { return {chan_stereo, position}; }
constexpr outchan indi_chan(int n) { return {chan_indi, n}; }

// The letter of output channel index (0 for A), as kit files, unzeb -j and the run
// object write it.
std::string channel_letter(int index);

constexpr bool same_destination(outchan a, outchan b) { return a.kind == b.kind && a.number == b.number; }

// What a number written as a key's channel stands for. Kept as kit files have always
// read: 100 to 107 are the letters A to H (108 to 115 letters out of range), 116 up the
// individual outputs I1 up, and any other number a stereo position.
outchan chan_of_number(int n);

// What "I" and the number n stand for: In, also beyond I6, as an output-patch file may
// name it. An I numbered 0 or below reads as the number 115 + n does.
outchan chan_of_indi(int n);

// A destination as messages write it: "%+d" for a stereo position, "I%d" for an
// individual output.
std::string destination_text(outchan dest);

#endif
