#include "driver/usage.h"

#include <cstdio>

#include "diag/errors.h"

// The usage text as zeb has always printed it, word for word. Its "template" and
// "help" lines are part of that fixed text, not commands: zeb runs only "kit", and
// prints this text for any other word, those two included.
static const char* const usage[] = {
    "Usage: zeb <flags> <command> <arguments>\n",
    "Commands:\n",
    "   zeb [-c <channel>] [-n <patch number>] [-x]  kit  <kit file> [<output file>]\n",
    "\t \t-c: the XD-5's MIDI channel.\n",
    "\t\t-n: the kit patch's patch-number.\n",
    "\t\t-x: use the external card.\n",
    "      Makes a binary sysex file from the kit file.\n",
    "\n",
    "   zeb [flags] template <kit file>\n",
    "      Writes a commented template kit file.\n",
    "      Flags are the same as for the KIT command.\n",
    "\n",
    "   zeb help\n",
    "      Displays this help.\n",
    "\n",
    "Examples:\n",
    "   zeb -n16 kit disco666\n",
    "      Converts disco666.kit to disco666.bin, a sysex dump.\n",
};

void help()
{
    for (const char* text : usage)
        std::fputs(text, stdout);
    tagline();
    zeb_exit(1);
}

void tagline() { std::puts("zeb " ZEB_VERSION ": kit files to XD-5 sysex dumps."); }
