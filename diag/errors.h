// Diagnostics: every problem is reported as one line, on standard output for zeb.
#ifndef ZEB_DIAG_ERRORS_H
#define ZEB_DIAG_ERRORS_H

#include <cstdarg>
#include <cstdio>
#include <string>

// Errors reported since the run began (or since reset_errors); any error stops the output.
extern int err_count;
void reset_errors();
const int max_errs = 10;

#define ZEB_PRINTF(f, a) __attribute__((format(printf, f, a)))

void warn(const char* format, ...) ZEB_PRINTF(1, 2);
void error(const char* format, ...) ZEB_PRINTF(1, 2);
[[noreturn]] void fatal(const char* format, ...) ZEB_PRINTF(1, 2);

// How grave a message is: a warning changes nothing, an error is counted and stops the
// output, a fatal message ends the run.
enum severity_t { warning_sev, error_sev, fatal_sev };

// The one reporting function: a message about where, its place in front of the text as
// where.form shows it ("line 3: ", "output01.dat line 2: ", "rock.syx: byte 97 (volume): "),
// and the same place, columns and all, in the message log. A fatal message ends the run
// with zeb_exit(1).
struct msg_where;
void report_at(severity_t severity, const msg_where& where, const char* format, ...) ZEB_PRINTF(3, 4);

// Where the lines go and what stands in front of each message. zeb's is standard
// output with "warning: ", "error: " and "fatal: "; a program whose standard output
// carries data sends them elsewhere.
struct diag_style {
    const char* program;  // names the program where a message must stand alone
    FILE* stream;
    const char* warn_lead;
    const char* error_lead;
    const char* fatal_lead;
    bool error_limit;  // the run ends at the error after max_errs
};
void set_diag_style(const diag_style& style);

// unzeb's style, on stream: every line behind "unzeb: ", and no error limit, since every
// fault of every dump is told.
diag_style unzeb_diag_style(FILE* stream);

// Where a program whose standard output carries data sends its messages. Where standard
// output and standard error are one file (a terminal, a pipe, a file that 2>&1 shares),
// standard output itself: lines and messages then keep their order without a write of
// their own each. Elsewhere standard error, in whole lines, several to a write and no
// write longer than PIPE_BUF, so that lines of two runs that share it never cut into
// each other; nothing orders two files, so standard output is not flushed before it.
FILE* messages_beside_data();

// Sends what was printed so far, lines and messages, on its way: before a read that may
// wait on a pipe, and at the end of the run.
void flush_output();
// The same for the messages alone, where standard error carries them: standard output
// stays in its buffer.
void flush_messages();

// Standard output in writes of up to 64 KiB where it is no terminal (a terminal keeps
// its line at a time): a bank's listing may run to a million lines. Called before
// anything is written to it.
void buffer_standard_output();

// The style in use.
const diag_style& current_diag_style();

// The stream the style's messages go to.
FILE* diag_stream();

// text with every control byte as \xHH, as the messages show it: for names of the
// user's that a program prints as data, not as a message.
std::string escape_controls(const char* text);

// Ends the process with status (through the normal exit path: output is flushed).
// A failure to write standard output ends it with status 1 instead.
[[noreturn]] void zeb_exit(int status);

#endif
