// In-process tests of unzeb's modules: its messages, as unzeb prints them, collected.
#ifndef ZEB_TESTS_DIAG_CAPTURE_H
#define ZEB_TESTS_DIAG_CAPTURE_H

#include <cstdio>
#include <string>

#include "capture.h"
#include "diag/errors.h"

// While it lives, warnings and errors go to a file with unzeb's leads, and the error
// count starts from nothing, so that no run of cases reaches "too many errors.".
class diag_capture {
public:
    diag_capture() : saved(current_diag_style()) { reset(); }
    ~diag_capture()
    {
        set_diag_style(saved);
        std::fclose(f);
    }
    diag_capture(const diag_capture&) = delete;
    diag_capture& operator=(const diag_capture&) = delete;

    // Everything reported since the last reset, and a fresh start.
    std::string take()
    {
        std::fflush(f);
        std::string text;
        std::rewind(f);
        int c;
        while ((c = std::getc(f)) != EOF)
            text += char(c);
        reset();
        return text;
    }

private:
    void reset()
    {
        if (f)
            std::fclose(f);
        f = std::tmpfile();
        reset_errors();
        set_diag_style(unzeb_diag_style(f));
    }
    diag_style saved;
    FILE* f = nullptr;
};

#endif
