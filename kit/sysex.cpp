// The sysex writer: one 462-byte kit-patch dump with its checksum.
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <string>
#include <system_error>

#include "driver/errors.h"
#include "kit/kit.h"
#include "text/utils.h"

// Kit-wide changes before the dump is assembled; a kit needs none.
void kit_t::global_mod() {}

// Fills buf in dump order and returns the number of bytes written.
int kit_t::assemble_dump()
{
    int bn = 0;
    buf[bn++] = 0xF0;
    buf[bn++] = 0x40;
    buf[bn++] = uchar(midi_channel - 1);
    buf[bn++] = 0x20;
    buf[bn++] = 0x00;
    buf[bn++] = 0x06;
    buf[bn++] = int_vs_card ? 0x00 : 0x02;
    buf[bn++] = uchar(kit_patchno + 63);
    const int kdata_start = bn;
    bool ended = false;  // a short name is padded with 0x00 from its terminator on
    for (int n = 0; n < name_len - 1; n++) {
        ended = ended || name[n] == '\0';
        buf[bn++] = ended ? 0x00 : uchar(name[n]);
    }
    buf[bn++] = volume;
    buf[bn++] = output_patch;
    for (int k = 0; k < num_keys; k++) {
        const single_key& rec = keyarr[k];
        buf[bn++] = rec.single;
        buf[bn++] = rec.channel;
        buf[bn++] = rec.level;
        buf[bn++] = rec.pitch;
        buf[bn++] = rec.tune;
    }
    unsigned sum = 0xA5;
    for (int n = kdata_start; n < bn; n++)
        sum += buf[n];
    buf[bn++] = uchar(sum & 0x7F);
    buf[bn++] = 0xF7;
    return bn;
}

// Writes the dump to f and closes it; false if any step failed.
static bool write_block(FILE* f, const uchar* data)
{
    bool ok = std::fwrite(data, 1, bufsize, f) == size_t(bufsize);
    ok = std::fflush(f) == 0 && ok;
    return std::fclose(f) == 0 && ok;
}

// A new file beside the output, so that the old output survives a failure.
static FILE* create_temp(const std::string& dest, std::string& tmpname)
{
    for (int n = 0; n < 100; n++) {
        tmpname = dest + ".zeb-tmp" + std::to_string(n);
        if (FILE* f = std::fopen(tmpname.c_str(), "wbx"))
            return f;
    }
    return nullptr;
}

// Devices and pipes are written in place; regular files are replaced whole.
static bool is_special(const char* outfile)
{
    std::error_code ec;
    auto st = std::filesystem::status(outfile, ec);
    return !ec && std::filesystem::exists(st) && !std::filesystem::is_regular_file(st) &&
           !std::filesystem::is_directory(st);
}

// The file to replace: a symbolic link is followed, so the link itself stays.
static std::string replaced_file(const char* outfile)
{
    std::error_code ec;
    if (std::filesystem::is_symlink(outfile, ec)) {
        auto target = std::filesystem::canonical(outfile, ec);
        if (!ec)
            return target.string();
    }
    return outfile;
}

// The new file keeps the access rights of the one it replaces.
static void keep_perms(const std::string& dest, const std::string& tmpname)
{
    std::error_code ec;
    auto st = std::filesystem::status(dest, ec);
    if (!ec && std::filesystem::is_regular_file(st))
        std::filesystem::permissions(tmpname, st.permissions(), ec);
}

void kit_t::write_kit(const char* outfile)
{
    global_mod();
    int bn = assemble_dump();
    if (bn != bufsize)
        fatal("drat!  bn == %d, != bufsize.", bn);
#ifdef SIGXFSZ
    std::signal(SIGXFSZ, SIG_IGN);  // a file-size limit then fails the write instead of killing us
#endif
    if (is_special(outfile)) {
        FILE* f = std::fopen(outfile, "wb");
        if (!f)
            fatal("can't open output file.");
        if (!write_block(f, buf))
            fatal("can't write to output file.");
        return;
    }
    std::string dest = replaced_file(outfile);
    std::string tmpname;
    FILE* f = create_temp(dest, tmpname);
    if (!f)
        fatal("can't open output file.");
    bool ok = write_block(f, buf);
    if (ok)
        keep_perms(dest, tmpname);
    if (!ok || std::rename(tmpname.c_str(), dest.c_str()) != 0) {
        std::remove(tmpname.c_str());
        fatal("can't write to output file.");
    }
}
