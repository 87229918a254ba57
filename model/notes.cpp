#include "model/notes.h"

#include <charconv>
#include <cstring>

// Every number from 0 has a spelling with a sharp, from C-2 on.
std::string note_name(int n)
{
    static const char* const semitone_name[octave_notes] = {"C",  "C#", "D",  "D#", "E",  "F",
                                                            "F#", "G",  "G#", "A",  "A#", "B"};
    const char* name = semitone_name[note_semitone(n)];
    char text[16];  // a name of two letters and an int's digits
    size_t len = std::strlen(name);
    std::memcpy(text, name, len);
    return std::string(text, std::to_chars(text + len, text + sizeof text, note_octave(n)).ptr);  // one string made
}
