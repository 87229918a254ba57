#include "dump/dumpjson.h"

#include "dump/kittext.h"
#include "model/notes.h"
#include "model/outchan.h"
#include "diag/json.h"
#include "text/strdict.h"

// The name the singles file gives single number, or null when it gives none.
static const char* single_name(const string_dict* names, int number)
{
    if (names)
        for (int n = 0; n < names->head; n++)
            if (names->tags[n] == number && names->keys[n][0])
                return names->keys[n];
    return nullptr;
}

static std::string note_json(int number)
{
    return "{\"note\": " + json_string(note_name(number).c_str()) + ", \"number\": " + std::to_string(number) + "}";
}

static std::string key_json(int k, const key_settings& key, const string_dict* names)
{
    std::string text = "{\"key\": " + note_json(k + min_key);
    text += ", \"single\": {\"bank\": " + json_string(bank_form(key.single).c_str()) +
            ", \"number\": " + std::to_string(key.single);
    if (const char* name = single_name(names, key.single))
        text += ", \"name\": " + json_string(name);
    text += "}, \"pitch\": " + note_json(key.pitch);
    text += ", \"tune\": " + std::to_string(key.tune) + ", \"level\": " + std::to_string(key.level);
    return text + ", \"channel\": \"" + channel_letter(key.channel) + "\"}";
}

std::string dump_json(const char* file, const found_dump& d, const string_dict* names)
{
    // A name that is not UTF-8 keeps its bytes beside its readable form, so that a
    // script can open the file again: caf\xE9 and café read alike.
    std::string file_bytes = valid_utf8(file) ? "" : ", \"file_bytes\": " + json_bytes(file);
    std::string text = "  {\"file\": " + json_string(file) + file_bytes + ", \"byte\": " + std::to_string(d.offset) +
                       ", \"sound\": " + (d.sound ? "true" : "false");
    if (!d.sound)
        return text + "}";
    const kit_dump& k = d.kit;
    text += ",\n   \"memory\": \"" + std::string(memory_word(k)) + "\", \"patchnum\": " +
            std::to_string(k.patch) + ", \"MIDI-channel\": " + std::to_string(k.midi_channel) +
            ", \"name\": " + json_string(k.name) + ",\n   \"volume\": " + std::to_string(k.volume) +
            ", \"output\": " + std::to_string(k.output) + ",\n   \"keys\": [";
    const char* sep = "\n     ";
    for (int n = 0; n < dump_keys; n++)
        if (k.keys[n].used) {
            text += sep + key_json(n, k.keys[n], names);
            sep = ",\n     ";
        }
    return text + (*sep == ',' ? "\n   ]}" : "]}");
}
