// Messages as data: where zeb_messages names a file, every message printed is also
// written there as one JSON object a line, with the file and place it is about, and the
// run ends the file with one object that tells what the run read, wrote and found.
#ifndef ZEB_DIAG_MSGLOG_H
#define ZEB_DIAG_MSGLOG_H

#include <cstdio>
#include <string>

// How a message's text shows its place: not at all, "line N: " of the kit file,
// "F line N: " of a side file, or "F: byte N (field): " of a sysex file.
enum place_form { no_place, kit_line_place, side_line_place, dump_byte_place };

// What a message is about: a file by its role, and a line of it (with the columns of the
// value, statement or record there, when the message is about one) or a byte and field of
// a dump; and how its text shows that. Null or 0 or -1 where there is none.
struct msg_where {
    msg_where() = default;
    msg_where(const char* file, const char* role, int line = 0, long long byte = -1, const char* field = nullptr)
        : file(file), role(role), line(line), byte(byte), field(field) {}

    const char* file = nullptr;
    const char* role = nullptr;  // "kit", "singles", "output patch" or "sysex"
    int line = 0;
    long long byte = -1;
    const char* field = nullptr;
    // Bytes of the line, counted from 1: the first of the value and the one past its last.
    int column = 0;
    int end_column = 0;
    place_form form = no_place;
    const char* shown = nullptr;  // the file's name as the text shows it, for side and dump places
};

// Starts the log in the file path for program: a new file (not in /dev), a file that holds
// a log or is empty, or a device or pipe (with a reader) other than the standard streams.
// Any other name gives no log, so that a name given by mistake (the kit file's) loses
// nothing. A link is followed only where follow allows it (null: always), and only to a
// file that exists and holds a log.
void open_message_log(const char* path, const char* program, bool (*follow)(const char* path));

// Gives the log up, and removes the file it made (or empties again the empty file it
// took), when name leads to the log's file:
// a file the run reads or writes is never the log. The file opener and the look at an
// output name call it before the file is used.
void keep_message_log_off(const char* name);
bool message_log_on();

// One message, its line as printed (without the line end), about where or, where that
// is null, about what the innermost msg_about names. A place with columns is written
// with them.
void log_message(const char* severity, const char* text, size_t len, const msg_where* where);

// While it lives, messages that bring no place of their own are about where.
class msg_about {
public:
    explicit msg_about(const msg_where& where);
    ~msg_about();
    msg_about(const msg_about&) = delete;
    msg_about& operator=(const msg_about&) = delete;

private:
    msg_where saved;
};

// What the innermost msg_about names.
const msg_where& current_about();

// A message that is about nothing, whatever msg_about says: "too many errors.".
extern const msg_where nowhere;

// The run object's parts, put together as the run goes so that a run that ends early
// still tells what it had found: files read with their roles and files written, in
// order; a member set whole (a later one replaces it); a member of an object member.
// json is a JSON value as it will stand.
void log_read(const char* file, const char* role);
void log_written(const char* file);
void log_run_value(const char* key, const std::string& json);
void log_run_member(const char* object, const std::string& name, const std::string& json);

// Ends the log with the run object and its exit status; called once, as the run ends.
// Where a write to the log failed (but for a pipe's reader gone), the log ends on its last
// whole line and a line on standard error says so.
void finish_message_log(int status);

#endif
