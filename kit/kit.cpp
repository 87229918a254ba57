#include "kit/kit.h"

#include <charconv>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "diag/errors.h"
#include "text/utils.h"

kit_t::kit_t(const char* data_dir, int default_channel) : data_dir(data_dir)
{
    midi_channel = default_channel;
    kit_patchno = int_err;
    int_vs_card = 1;
    flag_channel = flag_patchno = flag_card = int_err;
    volume = default_volume;
    output_patch = uchar_err;
    transpose = transp_fine = 0;
    lineno = 0;
    block_nul = line_nul = line_too_long = string_cut = false;
    eofp = eof_ok = 0;
    inh = nullptr;
    in_pos = in_len = 0;
    key = single = pitch = tune = level = channel = 0;
    key_ok = true;

    buf = static_cast<uchar*>(mymalloc(bufsize));
    line_cap = linelen;
    line = static_cast<char*>(mymalloc(int(line_cap)));
    inbuf = static_cast<char*>(mymalloc(int(inbufsize)));
    name = static_cast<char*>(mymalloc(name_len));
    keyarr = static_cast<single_key*>(mymalloc(int(num_keys * sizeof(single_key))));
    single_names = nullptr;
    dest_count = 0;

    line[0] = '\0';  // the first lexer call finds the line's end and reads line 1
    name[0] = '\0';
    curr = line;
    bytefill(keyarr, int(num_keys * sizeof(single_key)), 0);
    free_keys[0] = ~0ULL;
    free_keys[1] = (1ULL << (num_keys - 64)) - 1;
    wordbuf[0] = '\0';
    hrhs.type = err_ty;
    key_oct = 0;
    pitch_oct = 3;
}

kit_t::~kit_t()
{
    std::free(name);
    std::free(buf);
    std::free(line);
    std::free(inbuf);
    std::free(keyarr);
    delete single_names;
    if (inh)
        std::fclose(inh);
}

void kit_t::read_kit(const char* infile)
{
    FILE* f = open_text_file(infile);
    if (!f)
        fatal("can't open input file.");
    read_kit(f);
}

void kit_t::start_reading(FILE* f)
{
    if (inh)
        std::fclose(inh);
    inh = f;
}

void kit_t::read_kit(FILE* f)
{
    start_reading(f);
    parse_header();
    parse_body();
    if (name[0] == '\0')
        error("kit needs a name.");
    if (output_patch == uchar_err)
        error("kit needs an output patch.");
    // An unset channel or patch number would silently address channel or patch 15.
    if (midi_channel == int_err)
        error("kit needs a MIDI channel.");
    if (kit_patchno == int_err)
        error("kit needs a patch number.");
}

namespace {

// "line N: ", put together by hand: a kit may warn on every one of a million lines.
struct line_place {
    char text[24];
    explicit line_place(int line)
    {
        std::memcpy(text, "line ", 5);
        char* at = std::to_chars(text + 5, text + sizeof text - 3, line).ptr;
        std::memcpy(at, ": ", 3);
    }
};

}  // namespace

void line_warn(int line, const char* format, ...)
{
    va_list args;
    va_start(args, format);
    warn_v(line_place(line).text, format, args);
    va_end(args);
}

void line_error(int line, const char* format, ...)
{
    va_list args;
    va_start(args, format);
    error_v(line_place(line).text, format, args);
    va_end(args);
}

void line_fatal(int line, const char* format, ...)
{
    va_list args;
    va_start(args, format);
    fatal_v(line_place(line).text, format, args);
    va_end(args);
    zeb_exit(1);
}

void kit_t::eof_is_ok() { eof_ok++; }

int kit_t::eof_isnot_ok()
{
    eof_ok--;
    return eofp;
}
