// A checked kit dump as JSON, one object of the document "unzeb -j" prints.
#ifndef ZEB_DUMP_DUMPJSON_H
#define ZEB_DUMP_DUMPJSON_H

#include <string>

#include "dump/check.h"

class string_dict;

// The object of d, found in file: where it stands and whether it is sound, and for a
// sound dump every field in kit-file units, singles named where names (may be null)
// names them. Nested lines are indented for an object that stands in the top array.
std::string dump_json(const char* file, const found_dump& d, const string_dict* names);

#endif
