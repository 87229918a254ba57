// The writer of a checked dump's kit file, which reads its fields.
#include "dump/kittext.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <string>
#include <vector>

#include "model/fields.h"
#include "model/notes.h"
#include "model/outchan.h"
#include "text/strdict.h"

const char* memory_word(bool card) { return card ? "card" : "internal"; }

std::string bank_form(int single)
{
    return std::string(1, char('A' + (single - 1) / bank_size)) + std::to_string((single - 1) % bank_size + 1);
}

bool kit_string_ok(const char* text)
{
    size_t n = 0;
    for (; text[n]; n++)
        if (!name_char(static_cast<unsigned char>(text[n])))
            return false;
    return n < size_t(string_len);
}

// A name zeb finds as single number: not empty, a kit-file string, and the first of its spelling.
static bool usable_single_name(const string_dict& names, const char* name, int number)
{
    return name[0] && kit_string_ok(name) && names.find_string(name) == number;
}

// Single 1..64, by name where the singles file allows, else in bank form A1..D16.
static std::string single_cell(int single, const kit_singles* singles)
{
    if (singles && singles->names) {
        const char* name = singles->names->name_of(single);
        if (name && usable_single_name(*singles->names, name, single))
            return "\"" + std::string(name) + "\"";
    }
    return bank_form(single);
}

// One field record's cells, in the kit file's order: key single pitch tune level channel.
typedef std::array<std::string, num_key_fields> record_cells;

// A key field's value as a field record writes it, by its kind.
static std::string cell_of(identif_t id, int value, const kit_singles* singles)
{
    switch (fields[id].kind) {
    case note_kind:
        return note_name(value);
    case single_kind:
        return single_cell(value, singles);
    case channel_kind:
        return channel_letter(value);
    case number_kind:
    case text_kind:
    case memory_kind:
        break;
    }
    return std::to_string(value);
}

// The record ends with its ";" after the last cell.
static record_cells record_of(int k, const key_settings& key, const kit_singles* singles)
{
    record_cells cells;
    cells[0] = cell_of(key_id, k + min_key, singles);
    for (int id = first_setting; id < err_id; id++)
        cells[size_t(id - key_id)] = cell_of(identif_t(id), key[identif_t(id)], singles);
    cells.back() += ";";
    return cells;
}

// Each column as wide as its widest cell, two spaces between columns.
static std::string aligned_records(const std::vector<record_cells>& records)
{
    std::vector<size_t> width(std::tuple_size<record_cells>::value, 0);
    for (const record_cells& r : records)
        for (size_t n = 0; n < r.size(); n++)
            width[n] = std::max(width[n], r[n].size());
    std::string text;
    for (const record_cells& r : records) {
        for (size_t n = 0; n + 1 < r.size(); n++)
            text += r[n] + std::string(width[n] - r[n].size() + 2, ' ');
        text += r.back() + "\n";
    }
    return text;
}

// A header statement as a person writes it, without its line end.
std::string header_statement(identif_t id, const std::string& value)
{
    return std::string(fields[id].name) + " = " + value + ";";
}

std::vector<slot_setting> slot_settings(int patch, bool card)
{
    std::string p = std::to_string(patch);
    std::string c = card ? "1" : "0";
    return {
        {patchnum_id, p, header_statement(patchnum_id, p), true},
        {usecard_id, c, header_statement(usecard_id, c), card},
    };
}

static std::string header_text(const kit_header& k, const kit_singles* singles)
{
    std::string name = k.name;
    std::string text = header_statement(name_id, "\"" + name + "\"");
    text += name.empty() ? "  // zeb needs a name here before it converts the kit\n" : "\n";
    text += header_statement(midichan_id, std::to_string(k.midi_channel)) + "\n";
    for (const slot_setting& s : slot_settings(k.patch, k.card))
        if (s.needed)
            text += s.statement + "\n";
    text += header_statement(volume_id, std::to_string(k.volume)) + "\n";
    char outfile[16];
    outpatch_file_name(outfile, sizeof outfile, k.output);
    text += header_statement(output_id, std::to_string(k.output)) + "  // zeb warns when " + outfile +
            " is missing; the channel letters below need nothing from it\n";
    if (singles)
        text += header_statement(singles_id, "\"" + std::string(singles->file) + "\"") + "\n";
    return text;
}

// The input's name as a comment may hold it: a line end in it would end the comment.
static std::string comment_safe(const char* text)
{
    std::string safe;
    for (const char* p = text; *p; p++)
        safe += (static_cast<unsigned char>(*p) < 0x20 || *p == 0x7F) ? '?' : *p;
    return safe;
}

std::string kit_text(const char* file, const found_dump& d, const kit_singles* singles)
{
    const kit_header& h = d.kit.header;
    std::string text = "// Kit read back from " + comment_safe(file) + ", byte " + std::to_string(d.offset) + ": " +
                       memory_word(h.card) + " patch " + std::to_string(h.patch) + ".\n\n";
    text += header_text(h, singles) + "\nkeys:\n\n";
    text += "// Field records:";
    for (int id = key_id; id < err_id; id++)
        text += std::string(" ") + fields[id].name;
    text += ".\n";
    std::vector<record_cells> records;
    for (int n = 0; n < dump_keys; n++)
        if (d.kit.keys.at(n).used)
            records.push_back(record_of(n, d.kit.keys.at(n), singles));
    if (records.size() == size_t(dump_keys))
        text += "// Every key is used, so zeb warns that the kit patch has no more room.\n";
    return text + aligned_records(records);
}
