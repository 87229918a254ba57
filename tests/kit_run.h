// A kit converted end to end: the side files most kits use, one way to run zeb on a
// kit text, and the checks of how the run ended.
#ifndef ZEB_TESTS_KIT_RUN_H
#define ZEB_TESTS_KIT_RUN_H

#include <map>
#include <string>
#include <vector>

#include "dump.h"
#include "harness.h"

typedef std::map<std::string, std::string> text_map;

// Output channels A to H feed -7, -3, 0, +3, +7, I1, I2, I3.
extern const char* const std_outpatch;

// A header that converts on its own: "demo", MIDI channel 1, patch 1, output patch 1.
// It fills line 1; "keys:" and the body follow it.
extern const char* const std_header;

// The dump of std_header with no key assigned.
dump_fields std_fields();

// 64 singles; the first three are named as in the worked example.
std::string std_singles();
// "S1" to "S<count>", one per line.
std::string numbered_singles(int count = 64);

// The body's summary line.
std::string assigned(int count);

struct kit_opts {
    std::vector<std::string> flags = {};  // before "kit k"
    text_map files = {};  // beside k.kit; output01.dat is std_outpatch unless given here
    text_map env = {};    // the whole environment
};

// "zeb <flags> kit k" on k.kit holding kit_text; the run's dump is k.bin.
run_spec kit_spec(const std::string& kit_text, const kit_opts& opts = {});
run_result run_kit(const std::string& kit_text, const kit_opts& opts = {});

// A run that converted: out (everything before the tagline), the tagline, status 0 and
// the 462 bytes of f.
void expect_converted(const run_result& r, const dump_fields& f, const std::string& out = assigned(0));

// A run that failed: exactly out on standard output, status 1 and no dump.
void expect_failed(const run_result& r, const std::string& out);

#endif
