// zeb's usage text and tagline.
#ifndef ZEB_DRIVER_USAGE_H
#define ZEB_DRIVER_USAGE_H

// Prints the usage text and the tagline, then ends the run with status 1.
[[noreturn]] void help();
void tagline();

#endif
