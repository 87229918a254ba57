/*
 * Builds and tests file names in fixed buffers of file_name_len bytes, and opens and reads files.
 * The functions that copy or append compare lengths first, so a name that does not fit gives false
 * and is never cut short. Both stream openers go through open_unless_dir, which notes the file's
 * identity in opened_files, a list that lasts for the whole run, and turns buffering off so that
 * read_some can read the descriptor directly. The checks for leaving a directory work on the text
 * of the name alone.
 */
#include "files/names.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>

#include "diag/fdio.h"
#include "diag/msglog.h"
#include "text/utils.h"

// Where the extension begins: the last "." after the last "/" and "\", or null.
static char* ext_start(const char* name) { return const_cast<char*>(std::strrchr(without_folder(name), '.')); }

// The result points into name itself, which is what lets strip_ext cut the caller's buffer through
// ext_start. A dot in a folder is passed over: "kits.v2/drums" has no extension.
const char* without_folder(const char* name)
{
    const char* base = name;
    for (const char* p = name; *p; p++)
        if (*p == '/' || *p == '\\')
            base = p + 1;
    return base;
}

bool names_directory(const char* arg)
{
    size_t len = std::strlen(arg);
    return len > 0 && arg[len - 1] == '/';
}

bool has_ext(const char* name) { return ext_start(name) != nullptr; }

void strip_ext(char* name)
{
    char* dot = ext_start(name);
    if (dot)
        *dot = '\0';
}

static bool append_ext(char* name, const char* ext)
{
    // The 1 is for the dot, and >= keeps a byte for the terminator: with "kit", a name of 123
    // characters fits (127 in all) and one of 124 does not.
    if (std::strlen(name) + 1 + std::strlen(ext) >= size_t(file_name_len))
        return false;
    std::strcat(name, ".");
    std::strcat(name, ext);
    return true;
}

bool default_ext(char* name, const char* ext) { return has_ext(name) || append_ext(name, ext); }

bool copy_name(char* dest, const char* arg)
{
    if (std::strlen(arg) >= size_t(file_name_len))
        return false;
    std::strcpy(dest, arg);
    return true;
}

bool name_keeping_ext(char* dest, const char* arg, const char* ext)
{
    // When only the extension does not fit, dest already holds arg although the result is false.
    return copy_name(dest, arg) && default_ext(dest, ext);
}

// drums.v2.kit gives drums.v2 and then the new extension.
bool name_replacing_ext(char* dest, const char* arg, const char* ext)
{
    if (!copy_name(dest, arg))
        return false;
    strip_ext(dest);
    return append_ext(dest, ext);
}

bool join_path(char* dest, const char* dir, const char* name)
{
    // No separator is put between the two, so dir must bring its own "/".
    if (std::strlen(dir) + std::strlen(name) >= size_t(file_name_len))
        return false;
    str_prefix(dest, dir, name, file_name_len);
    return true;
}

bool is_directory(const char* name)
{
    struct stat st;
    return stat(name, &st) == 0 && S_ISDIR(st.st_mode);
}

static std::vector<file_read> opened_files;

const std::vector<file_read>& files_read() { return opened_files; }

static void note_read(const char* name, const struct stat& st)
{
    // Compared by device and inode, so a second name or link to the same file adds nothing.
    for (const file_read& f : opened_files)
        if (f.dev == st.st_dev && f.ino == st.st_ino)
            return;
    opened_files.push_back({name, st.st_dev, st.st_ino});
}

// Told a directory by the open file itself, so that the name is looked up once. Every
// reader reads in blocks of its own, so the stream needs no buffer (nor the status
// call that sizes one).
static FILE* open_unless_dir(const char* name, const char* mode)
{
    keep_message_log_off(name);
    FILE* f = std::fopen(name, mode);
    if (!f && errno == ENOMEM)
        out_of_memory();  // no memory is no missing file
    struct stat st;
    if (f && fstat(fileno(f), &st) == 0) {
        if (S_ISDIR(st.st_mode)) {
            std::fclose(f);
            // Set after fclose, which may change errno itself.
            errno = EISDIR;  // the reason told, as opening a directory to write would give
            return nullptr;
        }
        note_read(name, st);
    }
    // Has to come before the first read of the stream.
    if (f)
        std::setvbuf(f, nullptr, _IONBF, 0);
    return f;
}

long read_some(FILE* f, void* buf, size_t n)
{
    int fd = fileno(f);
    if (fd < 0) {
        size_t got = std::fread(buf, 1, n, f);
        // An error after some bytes still returns those bytes; -1 is only for an error with none.
        return got == 0 && std::ferror(f) ? -1 : long(got);
    }
    return long(retry_interrupted([&] { return read(fd, buf, n); }));
}

long read_start(const char* name, void* buf, size_t size)
{
    int fd = open(name, O_RDONLY | O_CLOEXEC | O_NOCTTY);
    if (fd < 0)
        return -1;
    size_t got = 0;
    // One read may give less than was asked, as from a pipe, so it goes on until the buffer is
    // full, the file ends or a read fails.
    while (got < size) {
        ssize_t n = retry_interrupted([&] { return read(fd, static_cast<char*>(buf) + got, size - got); });
        if (n <= 0)
            break;
        got += size_t(n);
    }
    close(fd);
    return long(got);
}

FILE* open_text_file(const char* name) { return open_unless_dir(name, "r"); }

FILE* open_binary_file(const char* name) { return open_unless_dir(name, "rb"); }

const char* canonicalize_ext(const char* ext) { return *ext == '.' ? ext + 1 : ext; }

bool outside_dir(const char* name)
{
    if (name[0] == '/')
        return true;
    for (const char* part = name;; part++) {
        const char* end = std::strchr(part, '/');
        size_t len = end ? size_t(end - part) : std::strlen(part);
        // Only a whole component counts: "a/../b" is refused, "a..b" is not.
        if (len == 2 && part[0] == '.' && part[1] == '.')
            return true;
        if (!end)
            return false;
        part = end;
    }
}

// The ".." components of a name, its parts between "/".
static int parent_parts(const std::string& name)
{
    int count = 0;
    size_t part = 0;
    for (;;) {
        size_t end = name.find('/', part);
        size_t len = (end == std::string::npos ? name.size() : end) - part;
        count += len == 2 && name.compare(part, 2, "..") == 0;
        if (end == std::string::npos)
            return count;
        part = end + 1;
    }
}

bool leaves_dir(const char* dir, const char* name)
{
    // Counting against dir alone allows a dir that itself climbs: "../" with "a.kit" has one ".."
    // before and after joining, so it does not leave.
    return outside_dir(name) || parent_parts(std::string(dir) + name) > parent_parts(dir);
}

