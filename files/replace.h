// Putting bytes into files so that no file of the user's is lost by any failure, and
// what the output names lead to.
#ifndef ZEB_FILES_REPLACE_H
#define ZEB_FILES_REPLACE_H

#include <sys/stat.h>

#include <cstddef>
#include <string>

enum replace_result { replace_done, replace_cant_open, replace_cant_write, replace_exists };

// What a name leads to, its symbolic links followed by hand as the kernel would follow
// them: a link in a sticky, world-writable directory only when it belongs to the caller
// or to the directory's owner. A name of an open descriptor (/dev/stdout, /dev/stderr,
// /dev/stdin, /dev/fd/N, /proc/self/fd/N) leads to that descriptor, whatever it is open on.
struct file_look {
    std::string path;      // the file the name leads to: the name itself unless it is a link
    bool exists = false;   // whether path exists (the descriptor is open); st then holds its status
    bool refused = false;  // a link that may not be followed, a loop, or an unreadable link
    int fd = -1;           // the descriptor the name names, or -1
    struct stat st = {};
};
file_look look_at(const char* name);

// The one rule for what is written where it stands, not replaced, and keeps its name as
// given (no extension added): a character device (a MIDI port, /dev/null), a pipe, and
// an open descriptor named as above, written at its own position. Nothing else that is
// not a regular file is written: a block device, a socket or a directory gives "can't
// open", and so does a name under /dev/ (but /dev/shm/) that names no existing file,
// which is never created.
bool written_in_place(const file_look& look);

// Whether a regular file that exists may not be written by the user (root may write any).
bool write_protected(const file_look& look);

// dest (file_name_len bytes) = an output-file argument as the file's name: as it stands when
// it is written in place, else with ext as its default extension. 0 when it does not fit.
int output_name(char* dest, const char* arg, const char* ext);

// Reads the first bytes of a file, at most size: how many were read, or -1 when it
// cannot be opened.
long read_start(const char* name, void* buf, size_t size);

// Whether name leads to the file that st describes.
bool same_file(const char* name, const struct stat& st);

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
};

// Writes every file of the batch to a new file beside it; only when all are written and
// closed are they put in place, in order. A failure before that removes every new file
// and changes nothing. With replace, a regular file is renamed over and a symbolic link
// followed (the link stays, the new file keeps the old one's access rights, a missing
// target is created); without it, a name that exists, even one that appeared meanwhile,
// gives replace_exists and nothing is put in place. A device or a pipe (in_place) is
// written where it stands after the new files are written and before any is put in
// place, while signals still end the run. A signal that ends the process while new
// files exist removes them first.
batch_result write_files(const new_file* files, size_t count, bool replace);

// One file, replacing what stands there: write_files with a batch of one, and
// replace_guard asked first.
replace_result replace_file(const char* name, const void* data, size_t size);

// Checks what a name leads to right before replace_file replaces it, while no new file
// exists, so that it may end the run. Null in unzeb.
typedef void (*replace_check)(const char* name, const file_look& look);
extern replace_check replace_guard;

// Called with each new file's name after it is written and closed, before any is put
// in place. Null in the programs; tests use it to act inside that window.
extern void (*before_rename_hook)(const char* tmpname);

// Called at start-up: every signal that would end the run removes the new files
// first, and a file-size limit fails a write instead of killing the process.
void set_signal_actions();

#endif
