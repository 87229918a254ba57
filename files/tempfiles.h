// The new files a batch writes before it puts them in place, and the signal actions
// that remove them when a signal ends the run: a handler sees them by their slots.
#ifndef ZEB_FILES_TEMPFILES_H
#define ZEB_FILES_TEMPFILES_H

#include <signal.h>

#include <cstddef>
#include <string>

// A bank holds at most one dump for each of the 16 internal and 16 card patches.
const size_t max_new_files = 32;

// Called at start-up: every signal that would end the run removes the new files
// first, and a file-size limit fails a write instead of killing the process.
void set_signal_actions();

// The signals that would end the run, which a caller holds back while it puts a
// batch in place.
sigset_t cleanup_set();

// Creates a new file "<dest>.zeb-tmp-<pid>-<random>" in slot, for writing: its
// descriptor, or -1.
int create_temp(size_t slot, const std::string& dest);

// The name of the new file of slot, while it exists.
const char* temp_name(size_t slot);

// The new file of slot now has its own name (renamed or linked): nothing to remove.
void temp_placed(size_t slot);

// Removes the new file of slot, if it is still there.
void remove_temp(size_t slot);

#endif
