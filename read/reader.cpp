// The kit-file line reader: lines where they lie in the block read, block by block, and
// the places of the kit file's messages.
#include "read/reader.h"

#include <charconv>
#include <climits>
#include <cstdarg>
#include <cstdlib>
#include <cstring>

#include "diag/errors.h"
#include "diag/msglog.h"
#include "files/names.h"
#include "text/utils.h"


kit_reader::kit_reader()
{
    line_cap = line_start_cap;
    line_buf = static_cast<char*>(mymalloc(int(line_cap)));
    inbuf = static_cast<char*>(mymalloc(int(inbufsize + 1)));
    line_buf[0] = '\0';  // the first lexer call finds the line's end and reads line 1
    line = curr = quotes_to = line_buf;
}

kit_reader::~kit_reader()
{
    std::free(line_buf);
    std::free(inbuf);
    if (file)
        std::fclose(file);
}

void kit_reader::start(FILE* f)
{
    if (file)
        std::fclose(file);
    file = f;
}

// The kit file is what the messages are about while it is read (kit_t::read_kit).
msg_where kit_line(int line)
{
    msg_where where(current_about().file, "kit", line);
    where.form = kit_line_place;
    return where;
}

msg_where kit_span(int line, text_place from, text_place to)
{
    msg_where where = kit_line(line);
    if (from.line == line && to.line == line && to.column > from.column) {
        where.column = from.column;
        where.end_column = to.column;
    }
    return where;
}

std::string span_members(text_place from, text_place to)
{
    return "\"line\": " + std::to_string(from.line) + ", \"column\": " + std::to_string(from.column) +
           ", \"end_line\": " + std::to_string(to.line) + ", \"end_column\": " + std::to_string(to.column);
}

std::string span_json(text_place from, text_place to) { return "{" + span_members(from, to) + "}"; }

int int_range(int val, int min, int max, const msg_where& where)
{
    if (val < min || val > max)
        report_at(error_sev, where, "value out of range (%d to %d).", min, max);
    return val;
}

// Makes room in line for need bytes; the buffer only ever grows.
static void reserve_line(char*& line, size_t& cap, size_t need)
{
    if (need <= cap)
        return;
    while (need > cap)
        cap *= 2;
    line = static_cast<char*>(myrealloc(line, cap));
}

// Puts the len bytes of a gathered line without its comment, and terminates it.
static void cut_comment(char* line, size_t len) { line[comment_start(line, len)] = '\0'; }

// Most lines lie whole in the block read, and are read there: the lexer ends them at
// their comment, so a line costs no copy and no scan but the search for its line feed.
// It is only searched for a NUL byte when the block holds one.
bool kit_reader::line_in_block()
{
    char* start = inbuf + in_pos;
    size_t avail = in_len - in_pos;
    char* nl = avail ? static_cast<char*>(std::memchr(start, '\n', avail)) : nullptr;
    if (!nl)
        return false;
    size_t take = size_t(nl - start) + 1;
    line_nul = block_nul && std::memchr(start, '\0', take);
    held = nl + 1;  // inbuf has a byte to spare after in_len
    held_byte = *held;
    *held = '\0';
    line = start;
    in_pos += take;
    return true;
}

// The block byte that ends the current line is the next line's first: it is put back
// before the block is read on.
void kit_reader::release_line()
{
    if (held) {
        *held = held_byte;
        held = nullptr;
    }
}

// Appends the take bytes at start to the len bytes gathered in line, up to a NUL
// byte: what follows a NUL is never kept, so an endless line of them costs nothing.
void kit_reader::gather(const char* start, size_t take, size_t& len)
{
    if (line_nul)
        return;
    const char* nul = static_cast<const char*>(std::memchr(start, '\0', take));
    size_t keep = nul ? size_t(nul - start) : take;
    reserve_line(line_buf, line_cap, len + keep + 1);
    std::memcpy(line_buf + len, start, keep);
    len += keep;
    line_nul = nul != nullptr;
}

// A line that runs past the block is gathered whole, block by block; its comment
// can start in any block, so it is cut once the line is complete. A line longer
// than line_max is given up there, so that memory and time stay bounded.
bool kit_reader::line_across_blocks()
{
    size_t len = 0;
    size_t consumed = 0;
    line_nul = line_too_long = false;
    for (;;) {
        if (in_pos == in_len) {
            long got = read_some(file, inbuf, inbufsize);
            if (got < 0)
                fatal("can't read input file.");  // what was read is no whole kit file
            in_len = size_t(got);
            in_pos = 0;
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
    line_buf[len] = '\0';
    cut_comment(line_buf, len);  // gather has seen every byte, a NUL byte in the comment too
    line = line_buf;
    return true;
}

// Reads one physical line, with its line feed, NUL-terminated: in the block, or
// gathered without its comment. Returns false when the file has no more characters.
bool kit_reader::read_physical_line()
{
    release_line();
    return line_in_block() || line_across_blocks();
}

// A line with a NUL byte is reported before anything on it is lexed.
void kit_reader::getline()
{
    ended = !read_physical_line();
    if (ended && eof_permits == 0)
        report_at(fatal_sev, kit_line(lineno), "unexpected end-of-file.");
    if (ended)
        line = "";
    if (lineno < INT_MAX)
        lineno++;
    curr = quotes_to = line;
    quotes_odd = false;
    if (lineno == 1 && byte_order_mark(line))
        curr += mark_len;
    if (ended)
        return;
    if (lineno == 1 && utf16_mark(line))
        fatal("kit file is UTF-16; save it as UTF-8 or ASCII.");
    cap_turn nul_turn = line_nul ? nul_lines.next() : cap_silent;
    if (nul_turn == cap_tell)
        report_at(warning_sev, kit_line(lineno), "text after a NUL byte is ignored.");
    else if (nul_turn == cap_further)
        report_at(warning_sev, kit_line(lineno), "further text after NUL bytes is ignored without a warning.");
    if (line_too_long)
        report_at(fatal_sev, kit_line(lineno), "line too long.");
}

// Lines lying whole in the block that hold only white space, with or without a
// comment, give the lexer nothing: they are counted and passed over without a copy,
// as many as come in a row. Line 1 (it may start with a byte order mark) and a block
// holding a NUL byte are read the full way, as is a line that runs past the block.
void kit_reader::skip_empty_lines()
{
    if (lineno < 1 || block_nul)
        return;
    release_line();
    const char* p = inbuf + in_pos;
    const char* end = inbuf + in_len;
    int passed = 0;
    while (p < end) {
        const char* q = p;
        if (*q != '/') {  // a comment at the margin, the most common line, needs no white-space scan
            while (q < end && *q != '\n' && char_white(*q))
                q++;
            if (q == end || (*q != '\n' && *q != '/'))
                break;
        }
        if (*q == '/') {
            if (end - q < 2 || q[1] != '/')
                break;
            q = static_cast<const char*>(std::memchr(q + 2, '\n', size_t(end - q - 2)));
            if (!q)
                break;
        }
        p = q + 1;
        passed++;
    }
    lineno = passed > INT_MAX - lineno ? INT_MAX : lineno + passed;
    in_pos = size_t(p - inbuf);
}

// Whether the line holds an even number of double quotes before p, counted on from
// where the last call left off: the lexer asks only of places further on in a line.
bool kit_reader::outside_quotes(const char* p)
{
    if (p < quotes_to) {
        quotes_to = line;
        quotes_odd = false;
    }
    for (const char* q = quotes_to; q < p; q++) {
        q = static_cast<const char*>(std::memchr(q, '"', size_t(p - q)));
        if (!q)
            break;
        quotes_odd = !quotes_odd;
    }
    quotes_to = p;
    return !quotes_odd;
}

std::string kit_reader::rest() const
{
    bool odd = false;
    for (const char* p = line; p < curr; p++)
        odd ^= *p == '"';
    const char* p = curr;
    for (; *p && !(p[0] == '/' && p[1] == '/' && !odd); p++)
        odd ^= *p == '"';
    return std::string(curr, p);
}

void kit_reader::skip_to_text()
{
    while (!ended) {
        while (char_white(*curr))
            curr++;
        if (!at_line_end(curr))
            return;
        skip_empty_lines();
        getline();
    }
}

void kit_reader::skipline()
{
    while (!ended) {
        while (*curr != ';' && !at_line_end(curr))
            curr++;
        if (*curr == ';') {
            curr++;
            return;
        }
        getline();
    }
}

