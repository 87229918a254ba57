#include "read/sidefiles.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>

#include "diag/errors.h"
#include "diag/json.h"
#include "diag/msglog.h"
#include "files/names.h"
#include "read/reader.h"
#include "text/utils.h"

// Line line of the side file shown as file: "F line N: " in front of the message, the
// one place a side-file message gets its line.
static msg_where side_line(const char* file, int line)
{
    msg_where where = current_about();
    where.line = line;
    where.form = side_line_place;
    where.shown = file;
    return where;
}

const size_t side_line_max = 1023;  // characters of a side-file line, its line feed not counted

// A side file read line by line in bounded memory: however long a line is, only
// its first side_line_max characters are kept. A byte order mark before the first
// line is no part of it. The file is closed with it, also when an error ends the run.
class side_lines {
public:
    explicit side_lines(FILE* f) : f(f) {}
    ~side_lines() { std::fclose(f); }
    side_lines(const side_lines&) = delete;
    side_lines& operator=(const side_lines&) = delete;
    // Whether the file begins with a UTF-16 byte order mark. Reads the first line,
    // which next() then hands out.
    bool utf16();
    // Reads the next line into text without its line feed; false when the file has
    // ended before any character or could not be read. too_long tells a line longer
    // than side_line_max, a carriage return before the line feed not counted; nul, a
    // line that holds a NUL byte, where text ends.
    bool next();
    // Reads on to the end: whether a later line holds text, its comment and white
    // space cut; a NUL byte counts as text. Of a line too long to keep, only the
    // kept part can show a comment.
    bool text_follows();
    char text[side_line_max + 2];
    bool too_long = false;
    bool nul = false;
    bool read_error = false;  // the file could not be read to its end
    int number = 0;  // the number of the line in text

private:
    // The next byte of the file, or EOF at its end or on a read error: read a block
    // at a time, not a call a byte.
    int byte()
    {
        if (block_pos == block_len && !fill())
            return EOF;
        return static_cast<unsigned char>(block[block_pos++]);
    }
    bool fill();
    FILE* f;
    bool held = false;  // text holds a line that next() has not handed out
    char block[4096];
    size_t block_pos = 0, block_len = 0;
};

bool side_lines::fill()
{
    long got = read_some(f, block, sizeof block);
    read_error = read_error || got < 0;
    block_len = got > 0 ? size_t(got) : 0;
    block_pos = 0;
    return block_len > 0;
}

bool side_lines::utf16()
{
    held = next();
    return held && utf16_mark(text);
}

bool side_lines::next()
{
    if (held) {
        held = false;
        return true;
    }
    size_t n = 0;
    size_t length = 0;  // characters before the line feed
    bool mark_possible = number == 0;
    nul = false;
    int c;
    while ((c = byte()) != EOF && c != '\n') {
        length++;
        nul = nul || c == '\0';
        if (n <= side_line_max)
            text[n++] = char(c);
        if (mark_possible && n == mark_len) {
            mark_possible = false;
            text[n] = '\0';
            if (byte_order_mark(text))
                n = length = 0;
        }
    }
    if (c == '\n' && n > 0 && n == length && text[n - 1] == '\r')
        length--;  // the carriage return of a line end written as CR LF
    too_long = length > side_line_max;
    text[n > side_line_max ? side_line_max : n] = '\0';
    if (read_error || (c == EOF && n == 0))
        return false;
    number++;
    return true;
}

bool side_lines::text_follows()
{
    while (next()) {
        if (nul)
            return true;
        size_t len = std::strlen(text);
        size_t keep = comment_start(text, len);
        for (size_t n = 0; n < keep; n++)
            if (!char_white(text[n]))
                return true;
        if (too_long && keep == len)
            return true;
    }
    return false;
}

// The same, with the columns of the value from from to to of the line text.
static msg_where side_value(const char* file, int line, const char* text, const char* from, const char* to)
{
    msg_where where = side_line(file, line);
    where.column = int(from - text) + 1;
    where.end_column = int(to - text) + 1;
    return where;
}

// Reads the destination of one line of an output-patch file into dest; returns false
// when it gives none. Its messages are about the value the line begins with.
static bool outpatch_line(char* text, const char* shortname, int n, outchan& dest)
{
    int value;
    strip_comment(text);
    const char* from = text;
    while (char_white(*from))
        from++;
    const char* to = nullptr;
    if (scan_int(text, nullptr, int16_min, int16_max, value, &to)) {
        if (value < -stereo_max || value > stereo_max)
            report_at(error_sev, side_value(shortname, n, text, from, to), "%d not in [-7,7].", value);
        dest = stereo_chan(value);
        return true;
    }
    if (text[0] == 'I' || text[0] == 'i') {
        int found = scan_int(text + 1, nullptr, int16_min, int16_max, value, &to);
        if (!found)
            to = text + 1;
        if (!found || value < 1 || value > indi_outs)
            report_at(error_sev, side_value(shortname, n, text, text, to), "invalid individual output.");
        if (!found)
            return false;
        dest = indi_chan(value);
        return true;
    }
    report_at(error_sev, side_line(shortname, n), "expected stereo position or indi-out.");
    return false;
}

// Line n names the destination of channel n - 1. A file that cannot be used gives no
// destinations; channel letters still work.
void side_names::read_outpatch(int number)
{
    dest_count = 0;
    char shortname[24];
    outpatch_file_name(shortname, sizeof shortname, number);
    char fullname[file_name_len];
    FILE* f = nullptr;
    side_open opened = open_side_file(data_dir, shortname, nullptr, fullname, f);
    msg_about about(msg_where(opened == side_opened || opened == side_missing ? fullname : shortname, "output patch"));
    log_run_value("outputs", "{}");
    if (opened != side_opened) {
        cap_turn turn = caps.outpatch_unopened.next();
        if (turn == cap_tell)
            warn("can't open output-patch file.");
        else if (turn == cap_further)
            warn("further output-patch files that can't be opened are passed over without a warning.");
        return;
    }
    log_read(fullname, "output patch");
    side_lines lines(f);
    if (lines.utf16()) {
        cap_turn turn = caps.outpatch_utf16.next();
        if (turn == cap_tell)
            warn("%s is UTF-16; save it as UTF-8 or ASCII.", shortname);
        else if (turn == cap_further)
            warn("further UTF-16 output-patch files are passed over without a warning.");
        return;
    }
    int n = 0;
    while (n < num_chans && lines.next()) {
        n++;
        outchan dest = no_outchan;
        cap_turn nul_turn = lines.nul ? caps.outpatch_nul.next() : cap_silent;
        if (nul_turn == cap_tell)
            report_at(warning_sev, side_line(shortname, n), "text after a NUL byte is ignored.");
        else if (nul_turn == cap_further)
            report_at(warning_sev, side_line(shortname, n), "further text after NUL bytes is ignored without a warning.");
        if (lines.too_long) {
            report_at(error_sev, side_line(shortname, n), "line too long.");
        } else if (outpatch_line(lines.text, shortname, n, dest)) {
            dest_chans[dest_count] = n - 1;
            dests[dest_count++] = dest;
        }
    }
    bool more = n == num_chans && lines.text_follows();
    if (lines.read_error) {
        cap_turn turn = caps.outpatch_unread.next();
        if (turn == cap_tell)
            warn("can't read output-patch file.");
        else if (turn == cap_further)
            warn("further output-patch files that can't be read are passed over without a warning.");
        dest_count = 0;
        return;
    }
    cap_turn short_turn = n < num_chans ? caps.outpatch_short.next() : cap_silent;
    if (short_turn == cap_tell)
        warn("expected 8 lines in %s; found %d.", shortname, n);
    else if (short_turn == cap_further)
        warn("further output-patch files of fewer than 8 lines are read without a warning.");
    cap_turn more_turn = more ? caps.outpatch_more.next() : cap_silent;
    if (more_turn == cap_tell)
        warn("%s has text after line 8; it is ignored.", shortname);
    else if (more_turn == cap_further)
        warn("further output-patch files with text after line 8 are read without a warning.");
    log_outputs();
}

// Each channel letter's destination, as the output-patch file gives it.
void side_names::log_outputs() const
{
    if (!message_log_on())
        return;
    std::string json = "{";
    for (int n = 0; n < dest_count; n++)
        json += std::string(n ? ", " : "") + "\"" + channel_letter(dest_chans[n]) + "\": \"" + destination_text(dests[n]) + "\"";
    log_run_value("outputs", json + "}");
}

side_open open_side_file(const char* dir, const char* name, const char* ext, char* full, FILE*& f)
{
    f = nullptr;
    if (leaves_dir(dir, name))
        return side_outside;
    if (!join_path(full, dir, name) || (ext && !default_ext(full, ext)))
        return side_too_long;
    f = open_text_file(full);
    return f ? side_opened : side_missing;
}

static string_dict* no_singles() { return new string_dict(num_singles, single_name_len); }

// The log's names of the singles as read: an array of the number and name of each line.
static void log_singles(const std::string& items) { log_run_value("singles", "[" + items + "]"); }

string_dict* read_singles_file(const char* dir, const char* filename)
{
    side_caps caps;
    return read_singles_file(dir, filename, caps);
}

// Line n of the singles file names single n. A file that cannot be used gives no
// names. The dictionary is released when an error ends the run before it is handed over.
string_dict* read_singles_file(const char* dir, const char* filename, side_caps& caps)
{
    char full[file_name_len];
    FILE* f = nullptr;
    side_open opened = open_side_file(dir, filename, "dat", full, f);
    if (opened == side_outside)
        return nullptr;
    msg_about about(msg_where(opened == side_too_long ? filename : full, "singles"));
    log_singles("");
    std::unique_ptr<string_dict> names(no_singles());
    if (opened == side_too_long) {
        error("singles file name too long: \"%s\".", filename);
        return names.release();
    }
    if (opened == side_missing) {
        error("can't open singles file \"%s\".", full);
        return names.release();
    }
    log_read(full, "singles");
    side_lines lines(f);
    if (lines.utf16()) {
        error("singles file is UTF-16; save it as UTF-8 or ASCII.");
        return names.release();
    }
    std::string logged;
    int n = 0;
    while (n < num_singles && lines.next()) {
        n++;
        cap_turn nul_turn = lines.nul ? caps.singles_nul.next() : cap_silent;
        if (nul_turn == cap_tell)
            report_at(warning_sev, side_line("singles file", n), "text after a NUL byte is ignored.");
        else if (nul_turn == cap_further)
            report_at(warning_sev, side_line("singles file", n), "further text after NUL bytes is ignored without a warning.");
        if (lines.too_long) {
            report_at(error_sev, side_line("singles file", n), "line too long.");
            lines.text[0] = '\0';  // the entry stays, so that later singles keep their numbers
        }
        strip_comment(lines.text);
        strip_leadwhite(lines.text);
        strip_trailwhite(lines.text);
        {
            msg_about at(msg_where(current_about().file, "singles", n));  // a name cut short
            names->add_string(lines.text, n, &caps.singles_cut);
        }
        if (message_log_on())
            logged += std::string(n > 1 ? ", " : "") + "{\"number\": " + std::to_string(n) +
                      ", \"name\": " + json_string(lines.text) + "}";
    }
    bool more = n == num_singles && lines.text_follows();
    if (lines.read_error) {
        error("can't read singles file \"%s\".", full);
        return no_singles();
    }
    cap_turn short_turn = n < num_singles ? caps.singles_short.next() : cap_silent;
    if (short_turn == cap_tell)
        warn("expected 64 lines in singles file; found %d.", n);
    else if (short_turn == cap_further)
        warn("further singles files of fewer than 64 lines are read without a warning.");
    cap_turn more_turn = more ? caps.singles_more.next() : cap_silent;
    if (more_turn == cap_tell)
        warn("singles file has text after line 64; it is ignored.");
    else if (more_turn == cap_further)
        warn("further singles files with text after line 64 are read without a warning.");
    log_singles(logged);
    return names.release();
}

// A singles name that could lead out of the data directory is not opened; the
// kit then has no single names.
void side_names::read_singles(const char* filename, const msg_where& named_at)
{
    delete singles;
    singles = nullptr;  // the errors below may end the run, which releases the kit
    singles = read_singles_file(data_dir, filename, caps);
    if (!singles) {
        report_at(error_sev, named_at, "singles file \"%s\" is outside the data directory.", filename);
        singles = no_singles();
    }
}

int side_names::find_channel(outchan dest) const
{
    for (int n = 0; n < dest_count; n++)  // in file order: the first channel of a destination wins
        if (same_destination(dests[n], dest))
            return dest_chans[n];
    return -1;
}

int side_names::channel_of(outchan dest, const msg_where& named_at) const
{
    int found = find_channel(dest);
    if (found < 0) {
        msg_about about(named_at);
        error("destination not in output patch: \"%s\".", destination_text(dest).c_str());
    }
    return found;
}

int side_names::find_single(const char* name, size_t len) const
{
    return singles ? singles->find_span(name, len) : -1;
}

int side_names::single_of(const char* name, const msg_where& named_at) const
{
    int found = find_single(name, std::strlen(name));
    if (found < 0) {
        msg_about about(named_at);
        error("unknown single name: \"%s\".", name);
    }
    return found;
}
