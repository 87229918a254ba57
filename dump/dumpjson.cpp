#include "dump/dumpjson.h"

#include "diag/json.h"
#include "dump/kittext.h"
#include "model/notes.h"
#include "model/outchan.h"
#include "text/strdict.h"

// The name the singles file gives single number, or null when it gives none.
static const char* single_name(const string_dict* names, int number)
{
    const char* name = names ? names->name_of(number) : nullptr;
    return name && name[0] ? name : nullptr;
}

static std::string note_json(int number)
{
    return "{\"note\": " + json_string(note_name(number).c_str()) + ", \"number\": " + std::to_string(number) + "}";
}

static std::string single_json(int number, const string_dict* names)
{
    std::string text = "{\"bank\": " + json_string(bank_form(number).c_str()) + ", \"number\": " + std::to_string(number);
    if (const char* name = single_name(names, number))
        text += ", \"name\": " + json_string(name);
    return text + "}";
}

// A field's value as -j writes it, by its kind.
static std::string value_json(identif_t id, int value, const string_dict* names)
{
    switch (fields[id].kind) {
    case note_kind:
        return note_json(value);
    case single_kind:
        return single_json(value, names);
    case channel_kind:
        return json_string(channel_letter(value).c_str());
    case memory_kind:
        return json_string(memory_word(value != 0));
    case number_kind:
    case text_kind:
        break;
    }
    return std::to_string(value);
}

static std::string member(identif_t id, const std::string& json)
{
    return json_string(fields[id].json_key) + ": " + json;
}

static std::string key_json(int k, const key_settings& key, const string_dict* names)
{
    std::string text = "{" + member(key_id, value_json(key_id, k + min_key, names));
    for (int id = first_setting; id < err_id; id++)
        text += ", " + member(identif_t(id), value_json(identif_t(id), key[identif_t(id)], names));
    return text + "}";
}

// The header's fields that the dump holds, in the table's order, three to a line.
static std::string header_json(const kit_header& h)
{
    std::string text;
    int n = 0;
    for (int id = 0; id < key_id; id++) {
        identif_t field = identif_t(id);
        if (fields[id].dump_at == not_in_dump)
            continue;
        std::string value = field == name_id ? json_string(h.name) : value_json(field, header_number(h, field), nullptr);
        text += (n == 0 ? "" : n % 4 == 0 ? ",\n   " : ", ") + member(field, value);
        n++;
    }
    return text;
}

std::string dump_json(const char* file, const found_dump& d, const string_dict* names)
{
    // A name that is not UTF-8 keeps its bytes beside its readable form, so that a
    // script can open the file again: caf\xE9 and café read alike.
    std::string file_bytes = valid_utf8(file) ? "" : ", \"file_bytes\": " + json_bytes(file);
    std::string text = "  {\"file\": " + json_string(file) + file_bytes + ", \"byte\": " + std::to_string(d.offset) +
                       ", \"sound\": " + (d.passed_checks ? "true" : "false");
    if (!d.passed_checks)
        return text + "}";
    text += ",\n   " + header_json(d.kit.header) + ",\n   \"keys\": [";
    const char* sep = "\n     ";
    for (int n = 0; n < dump_keys; n++)
        if (d.kit.keys.at(n).used) {
            text += sep + key_json(n, d.kit.keys.at(n), names);
            sep = ",\n     ";
        }
    return text + (*sep == ',' ? "\n   ]}" : "]}");
}
