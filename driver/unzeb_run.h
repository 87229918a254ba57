// unzeb's run: its command line, the sysex files it reads and checks, and the kit files or listings it writes.
#ifndef ZEB_DRIVER_UNZEB_RUN_H
#define ZEB_DRIVER_UNZEB_RUN_H

// Runs unzeb on its arguments and returns the exit status.
int unzeb_run(int ac, char** av);

#endif
