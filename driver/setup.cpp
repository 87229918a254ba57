#include "driver/setup.h"

#include <cstdlib>
#include <cstring>

#include "diag/errors.h"
#include "diag/msglog.h"
#include "files/look.h"
#include "files/names.h"
#include "model/fields.h"
#include "text/utils.h"

char data_dir[file_name_len];
char sysex_ext[4];
int default_channel;

void init()
{
    reset_errors();
    data_dir[0] = '\0';
    std::strcpy(sysex_ext, "bin");
    default_channel = int_err;
}

// Copies at most size - 1 characters and always terminates.
static void copy_cut(char* dest, const char* src, size_t size)
{
    size_t n = std::strlen(src);
    if (n > size - 1)
        n = size - 1;
    std::memcpy(dest, src, n);
    dest[n] = '\0';
}

// The directory keeps a leading "."; a cut name would name another directory.
void config_data_dir()
{
    if (const char* dir = std::getenv("zeb_dir")) {
        if (std::strlen(dir) >= sizeof data_dir)
            fatal("environment variable zeb_dir is too long.");
        std::strcpy(data_dir, dir);
    }
}

// A link is followed as an output file's would be: not one in a shared directory that
// belongs neither to the user nor to the directory's owner.
static bool may_follow(const char* path) { return !look_at(path).refused; }

void config_messages(const char* program) { open_message_log(std::getenv("zeb_messages"), program, may_follow); }

// Only the names in lower case are read.
void config()
{
    config_data_dir();
    const char* ext = std::getenv("zeb_sysex");
    if (ext && *ext)  // an empty one counts as unset, not as names ending in "."
        copy_cut(sysex_ext, canonicalize_ext(ext), sizeof sysex_ext);
    if (const char* chan = std::getenv("zeb_channel")) {
        int value = 0;
        if (!scan_int(chan, nullptr, int16_min, int16_max, value, nullptr) || !within(midichan_id, value))
            fatal("environment variable ZEB_CHANNEL is not between 1 and 16.");
        default_channel = value;
    }
}
