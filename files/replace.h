// Putting bytes into files so that no file of the user's is lost by any failure: one
// file, or a batch put in place whole.
#ifndef ZEB_FILES_REPLACE_H
#define ZEB_FILES_REPLACE_H

#include <cstddef>

#include "files/look.h"

enum replace_result { replace_done, replace_cant_open, replace_cant_write, replace_exists, replace_changed };

// One file of a batch: its name, its bytes, and whether it is written in place.
struct new_file {
    const char* name;
    const void* data;
    size_t size;
    bool in_place;
};

struct batch_result {
    replace_result result;  // replace_done, or what stopped the batch
    size_t failed;          // the file it stopped at
    size_t placed;          // files already in place then (only after a file-system fault)
    int why = 0;            // with replace_cant_open, the errno of the new file's creation;
                            // 0 where a name is refused by these rules, not by the system
};

// Writes every file of the batch to a new file beside it; only when all are written and
// closed are they put in place, in order. A failure before that removes every new file
// and changes nothing. With replace, a regular file is renamed over and a symbolic link
// followed (the link stays, the new file keeps the old one's access rights, a missing
// target is created); without it, a name that exists, even one that appeared meanwhile,
// gives replace_exists and nothing is put in place. A device or a pipe (in_place) is
// written where it stands after the new files are written and before any is put in
// place, while signals still end the run. The new files have no name until they are put
// in place where the file system allows; a signal that ends the process while a new
// file has a name of its own removes it first (set_signal_actions, files/tempfiles.h).
batch_result write_files(const new_file* files, size_t count, bool replace);

// One file, replacing what stands there: write_files with a batch of one, and
// replace_guard asked first.
replace_result replace_file(const char* name, const void* data, size_t size);

// Checks what a name leads to right before replace_file replaces it, while no new file
// exists, so that it may end the run. Null in unzeb.
typedef void (*replace_check)(const char* name, const file_look& look);
extern replace_check replace_guard;

#endif
