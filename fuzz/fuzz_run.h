// Shared by the fuzz targets: one conversion per input, run in-process, and the
// promises every run must keep, checked after it.
#ifndef ZEB_FUZZ_FUZZ_RUN_H
#define ZEB_FUZZ_FUZZ_RUN_H

#include <cstddef>
#include <string>
#include <vector>

// What the fuzz build's zeb_exit throws: a run that ended early, with its status.
struct run_ended {
    int status;
};

// A private directory for the run's files, made once per fuzzing process.
const std::string& work_dir();

void write_bytes(const std::string& path, const unsigned char* data, size_t size);
// A copy of the file from (read once in a process, as it does not change) at to.
void copy_in(const std::string& from, const std::string& to);

// A whole file's bytes; empty when it cannot be read.
std::string read_text(const std::string& path);
std::vector<unsigned char> read_all(const std::string& path);  // the same, as bytes

// Whether a name from the input stays inside the work directory: not absolute, no
// ".." component. An empty name (the current directory, as an empty zeb_dir) does.
bool stays_inside(const std::string& name);

// The lowest free descriptor: it grows if a run leaves a file open.
int lowest_free_fd();

// A sound dump: 462 bytes, the fixed bytes, data below 0x80, the right checksum.
bool well_formed(const std::vector<unsigned char>& dump);

// Converts kit_path to out_path the way "zeb kit <kit> <out>" does, with the data
// directory set to work_dir(). Returns the exit status the program would have.
int convert(const std::string& kit_path, const std::string& out_path);

// Deletes the kit that convert (driver/args.h) made, so that the next run in the
// process starts with a kit of its own; defined beside that kit in driver/args.cpp.
void end_kit();

// Aborts, so that the fuzzer records the input, unless the run kept its promises:
// status 0 leaves a well-formed 462-byte dump, status 1 leaves no output, and no
// temporary file or open file outlives the run.
void check_outcome(int status, const std::string& out_path);

#endif
