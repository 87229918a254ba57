// The side files a kit file names: the output-patch file, which gives each output
// channel a destination, and the singles file, which names the singles.
#ifndef ZEB_READ_SIDEFILES_H
#define ZEB_READ_SIDEFILES_H

#include <cstdio>

#include "diag/cap.h"
#include "model/fields.h"
#include "diag/msglog.h"
#include "model/outchan.h"
#include "text/strdict.h"

const int single_name_len = 11;  // characters of a single name that a singles file keeps

// How a side file could be opened, by open_side_file.
enum side_open { side_opened, side_outside, side_too_long, side_missing };

// Opens the side file name in the data directory dir, with ext added when name has no
// extension (none when ext is null); full gets the name tried. A name that could lead
// out of dir (a leading "/" or a ".." part) is not opened.
side_open open_side_file(const char* dir, const char* name, const char* ext, char* full, FILE*& f);

// The warnings of side files told in one kit: a kit may read its side files again
// and again, and each reading may warn of each of its lines.
struct side_caps {
    message_cap outpatch_unopened{flood_limit};
    message_cap outpatch_unread{flood_limit};
    message_cap outpatch_utf16{flood_limit};
    message_cap outpatch_nul{flood_limit};
    message_cap outpatch_short{flood_limit};
    message_cap outpatch_more{flood_limit};
    message_cap singles_nul{flood_limit};
    message_cap singles_cut{flood_limit};
    message_cap singles_short{flood_limit};
    message_cap singles_more{flood_limit};
};

// Reads a singles file in dir by the kit file's rules (default extension .dat) into a
// new dictionary of single names to single numbers 1..64; null, with nothing
// reported, for a name that could lead out of dir. Its warnings are told under caps.
string_dict* read_singles_file(const char* dir, const char* filename, side_caps& caps);
// The same, read on its own.
string_dict* read_singles_file(const char* dir, const char* filename);

// What the side files of one kit give: the output patch's destinations in file order,
// each with its output channel index 0..7, and the singles' names.
class side_names {
public:
    explicit side_names(const char* data_dir) : data_dir(data_dir) {}
    ~side_names() { delete singles; }
    side_names(const side_names&) = delete;
    side_names& operator=(const side_names&) = delete;

    // Output patch number 1..16; a file that cannot be used gives no destinations.
    void read_outpatch(int number);
    // The singles file named in the kit file at named_at.
    void read_singles(const char* filename, const msg_where& named_at);
    // The channel index that dest goes to, or -1, reported, when none does; named_at is
    // where the kit file names it, which the message is about.
    int channel_of(outchan dest, const msg_where& named_at) const;
    // The number of the single called name, or -1, reported, when none is.
    int single_of(const char* name, const msg_where& named_at) const;
    // The same two, told nothing: the name is the len bytes at name.
    int find_channel(outchan dest) const;
    int find_single(const char* name, size_t len) const;

private:
    void log_outputs() const;

    const char* data_dir;  // put directly in front of side-file names
    outchan dests[num_chans];
    int dest_chans[num_chans];
    int dest_count = 0;
    string_dict* singles = nullptr;
    side_caps caps;
};

#endif
