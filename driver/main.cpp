// zeb: converts one kit file into one XD-5 kit-patch sysex dump.
#include "driver/args.h"
#include "diag/errors.h"
#include "diag/fdio.h"
#include "driver/setup.h"
#include "driver/usage.h"
#include "files/tempfiles.h"
#include "text/utils.h"

int main(int ac, char** av)
{
    keep_standard_streams_taken();
    at_start_out_of_memory_is_fatal();
    set_signal_actions();
    init();
    config_messages("zeb");  // first: the other settings' faults are messages too
    config();
    convert(parse_args(ac, av));
    tagline();
    zeb_exit(0);
}
