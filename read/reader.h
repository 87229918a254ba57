// The kit-file reader: the line reader, which hands out the kit file's lines where they
// lie in the block read, and the lexer, which reads tokens from them and ends a line at
// its comment as it meets it. Every lexer skips white space first and consumes what it
// recognises; nothing is ever pushed back.
#ifndef ZEB_READ_READER_H
#define ZEB_READ_READER_H

#include <cstddef>
#include <cstdio>
#include <cstring>
#include <string>

#include "diag/cap.h"
#include "diag/errors.h"
#include "diag/msglog.h"
#include "model/outchan.h"
#include "text/utils.h"

const int word_max = 32;     // longest word the lexer keeps
const size_t line_start_cap = 1024;  // starting size of the line buffer
const size_t inbufsize = 1 << 16;    // block size for reading the kit file
// Bytes of a kit-file line before its line feed; a longer line is no text (a device
// such as /dev/zero, or a pipe fed without end), and reading stops there.
const size_t line_max = size_t(1) << 20;

// A place in the kit file: its line, and the column of a byte of it, counted from 1.
struct text_place {
    int line;
    int column;
};

// Reports a kit-file value outside min..max, about where, and hands it back unchanged.
int int_range(int val, int min, int max, const msg_where& where);

// Line line of the kit file being read, as its messages show it ("line N: "): the one
// place a kit-file message gets its line. kit_span adds the columns of a value,
// statement or record from from to to, when it lies on that line.
msg_where kit_line(int line);
msg_where kit_span(int line, text_place from, text_place to);

// From to to as the message log writes a place: "line": .., "column": .., "end_line": ..,
// "end_column": .., the end just past the last byte; span_json puts them in braces.
std::string span_members(text_place from, text_place to);
std::string span_json(text_place from, text_place to);

// A word as the lexer read it: where it stands, and its first word_max characters at
// most, which are all that its value and its messages use.
struct word_span {
    const char* text;
    size_t len;
};

// What lex_string found: a string, read; no opening quote; or a string that does not end
// on its line, reported and skipped past the next ";".
enum lex_string_result { string_read, no_string, string_unended };

class kit_reader {
public:
    kit_reader();
    ~kit_reader();
    kit_reader(const kit_reader&) = delete;
    kit_reader& operator=(const kit_reader&) = delete;

    // Reads f from here on, and closes it when done with it.
    void start(FILE* f);
    int line_number() const { return lineno; }
    // Whether the kit file has no more lines.
    bool at_end() const { return ended; }
    // The unread rest of the current line, up to its comment.
    std::string rest() const;
    // Where the cursor stands.
    text_place place() const { return {lineno, int(curr - line) + 1}; }
    // For a reader of its own that goes through the current line's bytes: the cursor,
    // and a move of the cursor on to a later byte of the line. The line ends at a NUL
    // byte; a "/" may start its comment.
    const char* cursor() const { return curr; }
    // The bytes moved over must hold an even number of double quotes: the count of the
    // line's quotes before the cursor, which tells a comment from a string, then holds on.
    void move_over_record(const char* p)
    {
        if (quotes_to <= curr) {
            outside_quotes(curr);
            quotes_to = p;
        }
        curr = p;
    }

    // The end of the kit file is fatal unless a permission is open: each eof_is_ok
    // opens one, each eof_isnot_ok closes one and tells whether the file has ended.
    void eof_is_ok() { eof_permits++; }
    bool eof_isnot_ok()
    {
        eof_permits--;
        return ended;
    }

    // Reads the next line; the end of the file is fatal unless a permission is open.
    void getline();
    // Moves past white space, on to the next line with text where this one has no
    // more. Inline: the lexer calls it before every token.
    void skipwhite()
    {
        while (char_white(*curr))
            curr++;
        if (char_is(*curr, line_end_bit) && at_line_end(curr))
            skip_to_text();
    }
    // Error recovery: moves just past the next ";", which may be on a later line.
    void skipline();

    // The lexer (lex.cpp).
    // The literal text, skipping white space first; no word boundary is needed after
    // it: "keys:abc" matches "keys:". Inline, as the parsers call it for every
    // punctuation mark: most calls fail at the first byte, and most literals are one
    // character.
    bool lex_text(const char* text)
    {
        skipwhite();
        if (*curr != text[0])
            return false;
        size_t len = text[1] ? std::strlen(text) : 1;
        if (len > 1 && std::strncmp(curr, text, len) != 0)
            return false;
        curr += len;
        return true;
    }
    word_span lex_word();
    lex_string_result lex_string(char* dest);
    bool string_was_cut() const { return string_cut; }
    int lex_int();
    int lex_note(int& default_oct);
    outchan lex_outchan();
    outchan lex_indi_out();
    int lex_single();

private:
    // Where the current line ends for the lexer: at a NUL byte (the one after the line
    // feed that ends the line in the block, or one in the text), or at its comment, a
    // "//" outside double quotes. Inline, as every lexer loop asks it.
    bool at_line_end(const char* p)
    {
        return *p == '\0' || (*p == '/' && p[1] == '/' && outside_quotes(p));
    }
    bool outside_quotes(const char* p);
    word_span word_here();
    void release_line();
    bool read_physical_line();
    void skip_to_text();
    void skip_empty_lines();
    bool line_in_block();
    bool line_across_blocks();
    void gather(const char* start, size_t take, size_t& len);
    int number_after(const char* text, const char*& unused);
    void keep_word();
    void report_unused(const char* unused);
    int word_value(int value, int lo, int hi, const char* unused);

    const char* line;  // the current line: in the block read, or in line_buf
    const char* curr;  // the cursor in line
    // A line that runs across blocks is gathered here, without its comment; the buffer
    // grows to hold the longest such line.
    char* line_buf;
    size_t line_cap;
    FILE* file = nullptr;
    // The block read from the kit file, with room for one byte more: a line lying whole
    // in it is ended by a NUL byte put just after its line feed, over the first byte of
    // the next line, which is kept in held_byte until the line is done with.
    char* inbuf;
    size_t in_pos = 0;
    size_t in_len = 0;
    char* held = nullptr;
    char held_byte = 0;
    // How many double quotes the current line holds before quotes_to: odd or even.
    const char* quotes_to;
    bool quotes_odd = false;
    int lineno = 0;
    bool block_nul = false;      // the block read holds a NUL byte
    bool line_nul = false;       // the line last read held a NUL byte
    bool line_too_long = false;  // the line ran on for more than line_max bytes
    bool string_cut = false;     // the string last read was too long and has been cut
    bool ended = false;           // the file has no more lines
    int eof_permits = 0;         // open permissions for the file to end
    word_span word = {"", 0};  // the word last read
    char wordbuf[word_max];    // a copy of it, once the lexer reads on past its line
    text_place word_from = {0, 0};  // where the word last read stands, whole
    text_place word_to = {0, 0};
    text_place value_end = {0, 0};  // where the value of the word last read ends
    message_cap nul_lines{flood_limit};     // lines told of their NUL byte
    message_cap unused_words{flood_limit};  // words told of the characters their value leaves
};

#endif
