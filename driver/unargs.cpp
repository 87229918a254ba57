/*
 * Gives exit status 2 whatever the arguments, which stay unread.
 */
#include "driver/unargs.h"

// The status misuse() also ends with.
int unzeb_run(int, char**) { return 2; }
