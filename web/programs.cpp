// The page's one module: zeb and unzeb, each its own main, chosen by the name the run
// gives the program (argv[0]), so both share one copy of the code and its glue. Two
// more names print, as JSON, facts that the programs' own modules hold, so that the page
// takes its keys, slots, letters and names from them rather than from copies of its own:
//   zeb-facts                    {"dump_size": 462,
//                                 "patches": {"lowest": 1, "highest": 16},
//                                 "memories": ["internal", "card"],
//                                 "slots": [{"memory": "internal", "patch": 1,
//                                   "kit_suffix": "-01"}, ...]: every kit patch in the
//                                   module's order, with what unzeb puts before ".kit"
//                                   in the name of the kit file it reads from that
//                                   patch's dump among several (patch_suffix);
//                                 "channels": ["A", ..., "H"]: the output channels'
//                                   letters (channel_letter);
//                                 "output_files": [{"number": 1, "file":
//                                   "output01.dat"}, ...]: the file zeb reads for each
//                                   output patch (outpatch_file_name);
//                                 "record_fields": ["key", "single", "pitch", "tune",
//                                   "level", "channel"]: a key record's fields in order;
//                                 "fields": [{"identifier": "use-card", "json_key":
//                                   "memory", "kind": "memory", "bounds": {"lo": 0,
//                                   "hi": 1}, "default": 0, "in_dump": true, "record":
//                                   false, "setting": false}, ...]: the table of the
//                                   kit's fields, in its order: each identifier, its key
//                                   in unzeb -j's JSON, its kind, its bounds (null for a
//                                   text) and default (null where it has none), whether
//                                   the dump holds it, whether it is a field of a key
//                                   record, and whether a key record stores it;
//                                 "sysex_extensions": ["syx", "bin", "hex", "txt"]: the
//                                   extensions sysex files go by (unzeb itself reads any
//                                   file it is named by its content);
//                                 "keys": [{"number": 21, "note": "A-1", "black": false},
//                                   ...]: the keys a kit may assign, named as the
//                                   programs write notes, black as is_black_key says,
//                                 "pitches": [{"number": 0, "note": "C-2"}, ...]: every
//                                   pitch a key may play, named as the programs write
//                                   notes};
//   zeb-slot <patch> <memory>    the header settings that put a kit in that kit patch,
//                                and where a kit file that lacks one takes it.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "diag/json.h"
#include "driver/unzeb_run.h"
#include "dump/kittext.h"
#include "dump/layout.h"
#include "midi/midiread.h"
#include "model/fields.h"
#include "model/notes.h"
#include "model/outchan.h"

int zeb_main(int ac, char** av);
int unzeb_main(int ac, char** av);

// A JSON array of strings.
static std::string json_strings(const char* const* words, size_t count)
{
    std::string out = "[";
    for (size_t n = 0; n < count; n++)
        out += (n ? ", " : "") + json_string(words[n]);
    return out + "]";
}

// The facts that the comment at the top describes.
static int print_facts()
{
    const bounds_t patches = fields[patchnum_id].bounds;
    std::printf("{\"dump_size\": %d, \"patches\": {\"lowest\": %d, \"highest\": %d}, ", dump_size, patches.lo, patches.hi);
    std::printf("\"memories\": [%s, %s], \"slots\": [", json_string(memory_word(false)).c_str(),
                json_string(memory_word(true)).c_str());
    const char* sep = "";
    for (bool card : {false, true})
        for (int patch = patches.lo; patch <= patches.hi; patch++) {
            std::printf("%s{\"memory\": %s, \"patch\": %d, \"kit_suffix\": %s}", sep, json_string(memory_word(card)).c_str(),
                        patch, json_string(patch_suffix(patch, card).c_str()).c_str());
            sep = ", ";
        }
    std::printf("], \"channels\": [");
    for (int n = 0; n < num_chans; n++)
        std::printf("%s%s", n ? ", " : "", json_string(channel_letter(n).c_str()).c_str());
    const char* record_fields[num_key_fields];
    for (int id = first_key_field; id < err_id; id++)
        record_fields[id - first_key_field] = fields[id].name;
    std::printf("], \"output_files\": [");
    for (int n = fields[output_id].bounds.lo; n <= fields[output_id].bounds.hi; n++) {
        char file[24];
        outpatch_file_name(file, sizeof file, n);
        std::printf("%s{\"number\": %d, \"file\": %s}", n == fields[output_id].bounds.lo ? "" : ", ", n,
                    json_string(file).c_str());
    }
    std::printf("], \"record_fields\": %s, \"fields\": [", json_strings(record_fields, num_key_fields).c_str());
    for (int id = 0; id < err_id; id++) {
        const field_row& f = fields[id];
        std::string bounds = f.types & int_ty ? "{\"lo\": " + std::to_string(f.bounds.lo) + ", \"hi\": " +
                                                  std::to_string(f.bounds.hi) + "}"
                                            : "null";
        std::printf("%s{\"identifier\": %s, \"json_key\": %s, \"kind\": \"%s\", \"bounds\": %s, \"default\": %s, "
                    "\"in_dump\": %s, \"record\": %s, \"setting\": %s}",
                    id ? ", " : "", json_string(f.name).c_str(), json_string(f.json_key).c_str(), kind_name(f.kind),
                    bounds.c_str(), f.fallback == int_err ? "null" : std::to_string(f.fallback).c_str(),
                    f.dump_at != not_in_dump ? "true" : "false", is_key_field(identif_t(id)) ? "true" : "false",
                    id >= first_setting ? "true" : "false");
    }
    std::printf("], ");
    std::printf("\"sysex_extensions\": %s, \"keys\": [",
                json_strings(sysex_extensions, sizeof sysex_extensions / sizeof sysex_extensions[0]).c_str());
    for (int n = min_key; n <= max_key; n++)
        std::printf("%s{\"number\": %d, \"note\": %s, \"black\": %s}", n == min_key ? "" : ", ", n,
                    json_string(note_name(n).c_str()).c_str(), is_black_key(n) ? "true" : "false");
    const bounds_t pitches = fields[pitch_id].bounds;
    std::printf("], \"pitches\": [");
    for (int n = pitches.lo; n <= pitches.hi; n++)
        std::printf("%s{\"number\": %d, \"note\": %s}", n == pitches.lo ? "" : ", ", n,
                    json_string(note_name(n).c_str()).c_str());
    std::printf("]}\n");
    return 0;
}

// {"settings": [{"identifier": "patchnum", "value": "3", "statement": "patchnum = 3;",
// "needed": true}, ...], "insert_at": {"line": 1, "column": 1}}: each setting replaces
// the value where the kit sets it; a kit that does not set a needed one gets its
// statement on a line of its own at insert_at, the start of the header.
static int print_slot(int ac, char** av)
{
    const bounds_t patches = fields[patchnum_id].bounds;
    char* end = nullptr;
    long patch = ac == 3 ? std::strtol(av[1], &end, 10) : 0;
    bool card = ac == 3 && std::strcmp(av[2], memory_word(true)) == 0;
    if (ac != 3 || !end || *end || patch < patches.lo || patch > patches.hi ||
        (!card && std::strcmp(av[2], memory_word(false)) != 0)) {
        std::fprintf(stderr, "usage: zeb-slot <patch %d to %d> <%s | %s>\n", patches.lo, patches.hi,
                     memory_word(false), memory_word(true));
        return 2;
    }
    std::printf("{\"settings\": [");
    const char* sep = "";
    for (const slot_setting& s : slot_settings(int(patch), card)) {
        std::printf("%s{\"identifier\": %s, \"value\": %s, \"statement\": %s, \"needed\": %s}", sep,
                    json_string(fields[s.id].name).c_str(), json_string(s.value.c_str()).c_str(),
                    json_string(s.statement.c_str()).c_str(), s.needed ? "true" : "false");
        sep = ", ";
    }
    std::printf("], \"insert_at\": {\"line\": 1, \"column\": 1}}\n");
    return 0;
}

int main(int ac, char** av)
{
    const char* name = ac > 0 && av[0] ? av[0] : "";
    if (std::strcmp(name, "unzeb") == 0)
        return unzeb_main(ac, av);
    if (std::strcmp(name, "zeb-facts") == 0)
        return print_facts();
    if (std::strcmp(name, "zeb-slot") == 0)
        return print_slot(ac, av);
    return zeb_main(ac, av);
}
