#include "driver/args.h"

#include <climits>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <system_error>

#include "driver/errors.h"
#include "driver/setup.h"
#include "kit/kit.h"
#include "text/utils.h"

// atoi's rules without its overflow: no digits give 0.
static int arg_int(const char* text)
{
    int value = 0;
    if (!scan_int(text, INT_MIN, INT_MAX, value, nullptr))
        return 0;
    return value;
}

// The value of -c or -n: glued to the flag (-c10) or the next argument (-c 10).
// A written 0 counts as missing, so 0 is never returned.
int flag_int(int& ac, char**& av)
{
    int x = arg_int(av[0] + 2);
    if (x == 0 && ac > 1) {
        ac--;
        av++;
        x = arg_int(av[0]);
    }
    if (x == 0)
        help();
    return x;
}

void parse_flags(kit_t* kit, int& ac, char**& av)
{
    while (ac > 0 && av[0][0] == '-') {
        switch (upper(av[0][1])) {
        case 'C':
            kit->midi_channel = flag_int(ac, av);
            if (kit->midi_channel < 1 || kit->midi_channel > 16)
                fatal("MIDI channel %d is not between 1 and 16.", kit->midi_channel);
            break;
        case 'N':
            kit->kit_patchno = flag_int(ac, av);
            if (kit->kit_patchno < 1 || kit->kit_patchno > 16)
                fatal("patch number %d is not between 1 and 16.", kit->kit_patchno);
            break;
        case 'X':
            kit->int_vs_card = 0;
            break;
        default:
            help();
        }
        ac--;
        av++;
    }
}

static int is_kit_word(const char* word)
{
    const char* kit = "kit";
    for (; *word && *kit; word++, kit++)
        if (upper(*word) != upper(*kit))
            return 0;
    return *word == '\0' && *kit == '\0';
}

static kit_t* the_kit;  // the run's one kit; it lives until the process ends

void parse_args(int ac, char** av)
{
    ac--;
    av++;
    if (ac == 0)
        help();
    the_kit = new kit_t;
    parse_flags(the_kit, ac, av);
    if (ac == 0 || !is_kit_word(av[0]))
        help();
    ac--;
    av++;
    if (ac == 0)
        help();
    make_kit(the_kit, ac, av);
}

// Fills name from arg and its default extension (or, with replace_ext, in place of
// arg's own), or stops the run if the name would not fit.
static void name_with_ext(char* name, const char* arg, const char* ext, bool replace_ext)
{
    if (std::strlen(arg) >= size_t(namelen))
        fatal("file name too long: \"%s\".", arg);
    std::strcpy(name, arg);
    if (replace_ext)
        strip_ext(name);
    if (!replace_ext && has_ext(name))
        return;
    if (std::strlen(name) + 1 + std::strlen(ext) >= size_t(namelen))
        fatal("file name too long: \"%s\".", arg);
    std::strcat(name, ".");
    std::strcat(name, ext);
}

static bool same_file(const char* a, const char* b)
{
    std::error_code ec;
    return std::filesystem::equivalent(a, b, ec) && !ec;
}

// av[0] is the kit file; av[1], when given, names the output file.
void make_kit(kit_t* kit, int ac, char** av)
{
    char inname[namelen];
    char outname[namelen];
    name_with_ext(inname, av[0], "kit", false);
    if (ac >= 2)
        name_with_ext(outname, av[1], sysex_ext, false);
    else
        name_with_ext(outname, av[0], sysex_ext, true);  // drums.v2.kit gives drums.v2.bin
    if (same_file(inname, outname))
        fatal("output file would replace the kit file.");
    kit->read_kit(inname);
    if (err_flag)
        zeb_exit(1);
    kit->write_kit(outname);
}
