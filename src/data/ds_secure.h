// Secure map files: an 80-character tag made from the machine identifier, then base64 of the
// map's JSON text and its NUL. This is not security: anyone can decode, read and edit the
// JSON, and the tag comes from the identifier by a public method. It only stops a file copied
// from another machine from loading. The tag's index and constants are part of the format:
// changing them orphans every file players saved.
#pragma once

#include <cstddef>
#include <cstdint>

// What the map JSON conversions offer (installed by the JSON module; null until then).
struct DsJsonLink {
    // Replaces *text (freeing it) with the map's JSON text; false, text kept, for no map.
    bool (*mapToText)(int32_t mapId, char** text);
    // Parses the text into a new map (mapId < 0, its id returned) or into an existing one
    // (-1 returned); -1 for text that is not a JSON object.
    int32_t (*mapFromText)(const char* text, int32_t mapId);
};
extern DsJsonLink g_DsJsonLink;

constexpr size_t kDsMachineTagLength = 80;

// The tag of this machine (81 bytes with its terminator; the caller frees it).
char* DsSecure_MachineTag();
// The tag of an identifier text.
void DsSecure_TagFor(const char* identifier, char out[kDsMachineTagLength + 1]);
// The whole secure text of a map (tag and base64; the caller frees it); an id that names no
// map gives the empty object; null when the map's text was refused (the refusal is said).
char* DsSecure_Text(int32_t mapId);
// A new map from secure bytes: -1 for a short text, another machine's tag or text that is
// not a JSON object.
int32_t DsSecure_Load(const uint8_t* data, size_t size);

// ds_map_secure_save, ds_map_secure_load, ds_map_secure_load_buffer, ds_map_secure_save_buffer.
void DsSecure_Register();
