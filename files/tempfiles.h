// The new files a batch writes before it puts them in place, unnamed where they can be,
// and the signal actions that remove those with a name when a signal ends the run: a
// handler sees them by their slots.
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

// Creates the new file of slot, for writing beside dest: unnamed in dest's folder where
// the file system can make such a file and /proc can link it, else named
// "<dest>.zeb-tmp-<pid>-<random>". Its descriptor, which the slot keeps; or -1.
int create_temp(size_t slot, const std::string& dest);

// Whether the new file of slot was made unnamed.
bool temp_unnamed(size_t slot);

// The new file of slot is written: a named one's descriptor is closed (false when that
// fails), an unnamed one's stays open until it is linked.
bool close_temp(size_t slot);

// Gives an unnamed new file of slot a short-lived name beside dest, which a signal
// removes, for a rename over an old file; a named one has one. False when none is made.
bool name_temp(size_t slot, const std::string& dest);

// The new file of slot by a name: its own while it has one, else /proc/self/fd/<fd>.
const char* temp_name(size_t slot);

// The new file of slot now has its own name (renamed or linked): nothing to remove.
void temp_placed(size_t slot);

// Removes the new file of slot, if it still has a name of its own, and closes it.
void remove_temp(size_t slot);

#endif
