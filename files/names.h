// File names: the extension rule, folders, and opening and reading a file.
#ifndef ZEB_FILES_NAMES_H
#define ZEB_FILES_NAMES_H

#include <sys/types.h>

#include <cstdio>
#include <string>
#include <vector>

const int file_name_len = 128;  // file-name buffers: 127 characters and a terminator

bool has_ext(const char* name);
void strip_ext(char* name);
// Appends "." and ext when name has no extension. name is a file_name_len buffer;
// returns false, leaving it alone, when the result would not fit.
bool default_ext(char* name, const char* ext);
// arg into dest (file_name_len bytes) as it is; false when it is too long for a file name.
bool copy_name(char* dest, const char* arg);
// dest (file_name_len bytes) = arg with ext as its default extension, or with ext in place
// of its own extension. False when the name would not fit.
bool name_keeping_ext(char* dest, const char* arg, const char* ext);
bool name_replacing_ext(char* dest, const char* arg, const char* ext);
// An extension given with its dot, as zeb_sysex may be, without it.
const char* canonicalize_ext(const char* ext);
// The name after its last "/" or "\", the folder separators of the extension rule.
const char* without_folder(const char* name);
// Whether an argument names a directory by its trailing "/".
bool names_directory(const char* arg);
// dest (file_name_len bytes) = dir followed by name; false when it would not fit.
bool join_path(char* dest, const char* dir, const char* name);
bool is_directory(const char* name);
// Opens a file for reading in text mode; a directory counts as a file that cannot be opened.
// The stream has no buffer: its reader reads in blocks.
FILE* open_text_file(const char* name);
FILE* open_binary_file(const char* name);
// A file the run opened for reading with open_text_file or open_binary_file: the name it
// was opened by, and its device and inode, by which an output that would replace it is
// known whatever name or stream leads there. Each file once, by its first name.
struct file_read {
    std::string name;
    dev_t dev;
    ino_t ino;
};
const std::vector<file_read>& files_read();
// Up to n bytes, as many as the stream has now (a pipe's bytes come as they are
// written), with one read call: 0 at its end, -1 on a read error. A stream without a
// descriptor (in memory) is read through stdio.
long read_some(FILE* f, void* buf, size_t n);
// Reads the first bytes of a file, at most size: how many were read, or -1 when it
// cannot be opened.
long read_start(const char* name, void* buf, size_t size);
// Whether a relative file name leads out of its directory: it begins with "/" or
// has a ".." component.
bool outside_dir(const char* name);
// Whether a name read from the directory dir, glued to it as the side files are,
// could lead out of it: outside_dir, or dir and name joined have a ".." component
// that dir alone has not ("." and "./x" give "../x").
bool leaves_dir(const char* dir, const char* name);

#endif
