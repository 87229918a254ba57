// Hooks of the program's code that only the tests set; the programs leave them null.
#ifndef ZEB_TESTS_SEAMS_H
#define ZEB_TESTS_SEAMS_H

// Called with each new file's name after it is written and closed, before any is put
// in place (files/replace.cpp): a test acts inside that window.
extern void (*before_rename_hook)(const char* tmpname);

#endif
