// The one way the program ends a run early. It lives in its own file so that a
// test or fuzz build can link its own ending in place of this one.
#include <cstdlib>

#include "driver/errors.h"

void zeb_exit(int status) { std::exit(status); }
