// What a file name leads to, and the rules that follow from it: what is written where
// it stands, what may not be written at all, and the name an output argument gives.
#ifndef ZEB_FILES_LOOK_H
#define ZEB_FILES_LOOK_H

#include <sys/stat.h>

#include <string>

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
// open", and so does a name that names no existing file in /dev or a folder beneath it
// (but /dev/shm), by the folder the system finds (created_in_dev), which is never created.
bool written_in_place(const file_look& look);

// What that rule never writes: a block device, a socket or a directory, and a new
// file in /dev.
bool never_written(const file_look& look);

// Whether a regular file that exists may not be written by the user (root may write any).
bool write_protected(const file_look& look);

// dest (file_name_len bytes) = an output-file argument as the file's name: as it stands when
// it is written in place, else with ext as its default extension. False when it does not fit.
bool output_name(char* dest, const char* arg, const char* ext);

// Whether name leads to the file that st describes.
bool same_file(const char* name, const struct stat& st);

// The folder of a path: "." for a bare name, "/" for a name in the root.
std::string folder_of(const std::string& path);

#endif
