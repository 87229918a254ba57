// Notes: a note's number from its semitone above C and its octave, and its name.
#ifndef ZEB_MODEL_NOTES_H
#define ZEB_MODEL_NOTES_H

#include <string>

// C3 is 60, so note 0 is C-2; a flat may make the semitone -1.
const int octave_notes = 12;
const int lowest_octave = -2;
constexpr int note_number(int semitone, int octave) { return octave_notes * (octave - lowest_octave) + semitone; }
constexpr int note_octave(int number) { return number / octave_notes + lowest_octave; }
constexpr int note_semitone(int number) { return number % octave_notes; }

// Whether note number 0 or more is a black key of the keyboard: C#, D#, F#, G# or A#,
// the keys that note_name writes with a sharp.
constexpr bool is_black_key(int number)
{
    const int s = note_semitone(number);
    return s == 1 || s == 3 || s == 6 || s == 8 || s == 10;
}

// A note number 0 or more as zeb's messages and unzeb's kit files write it: a black key
// as the sharp of the white key below it.
std::string note_name(int n);

#endif
