#include "driver/args.h"

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "diag/cap.h"
#include "diag/errors.h"
#include "diag/msglog.h"
#include "driver/setup.h"
#include "driver/usage.h"
#include "dump/layout.h"
#include "files/look.h"
#include "files/names.h"
#include "files/replace.h"
#include "kit/kit.h"
#include "text/utils.h"

// atoi's rules without its overflow, over the whole int range: no digits give 0.
static int arg_int(const char* text)
{
    int value = 0;
    if (!scan_int(text, nullptr, INT_MIN, INT_MAX, value, nullptr))
        return 0;
    return value;
}

// The value of -c or -n: glued to the flag (-c10) or the next argument (-c 10).
// A written 0 counts as missing, so 0 is never returned.
static int flag_int(int& ac, char**& av)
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

static void parse_flags(kit_flags& flags, int& ac, char**& av)
{
    while (ac > 0 && av[0][0] == '-') {
        switch (upper(av[0][1])) {
        case 'C':
            flags.channel = flag_int(ac, av);
            if (!within(midichan_id, flags.channel))
                fatal("MIDI channel %d is not between 1 and 16.", flags.channel);
            break;
        case 'N':
            flags.patch = flag_int(ac, av);
            if (!within(patchnum_id, flags.patch))
                fatal("patch number %d is not between 1 and 16.", flags.patch);
            break;
        case 'X':
            flags.card = 1;
            break;
        default:
            help();
        }
        ac--;
        av++;
    }
}

static bool is_kit_word(const char* word)
{
    const char* kit = "kit";
    for (; *word && *kit; word++, kit++)
        if (upper(*word) != upper(*kit))
            return false;
    return *word == '\0' && *kit == '\0';
}

zeb_command parse_args(int ac, char** av)
{
    ac--;
    av++;
    if (ac == 0)
        help();
    zeb_command cmd;
    parse_flags(cmd.flags, ac, av);
    if (ac == 0 || !is_kit_word(av[0]))
        help();
    cmd.ac = ac - 1;
    cmd.av = av + 1;
    if (cmd.ac == 0)
        help();
    return cmd;
}

// The run's one kit lives until the process ends. It is held here, not in a local,
// so that the sanitizer build's leak check sees it as still in use at exit.
static kit_t* the_kit;

// The fuzz build runs one conversion after another in one process and ends each kit
// with this (fuzz/fuzz_run.h declares it); the programs never call it.
void end_kit()
{
    delete the_kit;
    the_kit = nullptr;
}

// Whether a header value in range replaces a different one that a flag set.
static bool overrides(int flag, identif_t id, int value) { return flag != int_err && within(id, value) && value != flag; }

namespace {

// The overrides told in one kit, each flag's on its own: a header may set a number
// any number of times.
struct override_caps {
    message_cap channel{flood_limit};
    message_cap patch{flood_limit};
    message_cap card{flood_limit};
};

}  // namespace

// The turn of a header number under cap: silent where it overrides no flag.
static cap_turn override_turn(int flag, identif_t id, int value, message_cap& cap)
{
    return overrides(flag, id, value) ? cap.next() : cap_silent;
}

// The header wins over the flags, but not silently.
static void tell_overrides(const kit_flags& flags, override_caps& caps, identif_t id, int value, const msg_where& where)
{
    if (id == midichan_id) {
        cap_turn turn = override_turn(flags.channel, id, value, caps.channel);
        if (turn == cap_tell)
            report_at(warning_sev, where, "MIDI-channel = %d overrides -c %d.", value, flags.channel);
        else if (turn == cap_further)
            report_at(warning_sev, where, "further MIDI-channel settings override -c without a warning.");
    } else if (id == patchnum_id) {
        cap_turn turn = override_turn(flags.patch, id, value, caps.patch);
        if (turn == cap_tell)
            report_at(warning_sev, where, "patchnum = %d overrides -n %d.", value, flags.patch);
        else if (turn == cap_further)
            report_at(warning_sev, where, "further patchnum settings override -n without a warning.");
    } else if (id == usecard_id) {
        cap_turn turn = override_turn(flags.card, id, value, caps.card);
        if (turn == cap_tell)
            report_at(warning_sev, where, "use-card = %d overrides -x.", value);
        else if (turn == cap_further)
            report_at(warning_sev, where, "further use-card settings override -x without a warning.");
    }
}

void convert(const zeb_command& cmd)
{
    the_kit = new kit_t(data_dir, default_channel);
    const kit_flags flags = cmd.flags;
    if (flags.channel != int_err)
        the_kit->preset(midichan_id, flags.channel);
    if (flags.patch != int_err)
        the_kit->preset(patchnum_id, flags.patch);
    if (flags.card != int_err)
        the_kit->preset(usecard_id, flags.card);
    the_kit->on_setting([flags, caps = override_caps()](identif_t id, int value, const msg_where& where) mutable {
        tell_overrides(flags, caps, id, value, where);
    });
    convert_kit(the_kit, cmd.ac, cmd.av);
}

// Stops the run unless the name built from arg fit.
static void name_fits(bool fits, const char* arg)
{
    if (!fits)
        fatal("file name too long: \"%s\".", arg);
}

// The kit file: the argument, with "kit" as its default extension.
static void kit_file_name(char* inname, const char* arg) { name_fits(name_keeping_ext(inname, arg, "kit"), arg); }

// The derived name of the kit-file argument without its folder, for an output
// directory; false when it does not fit.
static bool derived_base(char* dest, const char* kitarg)
{
    return name_replacing_ext(dest, without_folder(kitarg), sysex_ext);
}

// The sysex file: the output argument with the sysex extension as its default; in
// an output directory (an argument ending in "/") the derived name; or else the
// kit-file argument with the sysex extension in place of its own.
static void sysex_file_name(char* outname, const char* kitarg, const char* outarg)
{
    char base[file_name_len];
    bool fits = !outarg                  ? name_replacing_ext(outname, kitarg, sysex_ext)
               : names_directory(outarg) ? derived_base(base, kitarg) && join_path(outname, outarg, base)
                                         : output_name(outname, outarg, sysex_ext);
    name_fits(fits, outarg ? outarg : kitarg);
}

[[noreturn]] static void would_replace_kit_file() { fatal("output file would replace the kit file."); }

// Before the kit is read, only the kit file is known.
static void refuse_same_file(const char* inname, const file_look& out)
{
    if (out.exists && same_file(inname, out.st))
        would_replace_kit_file();
}

// The kit file, as the kit named it.
static const char* kit_file = "";

// Right before the dump is written, every file the run read is known: the kit file and
// the side files, by the files themselves, whatever name or open stream leads there.
static void refuse_file_read(const file_look& out)
{
    if (!out.exists)
        return;
    for (const file_read& f : files_read()) {
        if (f.dev != out.st.st_dev || f.ino != out.st.st_ino)
            continue;
        if (f.name == kit_file)
            would_replace_kit_file();
        fatal("output file would replace the side file \"%s\".", f.name.c_str());
    }
}

// A dump may replace nothing, an empty file or a kit dump; a device, a pipe or an open
// stream is written in place, and what else is no regular file is never written. An
// unreadable file is kept.
static bool dump_may_replace(const file_look& out)
{
    if (!out.exists || written_in_place(out) || !S_ISREG(out.st.st_mode) || out.st.st_size == 0)
        return true;
    if (out.st.st_size != dump_size)
        return false;
    uchar dump[dump_size];
    long got = read_start(out.path.c_str(), dump, sizeof dump);
    return got >= 0 && form_of(dump, size_t(got)).framed;  // an unreadable file is kept
}

// Checked before the kit file is read and again, when it changed, right before the
// dump replaces the file. A write-protected dump is kept as opening it for writing
// would keep it.
static void refuse_other_file(const char* outname, const file_look& out)
{
    if (out.refused)
        return;  // not followed: the writer cannot open it
    if (!dump_may_replace(out))
        fatal("output file \"%s\" is not a kit dump; not replaced.", outname);
    if (write_protected(out))
        cant_open_output();
}

// The output as refuse_other_file found it before the kit file was read.
static file_look checked_output;

static bool same_time(const timespec& a, const timespec& b) { return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec; }

// Whether the output is still the file checked before: the same file, with the same
// size, contents time and change time (which a new mode or flag changes too).
static bool unchanged_since_check(const file_look& out)
{
    const file_look& was = checked_output;
    if (out.refused || was.refused || out.path != was.path || out.exists != was.exists)
        return false;
    const struct stat &a = out.st, &b = was.st;
    return !out.exists || (a.st_dev == b.st_dev && a.st_ino == b.st_ino && a.st_mode == b.st_mode &&
                           a.st_size == b.st_size && same_time(a.st_mtim, b.st_mtim) && same_time(a.st_ctim, b.st_ctim));
}

// Right before the dump replaces the file, since a file or a link may be put there
// while the kit is read: an output that did not change is not read again.
static void refuse_changed_file(const char* outname, const file_look& out)
{
    refuse_file_read(out);
    if (!unchanged_since_check(out))
        refuse_other_file(outname, out);
}

// A flag after "kit" would otherwise name the output file, as -n.bin.
static void refuse_flag_as_output(int ac, char** av)
{
    if (ac >= 2 && av[1][0] == '-')
        fatal("output file \"%s\" begins with \"-\"; flags go before \"kit\".", av[1]);
}

void convert_kit(kit_t* kit, int ac, char** av)
{
    refuse_flag_as_output(ac, av);
    if (ac > 2)
        warn("arguments after the output file are ignored.");
    char inname[file_name_len];
    char outname[file_name_len];
    kit_file_name(inname, av[0]);
    sysex_file_name(outname, av[0], ac >= 2 ? av[1] : nullptr);
    checked_output = look_at(outname);
    {
        msg_about about(msg_where(outname, "sysex"));
        refuse_same_file(inname, checked_output);
        refuse_other_file(outname, checked_output);
    }
    kit_file = inname;
    kit->read_kit(inname);
    if (err_count)
        zeb_exit(1);
    replace_guard = refuse_changed_file;
    kit->write_kit(outname);
}
