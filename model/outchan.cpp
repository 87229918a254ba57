#include "model/outchan.h"

#include <cstdio>

const int letter_code = 100;  // the number that stands for letter A
const int indi_code = 115;    // the number that stands for I0, one below I1's

outchan chan_of_number(int n)
{
    if (n >= letter_code && n <= indi_code)
        return letter_chan(n - letter_code);
    if (n > indi_code)
        return indi_chan(n - indi_code);
    return stereo_chan(n);
}

outchan chan_of_indi(int n) { return n >= 1 ? indi_chan(n) : chan_of_number(indi_code + n); }

std::string channel_letter(int index) { return std::string(1, char('A' + index)); }

std::string destination_text(outchan dest)
{
    char text[16];
    std::snprintf(text, sizeof text, dest.kind == chan_indi ? "I%d" : "%+d", dest.number);
    return text;
}
