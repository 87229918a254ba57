// The command line: flags, the command word "kit", and the conversion it asks for.
#ifndef ZEB_DRIVER_ARGS_H
#define ZEB_DRIVER_ARGS_H

#include "model/fields.h"

class kit_t;

// What -c, -n and -x set, as the header would write it (-x is use-card = 1), or int_err
// where no flag was given: a header statement that overrides a flag is told.
struct kit_flags {
    int channel = int_err;
    int patch = int_err;
    int card = int_err;
};

// What zeb's command line asks for: the flags' values, and the kit file (av[0]) and,
// when given, the output file (av[1]) and any arguments after it.
struct zeb_command {
    kit_flags flags;
    int ac;
    char** av;
};

// Reads the command line; one zeb does not understand prints the usage text and ends the run.
zeb_command parse_args(int ac, char** av);
// Converts as cmd says, with the run's one kit.
void convert(const zeb_command& cmd);
// Deletes the kit convert made. zeb's kit lives until the process ends; a caller that
// runs one conversion after another in one process ends each kit with this.
void end_kit();
void parse_flags(kit_flags& flags, int& ac, char**& av);
int flag_int(int& ac, char**& av);
// Converts the kit file av[0] into the output file av[1], or the name derived from av[0].
void convert_kit(kit_t* kit, int ac, char** av);

#endif
