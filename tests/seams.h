// Hooks of the program's code that only the tests set; the programs leave them null.
#ifndef ZEB_TESTS_SEAMS_H
#define ZEB_TESTS_SEAMS_H

// Called with each new file's name (/proc/self/fd/<fd> for an unnamed one) after it is
// written and synced, before any is put in place (files/replace.cpp): a test acts
// inside that window.
extern void (*before_rename_hook)(const char* tmpname);

// Called with the short-lived name of a new file right before it is renamed over an
// old file.
extern void (*before_old_replaced_hook)(const char* tmpname);

// Whether new files are made unnamed where the file system can (files/tempfiles.cpp);
// off, every new file is named, as on a file system that cannot.
extern bool unnamed_new_files;

#endif
