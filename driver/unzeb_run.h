// unzeb's run: its command line, the sysex files it reads and checks, and the kit files or listings it writes.
#ifndef ZEB_DRIVER_UNZEB_RUN_H
#define ZEB_DRIVER_UNZEB_RUN_H

#include <string>

// Runs unzeb on its arguments and returns the exit status.
int unzeb_run(int ac, char** av);

// What the kit file read from the dump for that patch gets before its ".kit" when one
// sysex file holds several dumps: "-03" for internal patch 3, "-card03" for card patch 3.
std::string patch_suffix(int patch, bool card);

#endif
