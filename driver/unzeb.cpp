// unzeb: reads XD-5 kit dumps back into kit files, and checks dumps.
#include <cstdio>

#include "diag/errors.h"
#include "diag/fdio.h"
#include "driver/setup.h"
#include "driver/unzeb_run.h"
#include "files/tempfiles.h"
#include "text/utils.h"

int main(int ac, char** av)
{
    // Which stream the messages go to is told first: /dev/null in two closed streams'
    // places would be one file, and output and error would seem to be one.
    FILE* messages = messages_beside_data();
    buffer_standard_output();
    keep_standard_streams_taken();
    set_diag_style(unzeb_diag_style(messages));
    at_start_out_of_memory_is_fatal();
    set_signal_actions();
    init();
    config_messages("unzeb");  // first: zeb_dir's fault is a message too
    config_data_dir();  // only the singles file is looked up; the dump brings the rest
    zeb_exit(unzeb_run(ac, av));
}
