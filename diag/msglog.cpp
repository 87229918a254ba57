#include "diag/msglog.h"

#include <sys/stat.h>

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
    FILE* file = nullptr;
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

// Writes what the log gets; after a failed write nothing more is tried.
void put(const std::string& text)
{
    if (!the_log.file)
        return;
    if (std::fwrite(text.data(), 1, text.size(), the_log.file) != text.size()) {
        std::fclose(the_log.file);
        the_log.file = nullptr;
    }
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

// A regular file that is not empty is used only when it begins as a log does.
static bool holds_log_or_nothing(const char* path, const struct stat& st)
{
    if (!S_ISREG(st.st_mode) || st.st_size == 0)
        return true;
    FILE* f = std::fopen(path, "rb");
    if (!f)
        return false;
    char start[10] = {};
    size_t got = std::fread(start, 1, sizeof start, f);
    std::fclose(f);
    return got == sizeof start && std::memcmp(start, "{\"kind\": \"", sizeof start) == 0;
}

void open_message_log(const char* path, const char* program, bool (*follow)(const char* path))
{
    the_log.program = program;
    if (!path || !*path || (follow && !follow(path)))
        return;
    struct stat st;
    bool exists = stat(path, &st) == 0;
    if (exists && (S_ISDIR(st.st_mode) || !holds_log_or_nothing(path, st)))
        return;
    the_log.file = std::fopen(path, "wb");
    if (!the_log.file || fstat(fileno(the_log.file), &st) != 0) {
        if (the_log.file)
            std::fclose(the_log.file);
        the_log.file = nullptr;
        return;
    }
    the_log.path = path;
    the_log.made = !exists;
    the_log.dev = st.st_dev;
    the_log.ino = st.st_ino;
    // Standard output or standard error as the log would change what the run prints.
    for (int fd : {1, 2}) {
        struct stat out;
        if (fstat(fd, &out) == 0 && out.st_dev == st.st_dev && out.st_ino == st.st_ino) {
            std::fclose(the_log.file);
            the_log.file = nullptr;
            return;
        }
    }
}

void keep_message_log_off(const char* name)
{
    struct stat st;
    if (!the_log.file || stat(name, &st) != 0 || st.st_dev != the_log.dev || st.st_ino != the_log.ino)
        return;
    std::fclose(the_log.file);
    the_log.file = nullptr;
    if (the_log.made)
        std::remove(the_log.path.c_str());
}

bool message_log_on() { return the_log.file != nullptr; }

void log_message(const char* severity, const char* text, size_t len, const msg_where* where)
{
    if (!the_log.file)
        return;
    const msg_where& w = where ? *where : the_log.about;
    std::string line = "{\"kind\": \"message\", \"severity\": \"" + std::string(severity) +
                       "\", \"text\": " + json_string(std::string(text, len).c_str());
    if (w.file)
        line += ", \"file\": " + json_string(w.file) + ", \"role\": \"" + w.role + "\"";
    if (w.line > 0)
        line += ", \"line\": " + std::to_string(w.line);
    if (w.byte >= 0)
        line += ", \"byte\": " + std::to_string(w.byte);
    if (w.field)
        line += ", \"field\": " + json_string(w.field);
    put(line + "}\n");
}

msg_about::msg_about(const msg_where& where) : saved(the_log.about) { the_log.about = where; }

msg_about::~msg_about() { the_log.about = saved; }

const msg_where& current_about() { return the_log.about; }

void log_read(const char* file, const char* role)
{
    if (the_log.file)
        the_log.read.push_back("{\"file\": " + json_string(file) + ", \"role\": \"" + role + "\"}");
}

void log_written(const char* file)
{
    if (the_log.file)
        the_log.written.push_back(json_string(file));
}

void log_run_value(const char* key, const std::string& json)
{
    if (the_log.file)
        set_in(the_log.values, key, json);
}

void log_run_member(const char* object, const std::string& name, const std::string& json)
{
    if (!the_log.file)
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
    if (!the_log.file)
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
    if (the_log.file)
        std::fclose(the_log.file);  // a failure changes nothing of the run's own output or status
    the_log.file = nullptr;
}
