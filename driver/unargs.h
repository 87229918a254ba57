// unzeb's command line: flags, file names, and the run they drive.
#ifndef ZEB_DRIVER_UNARGS_H
#define ZEB_DRIVER_UNARGS_H

// Runs unzeb on its arguments and returns the exit status.
int unzeb_run(int ac, char** av);

#endif
