/*
 * Formats output patch file names with two-digit numbers: 3 gives output03.dat.
 */
#include "model/identifs.h"

#include <cstdio>

void outpatch_file_name(char* dest, size_t size, int number) { std::snprintf(dest, size, "output%02d.dat", number); }
