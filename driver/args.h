// The command line: flags, the command word "kit", and the conversion it asks for.
#ifndef ZEB_DRIVER_ARGS_H
#define ZEB_DRIVER_ARGS_H

#include "model/header.h"

class kit_t;

// What zeb's command line asks for: the flags' values, and the kit file (av[0]) and,
// when given, the output file (av[1]) and any arguments after it.
struct zeb_command {
    kit_flags flags;
    int ac;
    char** av;
};

// Reads the command line; one zeb does not understand prints the usage text and ends the run.
zeb_command parse_args(int ac, char** av);
// Converts as cmd says, with the run's one kit, which lives until the process ends.
void convert(const zeb_command& cmd);
// Converts the kit file av[0] into the output file av[1], or the name derived from av[0].
void convert_kit(kit_t* kit, int ac, char** av);

#endif
