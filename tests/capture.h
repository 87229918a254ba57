// In-process helpers: a kit reading a kit-file text, and captured standard output.
#ifndef ZEB_TESTS_CAPTURE_H
#define ZEB_TESTS_CAPTURE_H

#include <string>

#include "diag/errors.h"
#include "kit/kit.h"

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

// A fresh kit whose kit file, read from memory, holds text; diagnostics are reset.
class kit_reader {
    std::string text;  // the kit file's bytes: must outlive the kit, which closes its FILE*

public:
    explicit kit_reader(const std::string& kit_text);
    kit_t kit{"", int_err};
    std::string rest();  // the unread rest of the current line
};

// For death tests, which look at standard error: send standard output there too.
void stdout_to_stderr();

// A death-test pattern that matches exactly text, taken literally.
std::string whole(const std::string& text);

#endif
