// The page's one module: zeb and unzeb, each its own main, chosen by the name the run
// gives the program (argv[0]), so both share one copy of the code and its glue. Two
// more names tell the page what the programs know, so that it draws, bounds and writes
// nothing by a rule of its own:
//   zeb-facts                    the keys a kit may assign with their names as the
//                                programs write them, the kit patches and memories,
//                                and a dump's size;
//   zeb-slot <patch> <memory>    the header settings that put a kit in that kit patch,
//                                and where a kit file that lacks one takes it.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "diag/json.h"
#include "dump/kittext.h"
#include "dump/layout.h"
#include "model/fields.h"
#include "model/notes.h"

int zeb_main(int ac, char** av);
int unzeb_main(int ac, char** av);

// {"dump_size": 462, "patches": {"lowest": 1, "highest": 16}, "memories": ["internal",
// "card"], "keys": [{"number": 21, "note": "A-1"}, ...]}
static int print_facts()
{
    const bounds_t patches = fields[patchnum_id].bounds;
    std::printf("{\"dump_size\": %d, \"patches\": {\"lowest\": %d, \"highest\": %d}, ", dump_size, patches.lo, patches.hi);
    std::printf("\"memories\": [%s, %s], \"keys\": [", json_string(memory_word(false)).c_str(),
                json_string(memory_word(true)).c_str());
    for (int n = min_key; n <= max_key; n++)
        std::printf("%s{\"number\": %d, \"note\": %s}", n == min_key ? "" : ", ", n, json_string(note_name(n).c_str()).c_str());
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
