// End-to-end runs of the built zeb binary in a fresh temporary directory.
#ifndef ZEB_TESTS_HARNESS_H
#define ZEB_TESTS_HARNESS_H

#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

typedef std::vector<unsigned char> bytes;

struct run_spec {
    const char* program = ZEB_BINARY;                   // the binary run
    std::vector<std::string> args;                      // after the program name
    std::map<std::string, std::string> files;           // path in the temp dir -> contents
    std::map<std::string, std::string> env;             // the whole environment
    std::string output = "";                            // file whose bytes to return
    std::function<void(const std::string& dir)> setup;  // runs after files are written
    std::function<void(const std::string& dir)> inspect;  // runs after zeb ended, before cleanup
    std::function<void(const std::string& dir)> undo;     // runs after inspect, after every run (also the
                                                          // second, with zeb_messages): undoes what setup did
                                                          // that removing the directory cannot
                                                          // (an immutable flag)
    long fsize_limit = -1;                              // RLIMIT_FSIZE in bytes, if >= 0
    long as_limit = -1;                                 // RLIMIT_AS in bytes, if >= 0; see sanitized()
    int timeout_s = 60;
    std::string stdout_path = "";                       // standard output to this file (in the temp dir
                                                        // when relative), not captured
    bool other_user = false;  // run as other_uid, on files it owns; needs can_run_as_other_user()
};

struct run_result {
    std::string out;                    // standard output
    std::string err;                    // standard error: unzeb's messages; zeb's only when
                                        // it cannot write standard output
    int status = -1;                    // exit status, or 128 + signal
    std::optional<bytes> dump;          // contents of spec.output, if it exists
    std::vector<std::string> files;     // every file left in the temp dir, sorted
};

run_result run_zeb(const run_spec& spec);

// A user who is not root, for the cases that file permissions decide: root may read
// and write any file. Only root can run a program as that user; the built programs are
// run from copies that user may reach.
const unsigned other_uid = 65534;
bool can_run_as_other_user();

// For a case that permissions decide: as root, spec runs as other_uid. False when that
// is needed and cannot be done; the test then skips with not_root_skip.
bool as_user_not_root(run_spec& spec);
const char* const not_root_skip = "permissions do not stop root, and the programs cannot run here as a user who is not root";

// Whether strace can trace a program here (it is installed, and the system lets it),
// for the tests that count or fail a program's system calls.
bool can_strace();

// Whether this build has AddressSanitizer, whose shadow memory no address-space limit holds.
bool sanitized();

// The usage text and the tagline, as printed after a misuse of the command line.
extern const char* const usage_text;
extern const char* const tagline_text;

// Writes a file, creating its directories.
void write_file(const std::string& path, const std::string& contents);
// A whole file's bytes; empty when it cannot be read.
bytes read_bytes(const std::string& path);
std::string file_text(const std::string& path);

// Makes a character device of its own at path, as the system's null device (minor 3) or
// full device (minor 7), so that no test writes to a device that others use. Only root
// may make one: false otherwise.
const unsigned null_device = 3;
const unsigned full_device = 7;
bool make_private_device(const std::string& path, unsigned minor);
bool is_char_device(const std::string& path);
// Whether this run may make private devices; a test that needs one skips otherwise.
bool can_make_devices();

#endif
