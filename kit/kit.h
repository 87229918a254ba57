// The kit: one drum kit on its way from the kit file to the sysex dump.
#ifndef ZEB_KIT_KIT_H
#define ZEB_KIT_KIT_H

#include <cstddef>
#include <cstdio>

#include "diag/errors.h"
#include "kit/kitdump.h"
#include "kit/layout.h"
#include "text/strdict.h"
#include "text/utils.h"

const int word_max = 32;     // longest word the lexer keeps
const int num_singles = 64;  // singles named in a singles file
const int bank_size = 16;    // singles in each bank A to D
const int num_chans = 8;     // output channels A to H
const int linelen = 1024;    // starting size of the kit-file line buffer
const int bufsize = dump_size;  // bytes in a sysex dump
const int max_key = 108;
const int min_key = 21;
const int num_keys = max_key - min_key + 1;
const int int_err = 9999;    // "no value" in integer fields and lexer results
const int uchar_err = 255;   // "no value" in byte fields
const int name_len = name_bytes + 1;  // kit name: 10 characters and a terminator
const int single_name_len = 11;  // characters of a single name that a singles file keeps
const int string_len = 128;  // a string value: 127 characters and a terminator
const size_t inbufsize = 1 << 16;  // block size for reading the kit file
// Bytes of a kit-file line before its line feed; a longer line is no text (a device
// such as /dev/zero, or a pipe fed without end), and reading stops there.
const size_t line_max = size_t(1) << 20;

// The identifiers of the kit file, indexing identifs. key_id to channel_id are also
// the fields of a field record, in order.
enum identif_t {
    midichan_id, patchnum_id, usecard_id, name_id, volume_id, output_id,
    singles_id, transpose_id, transfine_id,
    key_id, single_id, pitch_id, tune_id, level_id, channel_id,
    err_id
};

// Value kinds as bit flags; parsed values are only int_ty, string_ty or err_ty.
enum type_t {
    int_ty = 1, string_ty = 2, note_ty = 4, outchan_ty = 8, single_ty = 16, err_ty = 32
};

struct value_t {
    type_t type;
    union {
        int intd;
        char stringd[string_len];
    } dat;
};

struct bounds_t {
    int lo;
    int hi;
};
constexpr bounds_t no_bounds = {0, 0};

// Each identifier as a kit file writes it, the kinds of value it takes, and the range
// of its integer values as the kit file writes them; the string identifiers have none.
// The channel's range is that of the letter values (the value - letter_base) and of
// the stored output channel index.
struct identif_row {
    const char* name;
    int types;
    bounds_t bounds;
};
constexpr identif_row identifs[] = {
    {"MIDI-channel", int_ty, {1, 16}},
    {"patchnum", int_ty, {1, 16}},
    {"use-card", int_ty, {0, 1}},
    {"name", string_ty, no_bounds},
    {"volume", int_ty, {0, 100}},
    {"output", int_ty, {1, 16}},
    {"singles", string_ty, no_bounds},
    {"transpose", int_ty, {-115, 115}},
    {"transfine", int_ty, {-100, 100}},
    {"key", int_ty | note_ty, {min_key, max_key}},
    {"single", int_ty | string_ty | single_ty, {1, 64}},
    {"pitch", int_ty | note_ty, {0, 115}},
    {"tune", int_ty, {-50, 50}},
    {"level", int_ty, {0, 100}},
    {"channel", int_ty | outchan_ty, {0, 7}},
};
static_assert(sizeof identifs / sizeof identifs[0] == err_id, "one row for each identifier");

constexpr bool within(identif_t id, int v) { return v >= identifs[id].bounds.lo && v <= identifs[id].bounds.hi; }

// What a kit holds before its file says otherwise: the header's volume, and the
// values the body's first record starts from.
const int default_volume = 100;
const int default_pitch = 60;  // C3
const int default_tune = 0;
const int default_level = 100;
const int default_channel_index = 1;  // output channel B

// Notes: a note's number from its semitone above C (a flat may make it -1) and its
// octave, and back. C3 is 60, so note 0 is C-2.
const int octave_notes = 12;
const int lowest_octave = -2;
constexpr int note_number(int semitone, int octave) { return octave_notes * (octave - lowest_octave) + semitone; }
constexpr int note_octave(int number) { return number / octave_notes + lowest_octave; }
constexpr int note_semitone(int number) { return number % octave_notes; }

// How values are encoded on their way in. The lexers give an output channel letter
// A..H as 100..107 and an individual output In as 115 + n, apart from any stereo
// position; a channel value of 100..115 is a letter value, 108..115 out of range.
const int letter_base = 100;
const int indi_outs = 6;   // individual outputs I1 to I6
const int stereo_max = 7;  // stereo positions -7 to 7
const int indi_base = 115;
constexpr bool is_letter_value(int v) { return v >= letter_base && v <= indi_base; }
const int tune_bias = 50;  // the kit stores a tune of -50..50 as 0..100
// Singles and output patches are numbered from 1 in a kit file and stored from 0.
constexpr int index_of(int number) { return number - 1; }
constexpr int number_of(int index) { return index + 1; }

// One key's settings as they go into the dump, each byte as the dump holds it.
struct single_key {
    int assigned;   // 1 once a record was stored; an unassigned key is all zero
    uchar single;   // single number - 1, 0..63
    uchar pitch;    // note number 0..115
    uchar tune;     // tune + tune_bias, 0..100
    uchar level;    // 0..100
    uchar channel;  // output channel index 0..7 (A..H)
    int line;       // the line of the record that stored it
};

// How a side file could be opened, by open_side_file.
enum side_open { side_opened, side_outside, side_too_long, side_missing };

// Opens the side file name in the data directory dir, with ext added when name has no
// extension (none when ext is null); full gets the name tried. A name that could lead
// out of dir (a leading "/" or a ".." part) is not opened.
side_open open_side_file(const char* dir, const char* name, const char* ext, char* full, FILE*& f);

// The name of output patch number's file, output01.dat to output16.dat.
void outpatch_file_name(char* dest, size_t size, int number);

// Reads a singles file in dir by the kit file's rules (default extension .dat) into a
// new dictionary of single names to single numbers 1..64; null, with nothing
// reported, for a name that could lead out of dir.
string_dict* read_singles_file(const char* dir, const char* filename);

// Messages about the kit file: "line N: " for line line, then the text. This is the
// one place a kit-file message gets its line.
void line_warn(int line, const char* format, ...) ZEB_PRINTF(2, 3);
void line_error(int line, const char* format, ...) ZEB_PRINTF(2, 3);
[[noreturn]] void line_fatal(int line, const char* format, ...) ZEB_PRINTF(2, 3);

// Reports a kit-file value outside min..max at line lineno and hands it back unchanged.
int int_range(int val, int min, int max, int lineno);

class kit_t {
public:
    const char* data_dir;  // put directly in front of side-file names
    int midi_channel;  // 1..16, or int_err while unset
    int kit_patchno;   // 1..16, or int_err while unset
    // 1: the kit goes to internal memory, 0: to the external card. -x stores 0, and
    // "use-card = 1" inverts to 0, because the flag and the statement name the card.
    int int_vs_card;
    // What -c, -n and -x set, as the header would write it (-x is use-card = 1), or
    // int_err: a header statement that overrides a flag is told.
    int flag_channel;
    int flag_patchno;
    int flag_card;
    int transpose;
    int transp_fine;
    char* name;          // at most 10 characters
    uchar volume;        // 0..100
    uchar output_patch;  // output patch number - 1, or uchar_err while unset

    // Current values: what the next key record stores.
    int key;     // key index: key number - min_key
    int single;  // single number - 1; int_err until a record gives one
    int pitch;
    int tune;     // -50..50, stored + tune_bias
    int level;
    int channel;  // output channel index 0..7

    single_key* keyarr;
    unsigned long long free_keys[2];  // bit k % 64 of word k / 64: key index k is not assigned
    uchar* buf;

    // Line reader state. The line buffer grows to hold the longest physical line.
    char* line;
    size_t line_cap;
    char* curr;
    FILE* inh;
    char* inbuf;          // block read from the kit file, handed out line by line
    size_t in_pos;
    size_t in_len;
    int lineno;
    bool block_nul;       // the block read holds a NUL byte
    bool line_nul;        // the line last read held a NUL byte
    bool line_too_long;   // the line ran on for more than line_max bytes
    bool string_cut;      // the string last read was too long and has been cut
    int eofp;
    int eof_ok;
    int key_oct;
    int pitch_oct;

    // The output patch's destinations as numbers, in file order, and the channel
    // index 0..7 of each, so that a key's channel is found without writing it out.
    int dest_codes[num_chans];
    int dest_chans[num_chans];
    int dest_count;
    string_dict* single_names;

    // default_channel: the MIDI channel before the kit file gives one, or int_err.
    kit_t(const char* data_dir, int default_channel);
    ~kit_t();
    kit_t(const kit_t&) = delete;
    kit_t& operator=(const kit_t&) = delete;

    void read_kit(const char* infile);
    void read_kit(FILE* f);      // all that reading the kit file does, from f, which it closes
    void start_reading(FILE* f);  // the line reader reads f from here on, and closes it
    void write_kit(const char* outfile);
    kit_dump dump_of() const;  // the kit as its dump holds it

    // Side files (sidefiles.cpp).
    void read_outpatch(int out);
    void read_singles(const char* filename);
    int outchan_lookup(int chandest);
    int single_lookup(const char* singname);

    void eof_is_ok();
    int eof_isnot_ok();

    // Line reader and lexer (lex.cpp).
    void getline();
    // Moves past white space, on to the next line with text where this one has no
    // more. Inline: the lexer calls it before every token.
    void skipwhite()
    {
        while (char_white(*curr))
            curr++;
        if (!*curr)
            skip_to_text();
    }
    void skipline();
    int lex_text(const char* text);
    char wordbuf[word_max + 1];
    size_t word_len = 0;  // of the word in wordbuf
    char* lex_word();
    int lex_string(char* dest);
    int lex_int();
    int lex_note(int& default_oct);
    int lex_outchan();
    int lex_indi_out();
    int lex_single();

    // Assignments (assign.cpp).
    value_t hrhs;
    identif_t parse_lhs();
    value_t parse_rhs(identif_t lhs);
    int parse_assignment(identif_t& lhs, value_t& rhs);
    void run_statements(const char* end, void (kit_t::*exec)(identif_t, value_t));
    int type_ok(identif_t lhs, const value_t& rhs);
    int in_bounds(identif_t lhs, int value);
    int malformed_value();
    int expect_semicolon();
    void wrong_section();

    // Header (parsehed.cpp) and body (parsebod.cpp).
    void parse_header();
    void hdr_exec(identif_t lhs, value_t rhs);
    void parse_body();
    int parse_field(identif_t lhs);
    void bod_exec(identif_t lhs, value_t rhs);

private:
    bool read_physical_line();
    void skip_to_text();
    void skip_empty_lines();
    bool line_in_block();
    bool line_across_blocks();
    void gather(const char* start, size_t take, size_t& len);
    int number_after(const char* text, const char*& unused);
    void report_unused(const char* unused, int word_line);
    int word_value(int value, int lo, int hi, const char* unused, int word_line);
    void store_key();
    int find_free_key();
    void read_field_record();
    void read_braced_record();
    void set_channel(int value);
    void set_single(const value_t& rhs);
    void set_name(const char* text);
    bool key_ok;          // false once a bad key appeared in the record being read
};

#endif
