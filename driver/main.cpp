// zeb: converts one kit file into one XD-5 kit-patch sysex dump.
#include "driver/args.h"
#include "driver/errors.h"
#include "driver/setup.h"

int main(int ac, char** av)
{
    init();
    config();
    parse_args(ac, av);
    tagline();
    return 0;
}
