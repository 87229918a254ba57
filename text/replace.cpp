#include "text/replace.h"

#include <csignal>
#include <cstdio>
#include <filesystem>
#include <string>
#include <system_error>

// Writes the bytes to f and closes it; false if any step failed.
static bool write_all(FILE* f, const void* data, size_t size)
{
    bool ok = std::fwrite(data, 1, size, f) == size;
    ok = std::fflush(f) == 0 && ok;
    return std::fclose(f) == 0 && ok;
}

// A new file beside the one replaced, so that the old one survives a failure.
static FILE* create_temp(const std::string& dest, std::string& tmpname)
{
    for (int n = 0; n < 100; n++) {
        tmpname = dest + ".zeb-tmp" + std::to_string(n);
        if (FILE* f = std::fopen(tmpname.c_str(), "wbx"))
            return f;
    }
    return nullptr;
}

static bool is_special(const char* name)
{
    std::error_code ec;
    auto st = std::filesystem::status(name, ec);
    return !ec && std::filesystem::exists(st) && !std::filesystem::is_regular_file(st) &&
           !std::filesystem::is_directory(st);
}

// The file to replace: a symbolic link is followed, so the link itself stays.
static std::string replaced_file(const char* name)
{
    std::error_code ec;
    if (std::filesystem::is_symlink(name, ec)) {
        auto target = std::filesystem::canonical(name, ec);
        if (!ec)
            return target.string();
    }
    return name;
}

static void keep_perms(const std::string& dest, const std::string& tmpname)
{
    std::error_code ec;
    auto st = std::filesystem::status(dest, ec);
    if (!ec && std::filesystem::is_regular_file(st))
        std::filesystem::permissions(tmpname, st.permissions(), ec);
}

replace_result replace_file(const char* name, const void* data, size_t size)
{
    if (is_special(name)) {
        FILE* f = std::fopen(name, "wb");
        if (!f)
            return replace_cant_open;
        return write_all(f, data, size) ? replace_done : replace_cant_write;
    }
    std::string dest = replaced_file(name);
    std::string tmpname;
    FILE* f = create_temp(dest, tmpname);
    if (!f)
        return replace_cant_open;
    bool ok = write_all(f, data, size);
    if (ok)
        keep_perms(dest, tmpname);
    if (!ok || std::rename(tmpname.c_str(), dest.c_str()) != 0) {
        std::remove(tmpname.c_str());
        return replace_cant_write;
    }
    return replace_done;
}

void write_errors_not_signals()
{
#ifdef SIGXFSZ
    std::signal(SIGXFSZ, SIG_IGN);
#endif
}
