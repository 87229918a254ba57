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

#include "diag/json.h"

const msg_where nowhere;

namespace {

// The log's file and the run object's parts, in the order they were first set.
struct message_log {
    int fd = -1;
    std::string path;
    bool made = false;  // the log's file did not exist before
    dev_t dev = 0;
    ino_t ino = 0;
    const char* program = "";
    std::vector<std::string> read;
    std::vector<std::string> written;
    std::vector<std::pair<std::string, std::string>> values;
    std::vector<std::pair<std::string, std::vector<std::pair<std::string, std::string>>>> objects;
    msg_where about;
};

message_log the_log;

// Writes one line of the log whole; after a failed write nothing more is tried. A pipe
// whose reader has gone must not end the run: its SIGPIPE is held back and taken away.
void put(const std::string& text)
{
    if (the_log.fd < 0)
        return;
    sigset_t pipe_signal, before;
    sigemptyset(&pipe_signal);
    sigaddset(&pipe_signal, SIGPIPE);
    sigprocmask(SIG_BLOCK, &pipe_signal, &before);
    size_t done = 0;
    while (done < text.size()) {
        ssize_t n = write(the_log.fd, text.data() + done, text.size() - done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        done += size_t(n);
    }
    if (done < text.size()) {
        close(the_log.fd);
        the_log.fd = -1;
        const struct timespec now = {0, 0};
        while (sigtimedwait(&pipe_signal, nullptr, &now) > 0) {
        }
    }
    sigprocmask(SIG_SETMASK, &before, nullptr);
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

// A regular file is used only when it begins as a log does: an empty or other file
// of the user's may be one the run reads or writes.
static bool holds_log(const char* path)
{
    int fd = open(path, O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    if (fd < 0)
        return false;
    char start[10] = {};
    ssize_t got = read(fd, start, sizeof start);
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

// A new file, a log, or a device or pipe that is not one of the standard streams; a
// link only to one that exists. A pipe without a reader is no log: the run would wait.
void open_message_log(const char* path, const char* program, bool (*follow)(const char* path))
{
    the_log.program = program;
    if (!path || !*path || (follow && !follow(path)))
        return;
    struct stat st;
    bool made = lstat(path, &st) != 0;
    if (!made && (stat(path, &st) != 0 || S_ISDIR(st.st_mode) || standard_stream(st) ||
                  (S_ISREG(st.st_mode) && !holds_log(path))))
        return;
    int flags = O_WRONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK | (made ? O_CREAT | O_EXCL : O_TRUNC);
    int fd = open(path, flags, 0666);
    if (fd < 0)
        return;
    if (fstat(fd, &st) != 0 || fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK) != 0) {
        close(fd);
        return;
    }
    the_log.fd = fd;
    the_log.path = path;
    the_log.made = made;
    the_log.dev = st.st_dev;
    the_log.ino = st.st_ino;
}

// Only a file the log made is removed: never a link, nor a file that was there.
void keep_message_log_off(const char* name)
{
    struct stat st;
    if (the_log.fd < 0 || stat(name, &st) != 0 || st.st_dev != the_log.dev || st.st_ino != the_log.ino)
        return;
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
        line += ", \"file\": " + json_string(w.file) + ", \"role\": \"" + w.role + "\"";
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
        the_log.read.push_back("{\"file\": " + json_string(file) + ", \"role\": \"" + role + "\"}");
}

void log_written(const char* file)
{
    if (the_log.fd >= 0)
        the_log.written.push_back(json_string(file));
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

void finish_message_log(int status)
{
    if (the_log.fd < 0)
        return;
    std::vector<std::pair<std::string, std::string>> run = {
        {"kind", "\"run\""},
        {"program", json_string(the_log.program)},
        {"status", std::to_string(status)},
        {"read", array_of(the_log.read)},
        {"written", array_of(the_log.written)},
    };
    for (const auto& v : the_log.values)
        run.push_back(v);
    for (const auto& o : the_log.objects)
        run.emplace_back(o.first, object_of(o.second));
    put(object_of(run) + "\n");
    if (the_log.fd >= 0)
        close(the_log.fd);  // a failure changes nothing of the run's own output or status
    the_log.fd = -1;
}
