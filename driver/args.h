// The command line: flags, the command word "kit", and the conversion it drives.
#ifndef ZEB_DRIVER_ARGS_H
#define ZEB_DRIVER_ARGS_H

class kit_t;

void parse_args(int ac, char** av);
// Deletes the kit parse_args made. zeb's kit lives until the process ends; a caller
// that runs one conversion after another in one process ends each kit with this.
void end_kit();
void parse_flags(kit_t* kit, int& ac, char**& av);
int flag_int(int& ac, char**& av);
void make_kit(kit_t* kit, int ac, char** av);

#endif
