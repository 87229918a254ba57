#include "diag/msglog.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include <cstdio>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "diag/devdir.h"
#include "diag/fdio.h"
#include "diag/json.h"

const msg_where nowhere;

namespace {

// The log's file and the run object's parts, in the order they were first set.
struct message_log {
    int fd = -1;
    std::string path;
    bool made = false;  // the log's file did not exist before
    bool was_empty = false;  // the log's file was there, empty
    bool regular = false;
    off_t whole = 0;  // the bytes of the whole lines written
    bool cut_short = false;  // a write failed other than for a pipe's lost reader
    dev_t dev = 0;
    ino_t ino = 0;
    const char* program = "";
    std::vector<std::string> read;
    std::vector<std::string> written;
    std::vector<std::string> written_bytes;
    bool written_not_utf8 = false;
    std::vector<std::pair<std::string, std::string>> values;
    std::vector<std::pair<std::string, std::vector<std::pair<std::string, std::string>>>> objects;
    msg_where about;
};

message_log the_log;

// Writes one line of the log whole; after a failed write nothing more is tried, and a
// file is cut back to its last whole line (a full disk). A pipe whose reader has gone
// must not end the run: its SIGPIPE is held back and taken away.
void put(const std::string& text)
{
    if (the_log.fd < 0)
        return;
    sigset_t pipe_signal, before;
    sigemptyset(&pipe_signal);
    sigaddset(&pipe_signal, SIGPIPE);
    sigprocmask(SIG_BLOCK, &pipe_signal, &before);
    if (write_all(the_log.fd, text.data(), text.size()) < text.size()) {
        the_log.cut_short = errno != EPIPE;
        if (the_log.regular && ftruncate(the_log.fd, the_log.whole) != 0)
            the_log.cut_short = true;
        close(the_log.fd);
        the_log.fd = -1;
        const struct timespec now = {0, 0};
        while (sigtimedwait(&pipe_signal, nullptr, &now) > 0) {
        }
    } else {
        the_log.whole += off_t(text.size());
    }
    sigprocmask(SIG_SETMASK, &before, nullptr);
}

// A file's name as a JSON member "file", and beside it, where the name is not UTF-8 (its
// other bytes then read as Latin-1 and "caf\xE9" as "caf\u00e9"), its bytes as "file_bytes".
std::string file_members(const char* file)
{
    std::string text = "\"file\": " + json_string(file);
    if (!valid_utf8(file))
        text += ", \"file_bytes\": " + json_bytes(file);
    return text;
}

std::string member(const std::string& key, const std::string& json) { return json_string(key.c_str()) + ": " + json; }

std::string object_of(const std::vector<std::pair<std::string, std::string>>& members)
{
    std::string text = "{";
    for (const auto& m : members)
        text += (text.size() > 1 ? ", " : "") + member(m.first, m.second);
    return text + "}";
}

std::string array_of(const std::vector<std::string>& items)
{
    std::string text = "[";
    for (const std::string& item : items)
        text += (text.size() > 1 ? ", " : "") + item;
    return text + "]";
}

void set_in(std::vector<std::pair<std::string, std::string>>& members, const std::string& key, const std::string& json)
{
    for (auto& m : members)
        if (m.first == key) {
            m.second = json;
            return;
        }
    members.emplace_back(key, json);
}

}  // namespace

// A regular file is used only when it begins as a log does, read by its name again and
// found to be the file open for the log (st): an other file of the user's may be one the
// run reads or writes. An empty file at the name itself loses nothing by the log.
static bool holds_log(const char* path, const struct stat& st, bool through_link)
{
    if (st.st_size == 0 && !through_link)
        return true;
    int fd = open(path, O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK | (through_link ? 0 : O_NOFOLLOW));
    if (fd < 0)
        return false;
    struct stat again;
    char start[10] = {};
    bool same = fstat(fd, &again) == 0 && again.st_dev == st.st_dev && again.st_ino == st.st_ino;
    ssize_t got = same ? read(fd, start, sizeof start) : 0;
    close(fd);
    return got == ssize_t(sizeof start) && std::memcmp(start, "{\"kind\": \"", sizeof start) == 0;
}

// Whether st is the file of standard input, output or error, which the log must not be.
static bool standard_stream(const struct stat& st)
{
    for (int fd : {0, 1, 2}) {
        struct stat s;
        if (fstat(fd, &s) == 0 && s.st_dev == st.st_dev && s.st_ino == st.st_ino)
            return true;
    }
    return false;
}

// The log's file opened for writing, nothing of it changed yet; made tells whether it is new.
// A name that is no link when looked at is opened without following one, so that a link
// put in its place meanwhile is not followed; no new file is made in /dev.
static int open_log_file(const char* path, bool (*follow)(const char* path), bool& made, bool& through_link)
{
    struct stat st;
    made = lstat(path, &st) != 0;
    through_link = !made && S_ISLNK(st.st_mode);
    if ((follow && !follow(path)) || (made && created_in_dev(path)))
        return -1;
    int flags = O_WRONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK;
    if (made)
        flags |= O_CREAT | O_EXCL;
    else if (!through_link)
        flags |= O_NOFOLLOW;
    return open(path, flags, 0666);
}

// A new file, a log, or a device or pipe that is not one of the standard streams; a
// link only to one that exists. A pipe without a reader is no log: the run would wait.
// What is opened is looked at by its descriptor, and only then emptied.
void open_message_log(const char* path, const char* program, bool (*follow)(const char* path))
{
    the_log.program = program;
    if (!path || !*path)
        return;
    bool made = false, through_link = false;
    int fd = open_log_file(path, follow, made, through_link);
    if (fd < 0)
        return;
    struct stat st = {};
    bool regular = fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
    bool usable = !made ? !standard_stream(st) && (!regular || holds_log(path, st, through_link)) : regular;
    bool was_empty = !made && regular && st.st_size == 0;
    if (!usable || (regular && !made && !was_empty && ftruncate(fd, 0) != 0) ||
        fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK) != 0) {
        struct stat now;
        if (made && lstat(path, &now) == 0 && now.st_dev == st.st_dev && now.st_ino == st.st_ino)
            unlink(path);  // the file made here, and not one put in its place since
        close(fd);
        return;
    }
    the_log.fd = fd;
    the_log.path = path;
    the_log.made = made;
    the_log.was_empty = was_empty;
    the_log.regular = regular;
    the_log.dev = st.st_dev;
    the_log.ino = st.st_ino;
}

// Only a file the log made is removed: never a link, nor a file that was there; an empty
// file that was there is left empty again.
void keep_message_log_off(const char* name)
{
    struct stat st;
    if (the_log.fd < 0 || stat(name, &st) != 0 || st.st_dev != the_log.dev || st.st_ino != the_log.ino)
        return;
    if (the_log.was_empty && ftruncate(the_log.fd, 0) != 0) {
        // Nothing more can be done: the file keeps the log's first lines.
    }
    close(the_log.fd);
    the_log.fd = -1;
    if (the_log.made)
        unlink(the_log.path.c_str());
}

bool message_log_on() { return the_log.fd >= 0; }

void log_message(const char* severity, const char* text, size_t len, const msg_where* where)
{
    // The log's own lack of memory ("out of memory." from within) is not logged again.
    static bool logging = false;
    if (the_log.fd < 0 || logging)
        return;
    logging = true;
    const msg_where& w = where ? *where : the_log.about;
    std::string line = "{\"kind\": \"message\", \"severity\": \"" + std::string(severity) +
                       "\", \"text\": " + json_string(std::string(text, len).c_str());
    if (w.file)
        line += ", " + file_members(w.file) + ", \"role\": \"" + w.role + "\"";
    if (w.line > 0)
        line += ", \"line\": " + std::to_string(w.line);
    if (w.line > 0 && w.column > 0)
        line += ", \"column\": " + std::to_string(w.column) + ", \"end_column\": " + std::to_string(w.end_column);
    if (w.byte >= 0)
        line += ", \"byte\": " + std::to_string(w.byte);
    if (w.field)
        line += ", \"field\": " + json_string(w.field);
    put(line + "}\n");
    logging = false;
}

msg_about::msg_about(const msg_where& where) : saved(the_log.about) { the_log.about = where; }

msg_about::~msg_about() { the_log.about = saved; }

const msg_where& current_about() { return the_log.about; }

void log_read(const char* file, const char* role)
{
    if (the_log.fd >= 0)
        the_log.read.push_back("{" + file_members(file) + ", \"role\": \"" + role + "\"}");
}

void log_written(const char* file)
{
    if (the_log.fd < 0)
        return;
    the_log.written.push_back(json_string(file));
    the_log.written_bytes.push_back(json_bytes(file));
    the_log.written_not_utf8 |= !valid_utf8(file);
}

void log_run_value(const char* key, const std::string& json)
{
    if (the_log.fd >= 0)
        set_in(the_log.values, key, json);
}

void log_run_member(const char* object, const std::string& name, const std::string& json)
{
    if (the_log.fd < 0)
        return;
    for (auto& o : the_log.objects)
        if (o.first == object) {
            set_in(o.second, name, json);
            return;
        }
    the_log.objects.push_back({object, {{name, json}}});
}

// Said on standard error as the run ends, where the log lost lines it could not write.
static void say_log_cut_short()
{
    if (!the_log.cut_short)
        return;
    std::fprintf(stderr, "%s: can't write to message log \"%s\"; it ends at its last whole line.\n", the_log.program,
                 the_log.path.c_str());
    std::fflush(stderr);
}

void finish_message_log(int status)
{
    if (the_log.fd < 0) {
        say_log_cut_short();
        return;
    }
    std::vector<std::pair<std::string, std::string>> run = {
        {"kind", "\"run\""},
        {"program", json_string(the_log.program)},
        {"status", std::to_string(status)},
        {"read", array_of(the_log.read)},
        {"written", array_of(the_log.written)},
    };
    if (the_log.written_not_utf8)
        run.emplace_back("written_bytes", array_of(the_log.written_bytes));
    for (const auto& v : the_log.values)
        run.push_back(v);
    for (const auto& o : the_log.objects)
        run.emplace_back(o.first, object_of(o.second));
    put(object_of(run) + "\n");
    if (the_log.fd >= 0)
        close(the_log.fd);  // a failure changes nothing of the run's own output or status
    the_log.fd = -1;
    say_log_cut_short();
}
