// In-process helpers: a kit reading a kit-file text, and captured standard output.
#ifndef ZEB_TESTS_CAPTURE_H
#define ZEB_TESTS_CAPTURE_H

#include <string>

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

// A fresh kit whose kit file holds text, with the error count reset.
class kit_reader {
public:
    explicit kit_reader(const std::string& text);
    ~kit_reader();
    kit_t kit;
    std::string rest();  // the unread rest of the current line

private:
    std::string path;
};

// For death tests, which look at standard error: send standard output there too.
void stdout_to_stderr();

// A death-test pattern that matches exactly text, taken literally.
std::string whole(const std::string& text);

#endif
