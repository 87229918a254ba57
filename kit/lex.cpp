// The kit-file line reader and lexer. Every lexer skips white space first and
// consumes what it recognises; nothing is ever pushed back.
#include <climits>
#include <cstdlib>
#include <cstring>

#include "diag/errors.h"
#include "kit/kit.h"
#include "text/utils.h"

static const int pitchclass[7] = {9, 11, 0, 2, 4, 5, 7};  // A to G

// Makes room in line for need bytes; the buffer only ever grows.
static void reserve_line(char*& line, size_t& cap, size_t need)
{
    if (need <= cap)
        return;
    while (need > cap)
        cap *= 2;
    line = static_cast<char*>(myrealloc(line, cap));
}

// Whether the len bytes at text hold a NUL byte, given where their comment starts:
// the comment search stops at a NUL, so only a comment can hide one.
static bool holds_nul(const char* text, size_t keep, size_t len)
{
    return keep < len && (text[keep] == '\0' || std::memchr(text + keep, '\0', len - keep));
}

// Puts the len bytes of a line at text into line, without its comment, and
// terminates it; text may be line itself. Returns how many bytes were kept.
// Inline: it runs for every line.
static inline size_t keep_before_comment(char*& line, size_t& line_cap, const char* text, size_t len)
{
    size_t keep = comment_start(text, len);
    if (text != line) {
        reserve_line(line, line_cap, keep + 1);
        std::memcpy(line, text, keep);
    }
    line[keep] = '\0';
    return keep;
}

// Most lines lie whole in the block read: only their text before the comment is
// copied, so a comment line costs no copy and no second scan. Its comment is only
// searched for a NUL byte when the block holds one.
bool kit_t::line_in_block()
{
    const char* start = inbuf + in_pos;
    size_t avail = in_len - in_pos;
    const char* nl = avail ? static_cast<const char*>(std::memchr(start, '\n', avail)) : nullptr;
    if (!nl)
        return false;
    size_t take = size_t(nl - start) + 1;
    size_t keep = keep_before_comment(line, line_cap, start, take);
    line_nul = block_nul && holds_nul(start, keep, take);
    in_pos += take;
    return true;
}

// Appends the take bytes at start to the len bytes gathered in line, up to a NUL
// byte: what follows a NUL is never kept, so an endless line of them costs nothing.
void kit_t::gather(const char* start, size_t take, size_t& len)
{
    if (line_nul)
        return;
    const char* nul = static_cast<const char*>(std::memchr(start, '\0', take));
    size_t keep = nul ? size_t(nul - start) : take;
    reserve_line(line, line_cap, len + keep + 1);
    std::memcpy(line + len, start, keep);
    len += keep;
    line_nul = nul != nullptr;
}

// A line that runs past the block is gathered whole, block by block; its comment
// can start in any block, so it is cut once the line is complete. A line longer
// than line_max is given up there, so that memory and time stay bounded.
bool kit_t::line_across_blocks()
{
    size_t len = 0;
    size_t consumed = 0;
    line_nul = line_too_long = false;
    for (;;) {
        if (in_pos == in_len) {
            in_len = std::fread(inbuf, 1, inbufsize, inh);
            in_pos = 0;
            if (in_len < inbufsize && std::ferror(inh))
                fatal("can't read input file.");  // what was read is no whole kit file
            if (in_len == 0)
                break;
            block_nul = std::memchr(inbuf, '\0', in_len) != nullptr;
        }
        const char* start = inbuf + in_pos;
        size_t avail = in_len - in_pos;
        const char* nl = static_cast<const char*>(std::memchr(start, '\n', avail));
        size_t take = nl ? size_t(nl - start) + 1 : avail;
        if (consumed + take - (nl ? 1 : 0) > line_max) {
            line_too_long = true;
            break;
        }
        gather(start, take, len);
        in_pos += take;
        consumed += take;
        if (nl)
            break;
    }
    if (consumed == 0 && !line_too_long)
        return false;
    keep_before_comment(line, line_cap, line, len);  // gather has seen every byte, a NUL byte in the comment too
    return true;
}

// Reads one physical line into line, without its comment; the line feed stays
// when the line has no comment. Returns false, leaving line alone, when the file
// has no more characters.
bool kit_t::read_physical_line() { return line_in_block() || line_across_blocks(); }

// The end of the kit file is fatal unless the body has opened a permission.
// A line with a NUL byte is reported before anything on it is lexed.
void kit_t::getline()
{
    eofp = read_physical_line() ? 0 : 1;
    if (eofp && eof_ok == 0)
        line_fatal(lineno, "unexpected end-of-file.");
    if (eofp)
        line[0] = '\0';
    if (lineno < INT_MAX)
        lineno++;
    curr = line;
    if (lineno == 1 && byte_order_mark(line))
        curr += mark_len;
    if (eofp)
        return;
    if (lineno == 1 && utf16_mark(line))
        fatal("kit file is UTF-16; save it as UTF-8 or ASCII.");
    if (line_nul)
        line_warn(lineno, "text after a NUL byte is ignored.");
    if (line_too_long)
        line_fatal(lineno, "line too long.");
}

// Lines lying whole in the block that hold only white space, with or without a
// comment, give the lexer nothing: they are counted and passed over without a copy,
// as many as come in a row. Line 1 (it may start with a byte order mark) and a block
// holding a NUL byte are read the full way, as is a line that runs past the block.
void kit_t::skip_empty_lines()
{
    if (lineno < 1 || block_nul)
        return;
    const char* p = inbuf + in_pos;
    const char* end = inbuf + in_len;
    for (;;) {
        const char* q = p;
        while (q < end && *q != '\n' && char_white(*q))
            q++;
        if (q == end)
            break;
        if (*q != '\n') {
            if (end - q < 2 || q[0] != '/' || q[1] != '/')
                break;
            q = static_cast<const char*>(std::memchr(q + 2, '\n', size_t(end - q - 2)));
            if (!q)
                break;
        }
        p = q + 1;
        if (lineno < INT_MAX)
            lineno++;
    }
    in_pos = size_t(p - inbuf);
}

void kit_t::skip_to_text()
{
    while (!eofp) {
        while (char_white(*curr))
            curr++;
        if (*curr)
            return;
        skip_empty_lines();
        getline();
    }
}

// Error recovery: moves just past the next ";", which may be on a later line.
void kit_t::skipline()
{
    while (!eofp) {
        while (*curr && *curr != ';')
            curr++;
        if (*curr == ';') {
            curr++;
            return;
        }
        getline();
    }
}

// No word boundary is needed after the literal: "keys:abc" matches "keys:".
int kit_t::lex_text(const char* text)
{
    skipwhite();
    if (*curr != text[0])  // most calls fail here, and most literals are one character
        return 0;
    size_t len = text[1] ? std::strlen(text) : 1;
    if (len > 1 && std::strncmp(curr, text, len) != 0)
        return 0;
    curr += len;
    return 1;
}

// The whole word is consumed; wordbuf keeps its first word_max characters.
char* kit_t::lex_word()
{
    skipwhite();
    const char* start = curr;
    while (!char_nonword(*curr))
        curr++;
    size_t n = size_t(curr - start);
    if (n > size_t(word_max))
        n = word_max;
    std::memcpy(wordbuf, start, n);
    wordbuf[n] = '\0';
    word_len = n;
    return wordbuf;
}

// 0: a string was read into dest (string_len bytes); -1: no opening quote;
// 1: no closing quote on the line, reported and skipped past the next ";".
int kit_t::lex_string(char* dest)
{
    skipwhite();
    if (!lex_text("\""))
        return -1;
    const char* start = curr;
    while (*curr && *curr != '"')
        curr++;
    if (!*curr) {
        line_error(lineno, "missing closing quote.");
        skipline();
        return 1;
    }
    size_t n = size_t(curr - start);
    curr++;
    string_cut = n > size_t(string_len - 1);
    if (string_cut) {
        line_error(lineno, "string too long.");
        n = string_len - 1;
    }
    std::memcpy(dest, start, n);
    dest[n] = '\0';
    return 0;
}

// The digits and signs glued to a number belong to it: "5-3" reads as 5, all consumed.
int kit_t::lex_int()
{
    skipwhite();
    int value;
    if (!scan_int(curr, int16_min, int16_max, value, nullptr))
        return int_err;
    while (char_numeric(*curr))
        curr++;
    return value;
}

// A number inside a word, or else the integer token after it; int_err if neither.
// unused is set to what the lexer leaves of the word: what follows a number that
// begins at text, or all of text when none does.
int kit_t::number_after(const char* text, const char*& unused)
{
    int value;
    if (scan_int(text, int16_min, int16_max, value, &unused))
        return value;
    unused = text;
    return lex_int();
}

// Tells about the characters a lexer left unused of the word in wordbuf, read on
// line word_line; the value read stays as it is.
void kit_t::report_unused(const char* unused, int word_line)
{
    if (*unused)
        line_warn(word_line, "ignored \"%s\" in \"%s\".", unused, wordbuf);
}

// A word's value tested against lo..hi: out of range it is reported, in range any
// characters left of the word are; either way the value is handed back.
int kit_t::word_value(int value, int lo, int hi, const char* unused, int word_line)
{
    if (value >= lo && value <= hi)
        report_unused(unused, word_line);
    return int_range(value, lo, hi, lineno);
}

// A note: letter, optional "#" or "b", optional octave. An explicit octave becomes
// default_oct before the letter is tested, so it sticks even when the note fails.
int kit_t::lex_note(int& default_oct)
{
    skipwhite();
    const char* word = lex_word();
    char letter = upper(word[0]);
    int accidental = 0;
    const char* rest = word;
    if (word[0]) {
        rest = word + 1;
        if (word[1] == '#' || word[1] == 'b') {
            accidental = word[1] == '#' ? 1 : -1;
            rest = word + 2;
        }
    }
    int word_line = lineno;
    const char* unused;
    int octave = number_after(rest, unused);
    if (octave == int_err)
        octave = default_oct;
    else
        default_oct = octave;
    if (letter < 'A' || letter > 'G') {
        line_error(lineno, "\"%c\" is not a valid key.", letter);
        skipline();
        return int_err;
    }
    int note = note_number(pitchclass[letter - 'A'] + accidental, octave);
    return word_value(note, 0, 127, unused, word_line);
}

// One capital A to H, as letter_base + 0 to 7; nothing after the letter is looked at.
int kit_t::lex_outchan()
{
    skipwhite();
    char c = *curr;
    if (c < 'A' || c > 'H') {
        line_error(lineno, "\"%c\" is not a valid output channel.", c);
        return int_err;
    }
    curr++;
    return letter_base + (c - 'A');
}

// "I" and a number: indi_base + the number, reported but still returned when it is no 1 to 6.
int kit_t::lex_indi_out()
{
    skipwhite();
    if (upper(*curr) != 'I')
        return int_err;
    const char* word = lex_word();
    int word_line = lineno;
    const char* unused;
    int iout = number_after(word + 1, unused);
    if (iout == int_err || iout < 1 || iout > indi_outs)
        line_error(lineno, "bogus individual output.");
    else
        report_unused(unused, word_line);
    return indi_base + iout;
}

// Bank letter A to D and a number 1 to 16, as 1 to 64. The word is consumed
// even when it is no bank word.
int kit_t::lex_single()
{
    skipwhite();
    const char* word = lex_word();
    char bank = upper(word[0]);
    if (bank < 'A' || bank > 'D')
        return int_err;
    int word_line = lineno;
    const char* unused;
    int pos = number_after(word + 1, unused);
    return (bank - 'A') * bank_size + word_value(pos, 1, bank_size, unused, word_line);
}
