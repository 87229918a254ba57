// The output-patch file and the singles file: names for destinations and singles.
#include <cstdio>
#include <string>

#include "driver/errors.h"
#include "driver/setup.h"
#include "kit/kit.h"
#include "text/utils.h"

// Reads one whole line, whatever its length, without its line end.
// Returns false when the file has ended before any character.
static bool read_side_line(FILE* f, std::string& text)
{
    text.clear();
    int c;
    while ((c = std::getc(f)) != EOF) {
        if (c == '\n')
            return true;
        text += char(c);
    }
    return !text.empty();
}

// The destination text of a stereo position: the sign is always written.
static void stereo_text(char* dest, size_t size, int pos) { std::snprintf(dest, size, "%+d", pos); }

static void indi_text(char* dest, size_t size, int iout) { std::snprintf(dest, size, "I%d", iout); }

// Reads one line of an output-patch file into dest; returns 0 when it gives none.
static int outpatch_line(char* text, const char* shortname, int n, char* dest, size_t size)
{
    int value;
    const char* end;
    strip_comment(text);
    if (scan_int(text, int16_min, int16_max, value, &end)) {
        if (value < -7 || value > 7)
            error("%s line %d: %d not in [-7,7].", shortname, n, value);
        stereo_text(dest, size, value);
        return 1;
    }
    if (text[0] == 'I' || text[0] == 'i') {
        int found = scan_int(text + 1, int16_min, int16_max, value, &end);
        if (!found || value < 1 || value > 6)
            error("%s line %d: invalid individual output.", shortname, n);
        if (!found)
            return 0;
        indi_text(dest, size, value);
        return 1;
    }
    error("%s line %d: expected stereo position or indi-out.", shortname, n);
    return 0;
}

// out is the output patch index 0..15; line n names the destination of channel n - 1.
void kit_t::read_outpatch(int out)
{
    delete chan_dests;
    chan_dests = new string_dict(num_chans, 8);
    char shortname[24];
    std::snprintf(shortname, sizeof shortname, "output%.2d.dat", out + 1);
    char fullname[namelen];
    FILE* f = join_path(fullname, data_dir, shortname) ? open_text_file(fullname) : nullptr;
    if (!f) {
        warn("can't open output-patch file.");
        return;
    }
    std::string text;
    for (int n = 1; n <= num_chans; n++) {
        if (!read_side_line(f, text)) {
            warn("expected 8 lines in %s; found %d.", shortname, n - 1);
            break;
        }
        char dest[16];
        if (outpatch_line(&text[0], shortname, n, dest, sizeof dest))
            chan_dests->add_string(dest, n - 1);
    }
    std::fclose(f);
}

static string_dict* new_singles() { return new string_dict(num_singles, single_name_len); }

// Line n of the singles file names single n. The dictionary is made only after an
// error, which may end the run, so that none is left behind.
string_dict* read_singles_file(const char* filename)
{
    char full[namelen];
    if (!join_path(full, data_dir, filename) || !default_ext(full, "dat")) {
        error("singles file name too long: \"%s\".", filename);
        return new_singles();
    }
    FILE* f = open_text_file(full);
    if (!f) {
        error("can't open singles file \"%s\".", full);
        return new_singles();
    }
    string_dict* names = new_singles();
    std::string text;
    for (int n = 1; n <= num_singles; n++) {
        if (!read_side_line(f, text)) {
            warn("expected 64 lines in singles file; found %d.", n - 1);
            break;
        }
        strip_comment(&text[0]);
        strip_leadwhite(&text[0]);
        strip_trailwhite(&text[0]);
        names->add_string(text.c_str(), n);
    }
    std::fclose(f);
    return names;
}

// The old names go only once the new ones are read: reading may end the run, and the
// kit must not be left holding names already freed.
void kit_t::read_singles(const char* filename)
{
    string_dict* names = read_singles_file(filename);
    delete single_names;
    single_names = names;
}

// chandest is a stereo position, or above indi_base for an individual output.
int kit_t::outchan_lookup(int chandest)
{
    char chanstr[16];
    if (chandest > indi_base)
        indi_text(chanstr, sizeof chanstr, chandest - indi_base);
    else
        stereo_text(chanstr, sizeof chanstr, chandest);
    int found = chan_dests ? chan_dests->find_string(chanstr) : -1;
    if (found < 0)
        error("destination not in output patch: \"%s\".", chanstr);
    return found;
}

int kit_t::single_lookup(const char* singname)
{
    int found = single_names ? single_names->find_string(singname) : -1;
    if (found < 0)
        error("unknown single name: \"%s\".", singname);
    return found;
}
