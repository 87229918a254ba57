// In-process helpers: a kit reader reading a kit-file text, and captured standard output.
#ifndef ZEB_TESTS_CAPTURE_H
#define ZEB_TESTS_CAPTURE_H

#include <string>

#include "diag/errors.h"
#include "model/header.h"
#include "model/keys.h"
#include "read/parse_body.h"
#include "read/parse_header.h"
#include "read/reader.h"
#include "read/sidefiles.h"

// Collects what is printed on standard output while it lives.
class stdout_capture {
public:
    stdout_capture();
    ~stdout_capture();
    std::string text();  // everything printed so far

private:
    int saved_fd;
    int file_fd;
};

// A fresh reader whose kit file, read from memory, holds text; diagnostics are reset.
class memory_reader {
    std::string text;  // the kit file's bytes: must outlive the reader, which closes its FILE*

public:
    explicit memory_reader(const std::string& kit_text);
    kit_reader in;
    char string[string_len];  // where a test has a string read
    std::string rest() { return in.rest(); }  // the unread rest of the current line
    std::string word()                        // the next word, as the lexer keeps it
    {
        word_span w = in.lex_word();
        return std::string(w.text, w.len);
    }
};

// The parts a kit combines, fresh, with its kit file read from memory and no data directory.
struct kit_parts {
    explicit kit_parts(const std::string& kit_text) : r(kit_text) {}
    memory_reader r;
    kit_header header;
    side_names sides{""};
    key_table keys;
};

// An output channel as a test row writes it: "letter 1" for B, "I2" or "+3" for a
// destination, "none" when no channel was read.
std::string described(outchan c);

// A FILE* over a copy of text, for a kit to read; it lives as long as the FILE*.
FILE* memory_file(const std::string& text);

// For death tests, which look at standard error: send standard output there too.
void stdout_to_stderr();

// A death-test pattern that matches exactly text, taken literally.
std::string whole(const std::string& text);

#endif
