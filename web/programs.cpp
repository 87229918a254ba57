// The page's one module: zeb and unzeb, each its own main, chosen by the name the run
// gives the program (argv[0]), so both share one copy of the code and its glue. A third
// name, zeb-keys, tells the page what the programs know of the keyboard and the dump:
// the keys a kit may assign with their names as the programs write them, and a dump's
// size, so that the page draws and bounds nothing by a rule of its own.
#include <cstdio>
#include <cstring>

#include "dump/layout.h"
#include "model/identifs.h"
#include "model/notes.h"

int zeb_main(int ac, char** av);
int unzeb_main(int ac, char** av);

// {"dump_size": 462, "keys": [{"number": 21, "note": "A-1"}, ...]}
static int print_keys()
{
    std::printf("{\"dump_size\": %d, \"keys\": [", dump_size);
    for (int n = min_key; n <= max_key; n++)
        std::printf("%s{\"number\": %d, \"note\": \"%s\"}", n == min_key ? "" : ", ", n, note_name(n).c_str());
    std::printf("]}\n");
    return 0;
}

int main(int ac, char** av)
{
    const char* name = ac > 0 && av[0] ? av[0] : "";
    if (std::strcmp(name, "unzeb") == 0)
        return unzeb_main(ac, av);
    if (std::strcmp(name, "zeb-keys") == 0)
        return print_keys();
    return zeb_main(ac, av);
}
