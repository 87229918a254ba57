#include "driver/unzeb_run.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include <unistd.h>

#include "diag/cap.h"
#include "diag/errors.h"
#include "diag/msglog.h"
#include "driver/setup.h"
#include "dump/check.h"
#include "dump/dumpjson.h"
#include "dump/kittext.h"
#include "dump/layout.h"
#include "dump/listing.h"
#include "files/look.h"
#include "files/names.h"
#include "files/replace.h"
#include "midi/midiread.h"
#include "read/sidefiles.h"
#include "text/strdict.h"
#include "text/utils.h"

static const char* const unzeb_usage =
    "Usage: unzeb [-f] [-s <singles file>] <sysex file> [<kit file> | <directory>/]\n"
    "       unzeb -t <sysex file>...\n"
    "       unzeb -j [-s <singles file>] <sysex file>...\n"
    "       unzeb -h | --help | --version\n"
    "Reads the XD-5 kit dumps of a sysex file back into kit files.\n"
    "   -f: replace kit files that exist.\n"
    "   -s: write singles by their names in the singles file.\n"
    "   -t: check the dumps and list them; write nothing.\n"
    "   -j: check the dumps and print them as JSON; write nothing.\n"
    "A <sysex file> or <kit file> of \"-\" is standard input or output.\n";

// A command line unzeb cannot use: after the line that tells why, the usage text.
[[noreturn]] static void misuse()
{
    std::fputs(unzeb_usage, diag_stream());  // behind its line, on the same stream
    zeb_exit(2);
}

namespace {

struct unzeb_opts {
    bool force = false;
    bool test = false;
    bool json = false;
    const char* singles = nullptr;
    std::vector<const char*> files;
};

// One kit file to write, or standard output when name is empty.
struct kit_out {
    std::string name;
    const found_dump* dump;
    bool in_place;  // a device or a pipe named as the kit file
};

}  // namespace

static bool is_arg(const char* arg, const char* word) { return std::strcmp(arg, word) == 0; }

// The flag is named alone; by its whole argument where it is "-" (a long option) or a
// byte that is no printable character (part of a UTF-8 letter, say).
[[noreturn]] static void unknown_option(const char* arg, int flag)
{
    if (flag == '-' || flag <= ' ' || flag > '~')
        error("unknown option \"%s\".", arg);
    else
        error("unknown option \"-%c\".", flag);
    misuse();
}

// -h, --help and --version stand alone. The flags come before the files, grouped or
// apart, -s's value joined or next; -- ends them. One that follows a file is refused
// rather than taken for a file's name: "unzeb bank.syx -f" would otherwise name a kit file.
static unzeb_opts parse_unzeb_args(int ac, char** av)
{
    unzeb_opts o;
    if (ac == 2 && (is_arg(av[1], "-h") || is_arg(av[1], "--help"))) {
        std::fputs(unzeb_usage, stdout);
        zeb_exit(0);
    }
    if (ac == 2 && is_arg(av[1], "--version")) {
        std::puts("unzeb " ZEB_VERSION);
        zeb_exit(0);
    }
    opterr = 0;  // unzeb tells a misuse in its own words
    optind = 0;  // a whole restart in glibc and musl: a run in the same process (the fuzzer's) may
                 // have left a group half read
    for (;;) {
        int at = optind ? optind : 1;  // the argument that holds the flag getopt looks at
        int flag = getopt(ac, av, "+:fjs:t");  // "+": no flag is taken from after a file
        if (flag == -1)
            break;
        if (flag == 'f') {
            o.force = true;
        } else if (flag == 't') {
            o.test = true;
        } else if (flag == 'j') {
            o.json = true;
        } else if (flag == 's' && optarg[0]) {
            o.singles = optarg;  // a later -s holds, as zeb's flags
        } else if (flag == 's' || flag == ':') {
            error("-s needs a file name.");
            misuse();
        } else {
            unknown_option(av[at], optopt);
        }
    }
    // getopt took a "--" that ended the flags, not one that was -s's value
    bool ended = optind > 1 && is_arg(av[optind - 1], "--") && o.singles != av[optind - 1];
    for (int n = optind; n < ac; n++) {
        if (!ended && av[n][0] == '-' && av[n][1]) {
            error("options come before the files; -- before a file name that begins with -.");
            misuse();
        }
        o.files.push_back(av[n]);
    }
    // -t and -j take sysex files only; -j may name its singles. The two do not mix.
    bool checking = o.test || o.json;
    if ((o.test && (o.force || o.singles || o.json)) || (o.json && o.force)) {
        error("-t and -j take no -f or -s.");
        misuse();
    }
    if (o.files.empty()) {
        error("give at least one sysex file.");
        misuse();
    }
    if (!checking && o.files.size() > 2) {
        error("give one sysex file and at most one kit file or directory.");
        misuse();
    }
    if (!checking && o.files.size() == 2 && !o.files[1][0]) {
        error("the kit file name is empty.");
        misuse();
    }
    return o;
}

static bool is_stdio(const char* arg) { return is_arg(arg, "-"); }

static const char* shown_name(const char* arg) { return is_stdio(arg) ? "standard input" : arg; }

// Warnings for messages that are not kit dumps stop after this many in one file,
// so that a flood of them cannot bury the rest.
const int max_skip_warnings = 100;

static void skip_message(const char* shown, const sysex_msg& msg, message_cap& skips)
{
    cap_turn turn = skips.next();
    if (turn == cap_tell)
        report_at(warning_sev, dump_byte(shown, msg.offset, nullptr), "not a kit dump; skipped.");
    else if (turn == cap_further)
        warn("%s: further messages that are not kit dumps are skipped without a warning.", shown);
}

// A kit dump as it ends, with whether it passed every check; its bytes last only
// while the handler runs.
typedef std::function<void(const sysex_msg&, bool sound)> dump_handler;

// Reads one sysex file as it comes and checks each kit dump as it ends, handing it
// on; other sysex messages are skipped. Returns false when any dump is unsound, the
// file cannot be read (as MIDI) or it holds no dump.
static bool read_dumps(const char* arg, const dump_handler& each)
{
    const char* shown = shown_name(arg);
    msg_about about(msg_where(shown, "sysex"));
    FILE* f = is_stdio(arg) ? stdin : open_binary_file(arg);
    if (!f) {
        error("%s: can't open the sysex file: %s.", arg, std::strerror(errno));
        return false;
    }
    log_read(shown, "sysex");
    message_cap skips{max_skip_warnings};
    dump_caps caps;
    size_t found = 0;
    bool all_sound = true;
    unsigned long long bad_line = 0;
    midi_end end = read_sysex(f, dump_size, [&](const sysex_msg& msg) {
        if (!form_of(msg.bytes.data(), msg.bytes.size()).kit_start)
            return skip_message(shown, msg, skips);
        bool sound = check_dump(shown, msg, caps);
        all_sound = all_sound && sound;
        found++;
        each(msg, sound);
    }, bad_line);
    if (f != stdin)
        std::fclose(f);
    if (end == midi_unreadable)
        error("%s: can't read the sysex file.", shown);
    else if (end == midi_bad_hex)
        error("%s: line %llu: hex text holds something other than pairs of hex digits.", shown, bad_line);
    else if (found == 0)
        error("%s: holds no kit dump.", shown);
    return end == midi_read && all_sound && found > 0;
}

// Messages of later dumps for patches already seen stop after this many in one file,
// as a bank of repeats would bury the rest.
const int max_repeat_messages = 100;

const int patches_in_memory = fields[patchnum_id].bounds.hi - fields[patchnum_id].bounds.lo + 1;

// The first sound dump of each patch in one file, 16 internal and 16 card: where it
// stands, by patch; where the bank is decoded, the dumps themselves, in the order they
// came; and the cap on the messages of the later ones.
struct first_dumps {
    bool seen[2 * patches_in_memory] = {};
    size_t first_at[2 * patches_in_memory] = {};
    std::vector<found_dump> dumps;
    message_cap repeats{max_repeat_messages};
};

// The memory and patch of a sound dump, which tell a repeat.
struct patch_slot {
    bool card;
    int patch;
    int index() const { return (card ? patches_in_memory : 0) + patch - fields[patchnum_id].bounds.lo; }
};

static void tell_repeat(const char* shown, patch_slot slot, size_t offset, first_dumps& firsts, bool decoding)
{
    const char* memory = memory_word(slot.card);
    size_t first = firsts.first_at[slot.index()];
    cap_turn turn = firsts.repeats.next();
    if (turn == cap_tell && decoding)
        report_at(error_sev, dump_byte(shown, offset, nullptr),
                  "a second kit dump for %s patch %d; the first is at byte %zu.", memory, slot.patch, first);
    else if (turn == cap_tell)
        report_at(warning_sev, dump_byte(shown, offset, nullptr),
                  "a second kit dump for %s patch %d; the first is at byte %zu.", memory, slot.patch, first);
    else if (turn == cap_further && decoding)
        error("%s: further kit dumps for patches already seen are skipped without a message.", shown);
    else if (turn == cap_further)
        warn("%s: further kit dumps for patches already seen are skipped without a message.", shown);
}

// A later sound dump for a patch is named with the first dump for it: an error
// where the bank is decoded, a warning where it is only checked (sending it would
// replace the first). Otherwise it is the first for its patch; true then.
static bool first_of_patch(const char* shown, patch_slot slot, size_t offset, first_dumps& firsts, bool decoding)
{
    if (firsts.seen[slot.index()]) {
        tell_repeat(shown, slot, offset, firsts, decoding);
        return false;
    }
    firsts.seen[slot.index()] = true;
    firsts.first_at[slot.index()] = offset;
    return true;
}

// The first sound dump of each patch is kept, so that at most one dump for each patch
// is ever held; an unsound dump is not kept.
static void keep_first_of_patch(const char* shown, const found_dump& d, first_dumps& firsts, bool decoding)
{
    if (d.passed_checks && first_of_patch(shown, {d.kit.header.card, d.kit.header.patch}, d.offset, firsts, decoding))
        firsts.dumps.push_back(d);
}

// -t: one line per kit dump as it ends, each file on its own, made from the dump's
// bytes. The lines reach a pipe before the reader waits for more input (see
// read_sysex). They name the file with its control bytes escaped, as the messages do,
// so that a name cannot act on the terminal; the messages escape it themselves, and an
// escaped name stays as it is. True when each file held kit dumps, all sound, and no
// error was told.
static bool test_files(const std::vector<const char*>& files)
{
    bool all_ok = true;
    for (const char* arg : files) {
        const std::string listed = escape_controls(shown_name(arg));
        const char* shown = listed.c_str();
        first_dumps firsts;
        std::string line(listed.size() + listing_room, '\0');  // one for every line, as a bank may hold a million dumps
        all_ok = read_dumps(arg, [&](const sysex_msg& msg, bool sound) {
            if (!sound) {
                std::printf("%s: byte %zu: bad kit dump\n", shown, msg.offset);
                return;
            }
            dump_listing d = list_dump(msg.bytes.data());
            first_of_patch(shown, {d.card, d.patch}, msg.offset, firsts, false);
            char* end = list_line(&line[0], shown, listed.size(), msg.offset, d);
            std::fwrite(line.data(), 1, size_t(end - line.data()), stdout);
        }) && all_ok;
    }
    return all_ok && !err_count;
}

// -j: one JSON array of every kit dump, file after file, each named as the command
// line names it and printed as it ends; the messages are those of -t, and so is the result.
static bool json_files(const std::vector<const char*>& files, const string_dict* names)
{
    bool all_ok = true;
    const char* sep = "\n";
    std::fputs("[", stdout);
    for (const char* arg : files) {
        first_dumps firsts;
        all_ok = read_dumps(arg, [&](const sysex_msg& msg, bool sound) {
            found_dump d = found_after_check(msg, sound);
            if (d.passed_checks)
                first_of_patch(shown_name(arg), {d.kit.header.card, d.kit.header.patch}, d.offset, firsts, false);
            std::fputs((sep + dump_json(arg, d, names)).c_str(), stdout);
            sep = ",\n";
        }) && all_ok;
    }
    std::fputs(*sep == ',' ? "\n]\n" : "]\n", stdout);
    return all_ok && !err_count;
}

static bool is_dir_arg(const char* arg) { return names_directory(arg) || is_directory(arg); }

// An empty name: no kit file can be named after arg.
static std::string name_too_long(const char* arg)
{
    error("%s: kit file name too long.", arg);
    return "";
}

// The input's name (only its last part in a directory) with ".kit" for its extension,
// and suffix before the extension; empty, reported, when it is too long.
static std::string kit_file_name(const char* input, const char* dir, const std::string& suffix)
{
    char name[file_name_len];
    const char* stem = is_stdio(input) ? "dump" : dir ? without_folder(input) : input;
    std::string full;
    if (name_replacing_ext(name, stem, "kit")) {
        full = name;
        full.insert(full.size() - 4, suffix);
        if (dir)
            full = std::string(dir) + (names_directory(dir) ? "" : "/") + full;
    }
    if (full.empty() || full.size() >= size_t(file_name_len))
        return name_too_long(input);
    return full;
}

// A kit file named on the command line, with zeb's default extension; a device or a
// pipe is used as named.
static std::string named_kit_file(const char* target)
{
    char name[file_name_len];
    if (output_name(name, target, "kit"))
        return name;
    return name_too_long(target);
}

std::string patch_suffix(int patch, bool card)
{
    char text[16];
    std::snprintf(text, sizeof text, card ? "-card%02d" : "-%02d", patch);
    return text;
}

static std::string patch_suffix(const found_dump& d) { return patch_suffix(d.kit.header.patch, d.kit.header.card); }

// Where each dump goes, by the rules for one dump and for several.
static std::vector<kit_out> outputs(const char* input, const char* target, const std::vector<found_dump>& dumps)
{
    std::vector<kit_out> outs;
    const char* shown = shown_name(input);
    bool dir = target && !is_stdio(target) && is_dir_arg(target);
    bool to_stdout = target ? is_stdio(target) : is_stdio(input);
    if (dumps.size() > 1 && !dir && (target || to_stdout)) {
        if (to_stdout)
            error("%s: %zu kit dumps cannot go to standard output; name a directory.", shown, dumps.size());
        else
            error("%s: %zu kit dumps cannot go to one kit file; name a directory.", shown, dumps.size());
        return outs;
    }
    for (const found_dump& d : dumps) {
        std::string suffix = dumps.size() > 1 ? patch_suffix(d) : "";
        if (dir)
            outs.push_back({kit_file_name(input, target, suffix), &d, false});
        else if (to_stdout)
            outs.push_back({"", &d, false});
        else if (target)
            outs.push_back({named_kit_file(target), &d, false});
        else
            outs.push_back({kit_file_name(input, nullptr, suffix), &d, false});
    }
    return outs;
}

static void tell_exists(const char* name) { error("%s: the kit file exists; -f replaces it.", name); }

// Whether st is a file read before the kit files are written: the sysex file or the
// singles file of -s, by the file itself, whatever name or open stream leads there.
static bool is_file_read(const struct stat& st)
{
    for (const file_read& f : files_read())
        if (f.dev == st.st_dev && f.ino == st.st_ino)
            return true;
    return false;
}

// Nothing is written unless every file may be: none replaces the input or the singles
// file, none stands where a directory is, none exists without -f, and a named directory
// exists. A device or a pipe is written in place, replacing nothing.
static void refuse_unsafe(const char* input, const char* target, std::vector<kit_out>& outs, bool force)
{
    if (target && is_dir_arg(target) && !is_directory(target))
        error("%s: no such directory.", target);
    for (kit_out& o : outs) {
        if (o.name.empty())
            continue;
        msg_about about(msg_where(o.name.c_str(), "kit"));
        file_look look = look_at(o.name.c_str());
        o.in_place = written_in_place(look);
        bool taken = look.exists || look.refused || look.path != o.name;  // a link, even a broken one
        if (!is_stdio(input) && look.exists && same_file(input, look.st))
            error("%s: the kit file would replace the sysex file.", o.name.c_str());
        else if (look.exists && is_file_read(look.st))
            error("%s: the kit file would replace the singles file.", o.name.c_str());
        else if (look.exists && S_ISDIR(look.st.st_mode))
            error("%s: a directory has that name.", o.name.c_str());
        else if (!force && taken && !o.in_place)
            tell_exists(o.name.c_str());
    }
}

// A kit file on standard output that cannot be written is reported once, by the run's end.
static bool write_stdout(const std::string& text)
{
    bool ok = std::fwrite(text.data(), 1, text.size(), stdout) == text.size();
    return std::fflush(stdout) == 0 && ok;
}

// With the system's reason where it refused the kit file; a name unzeb refuses itself
// (a new file in /dev, a link it may not follow) has none.
static void report_failed(const char* name, replace_result r, int why)
{
    if (r == replace_cant_open && why)
        error("%s: can't create the kit file: %s.", name, std::strerror(why));
    else if (r == replace_cant_open)
        error("%s: can't create the kit file.", name);
    else if (r == replace_cant_write)
        error("%s: can't write the kit file.", name);
    else if (r == replace_exists)
        tell_exists(name);
    else if (r == replace_changed)
        error("%s: another file came to that name while the kit files were written; not replaced.", name);
}

// Every kit file is written whole before any is put in place; true when all are.
static bool write_kit_files(const std::vector<kit_out>& outs, const std::vector<std::string>& texts, bool force)
{
    if (outs.size() == 1 && outs[0].name.empty())
        return write_stdout(texts[0]);
    std::vector<new_file> files;
    for (size_t n = 0; n < outs.size(); n++)
        files.push_back({outs[n].name.c_str(), texts[n].data(), texts[n].size(), outs[n].in_place});
    batch_result r = write_files(files.data(), files.size(), force);
    if (r.result == replace_done) {
        for (const new_file& f : files)
            log_written(f.name);
        return true;
    }
    {
        msg_about about(msg_where(files[r.failed].name, "kit"));
        report_failed(files[r.failed].name, r.result, r.why);
    }
    for (size_t n = 0; n < r.placed; n++) {
        msg_about about(msg_where(files[n].name, "kit"));
        log_written(files[n].name);
        error("%s: already in place when a later kit file failed.", files[n].name);
    }
    return false;
}

// The singles of -s, read by zeb's rules; null without -s.
static string_dict* read_singles_arg(const char* arg)
{
    if (!arg)
        return nullptr;
    string_dict* names = kit_string_ok(arg) ? read_singles_file(data_dir, arg) : nullptr;
    if (!names)  // zeb reads singles inside zeb_dir only
        error("%s: the singles file's name cannot stand in a kit file.", arg);
    return names;
}

// True when no error was told and every kit file was written.
static bool decode_file(const unzeb_opts& o)
{
    const char* input = o.files[0];
    const char* target = o.files.size() > 1 ? o.files[1] : nullptr;
    string_dict* names = read_singles_arg(o.singles);
    kit_singles singles = {o.singles, names};
    first_dumps firsts;
    read_dumps(input, [&](const sysex_msg& msg, bool sound) {
        keep_first_of_patch(shown_name(input), found_after_check(msg, sound), firsts, true);
    });
    const std::vector<found_dump>& dumps = firsts.dumps;
    std::vector<kit_out> outs;
    if (!err_count)
        outs = outputs(input, target, dumps);
    if (!err_count)
        refuse_unsafe(input, target, outs, o.force);
    std::vector<std::string> texts;
    for (size_t n = 0; n < outs.size() && !err_count; n++)
        texts.push_back(kit_text(shown_name(input), *outs[n].dump, names ? &singles : nullptr));
    bool written = err_count || write_kit_files(outs, texts, o.force);
    delete names;
    return !err_count && written;
}

static bool json_run(const unzeb_opts& o)
{
    string_dict* names = read_singles_arg(o.singles);
    bool ok = json_files(o.files, names);
    delete names;
    return ok;
}

int unzeb_run(int ac, char** av)
{
    unzeb_opts o = parse_unzeb_args(ac, av);
    bool ok = o.json ? json_run(o) : o.test ? test_files(o.files) : decode_file(o);
    return ok ? 0 : 1;
}
