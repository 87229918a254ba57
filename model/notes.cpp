#include "model/notes.h"

#include <charconv>

// Every number from 0 has a spelling with a sharp, from C-2 on.
std::string note_name(int n)
{
    static const char white_below[octave_notes + 1] = "CCDDEFFGGAAB";  // each semitone's white key or the one below it
    char text[16];  // a letter, a sharp and an int's digits
    size_t len = 0;
    text[len++] = white_below[note_semitone(n)];
    if (is_black_key(n))
        text[len++] = '#';
    return std::string(text, std::to_chars(text + len, text + sizeof text, note_octave(n)).ptr);  // one string made
}
