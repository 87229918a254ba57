// Putting bytes into a file so that the file it replaces survives any failure.
#ifndef ZEB_TEXT_REPLACE_H
#define ZEB_TEXT_REPLACE_H

#include <cstddef>

enum replace_result { replace_done, replace_cant_open, replace_cant_write };

// Writes size bytes as the whole of the file name. A regular file is replaced by a
// new file written beside it and renamed over it; a symbolic link is followed (the
// link stays, and a link whose target does not exist yet creates it) and the new
// file keeps the access rights of the old one. Devices and pipes are written in
// place. SIGINT, SIGTERM or SIGHUP while the new file is being written remove it
// before the process ends by the signal.
replace_result replace_file(const char* name, const void* data, size_t size);

// Called with the new file's name after it is written and closed, just before it
// is renamed over the old one. Null in zeb; tests use it to act inside that window.
extern void (*before_rename_hook)(const char* tmpname);

// Lets a file-size limit fail a write instead of killing the process; called at start-up.
void write_errors_not_signals();

#endif
