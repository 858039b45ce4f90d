// The machine tag and the secure save and load built-ins.
#include "data/ds_secure.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "core/digests/base64.h"
#include "core/memory/memory.h"
#include "core/digests/sha1.h"
#include "data/buffer_table.h"
#include "data/ds_builtin_support.h"
#include "data/ds_native.h"
#include "platform/system/machine_id.h"
#include "platform/files/save_area.h"
#include "vm/calls/builtin_table.h"

DsJsonLink g_DsJsonLink = {nullptr, nullptr};

namespace {

// The tag's fixed index into the identifier and its two constants (odd and even position).
constexpr size_t kTagIndex = 5;
constexpr unsigned kOddConstant = 0x3C;
constexpr unsigned kEvenConstant = 0xC3;

void Digest(const char* text, SHA1Context* ctx)
{
    SHA1Reset(ctx);
    SHA1Input(ctx, text, std::strlen(text) + 1);   // the terminator is hashed too
    SHA1Result(ctx);
}

}  // namespace

void DsSecure_TagFor(const char* identifier, char out[kDsMachineTagLength + 1])
{
    if (identifier == nullptr || identifier[0] == '\0')
        identifier = "NOT YET SUPPORTED";
    const size_t length = std::strlen(identifier);
    const size_t p = size_t(static_cast<unsigned char>(identifier[kTagIndex % length])) % length;
    const unsigned mixed = static_cast<unsigned char>(identifier[p]) ^ ((p & 1) ? kOddConstant : kEvenConstant);
    char digits[16];
    std::snprintf(digits, sizeof digits, "%03u", mixed);
    const size_t digitLength = std::strlen(digits);
    char* altered = static_cast<char*>(MEMORY_ALLOC_OR_END(length + digitLength + 1));
    std::memcpy(altered, identifier, p);
    std::memcpy(altered + p, digits, digitLength);
    std::memcpy(altered + p + digitLength, identifier + p, length - p + 1);
    SHA1Context d1, d2;
    Digest(altered, &d1);
    Digest(digits, &d2);
    MEMORY_FREE(altered);
    for (int w = 0; w < 5; ++w) {
        std::snprintf(out + 16 * w, 9, "%08x", d1.hash[w]);
        std::snprintf(out + 16 * w + 8, 9, "%08x", d2.hash[w]);
    }
    out[kDsMachineTagLength] = '\0';
}

char* DsSecure_MachineTag()
{
    char* tag = static_cast<char*>(MEMORY_ALLOC_OR_END(kDsMachineTagLength + 1));
    char* id = Platform_GetUDID();
    DsSecure_TagFor(id, tag);
    MEMORY_FREE(id);
    return tag;
}

char* DsSecure_Text(int32_t mapId)
{
    char* json = nullptr;
    if (g_DsJsonLink.mapToText == nullptr || !g_DsJsonLink.mapToText(mapId, &json) || json == nullptr) {
        MEMORY_FREE(json);
        // A map whose text was refused is said and not saved as the empty object: that would
        // write over the player's file with nothing.
        if (g_DsJsonLink.mapToText != nullptr && DsMap_Get(mapId) != nullptr) {
            Function_ReportRefusal();
            return nullptr;
        }
        json = static_cast<char*>(MEMORY_ALLOC_OR_END(4));
        std::memcpy(json, "{ }", 4);
    }
    const size_t jsonBytes = std::strlen(json) + 1;
    char* text = static_cast<char*>(MEMORY_ALLOC_OR_END(kDsMachineTagLength + Base64_EncodedSize(jsonBytes)));
    char* tag = DsSecure_MachineTag();
    std::memcpy(text, tag, kDsMachineTagLength);
    Base64Encode(json, jsonBytes, text + kDsMachineTagLength);
    MEMORY_FREE(tag);
    MEMORY_FREE(json);
    return text;
}

int32_t DsSecure_Load(const uint8_t* data, size_t size)
{
    if (data == nullptr || size < kDsMachineTagLength || g_DsJsonLink.mapFromText == nullptr)
        return -1;
    char* tag = DsSecure_MachineTag();
    const bool same = std::memcmp(tag, data, kDsMachineTagLength) == 0;
    MEMORY_FREE(tag);
    if (!same)
        return -1;
    const size_t bodyLength = size - kDsMachineTagLength;
    char* body = static_cast<char*>(MEMORY_ALLOC_OR_END(bodyLength + 1));
    std::memcpy(body, data + kDsMachineTagLength, bodyLength);
    const size_t capacity = bodyLength * 3 / 4 + 4;
    char* json = static_cast<char*>(MEMORY_ALLOC_OR_END(capacity));
    Base64Decode(body, capacity, json, true);
    const int32_t id = g_DsJsonLink.mapFromText(json, -1);
    MEMORY_FREE(json);
    MEMORY_FREE(body);
    return id;
}

namespace {

DS_BUILTIN(F_SecureSave)
{
    Ds_ResultReal(result, 0);
    const int32_t id = GetArgInt32(args, 0);
    const char* name = GetArgString(args, 1);
    char* text = DsSecure_Text(id);
    if (text == nullptr)
        return;
    LoadSave_WriteFile(name, text, std::strlen(text));
    MEMORY_FREE(text);
}

// A save that is there but whose bytes cannot be had is never answered as a missing one: a
// game that reads -1 as "no save yet" would write a new game over the player's. Both loads end
// the run instead ("<built-in> :: out of memory").
DS_BUILTIN(F_SecureLoad)
{
    Ds_ResultReal(result, -1);
    size_t size = 0;
    uint8_t* data = LoadSave_ReadSaveFile(GetArgString(args, 0), &size);
    if (data == nullptr) {
        if (errno == ENOMEM)
            Function_EndRefusal();
        return;
    }
    Ds_ResultReal(result, DsSecure_Load(data, size));
    MEMORY_FREE(data);
}

DS_BUILTIN(F_SecureLoadBuffer)
{
    Ds_ResultReal(result, -1);
    IBuffer* buffer = Buffer_Get(GetArgInt32(args, 0));
    if (buffer == nullptr || buffer->size < int32_t(kDsMachineTagLength))
        return;
    // The buffer's whole size is the most read, from its position on.
    uint8_t* data = static_cast<uint8_t*>(MEMORY_ALLOC(size_t(buffer->size)));
    if (data == nullptr) {
        Function_EndRefusal();
        return;
    }
    const int32_t read = buffer->ReadBytes(data, 1, buffer->size);
    Ds_ResultReal(result, DsSecure_Load(data, size_t(read > 0 ? read : 0)));
    MEMORY_FREE(data);
}

DS_BUILTIN(F_SecureSaveBuffer)
{
    Ds_ResultReal(result, 0);
    const int32_t id = GetArgInt32(args, 0);
    const int32_t buffer = GetArgInt32(args, 1);
    char* text = DsSecure_Text(id);
    // A text refused (said) writes nothing, so the answer is the buffer write's for a write
    // memory refused, never its 0 "written": a game would save the buffer over the player's file.
    if (text == nullptr) {
        Ds_ResultReal(result, kBufferNoRoom);
        return;
    }
    ScriptValue value;
    InitValueString(&value, text);
    Ds_ResultReal(result, Buffer_WriteValue(buffer, eBuffer_Text, value));
    ReleaseValue(value);
    MEMORY_FREE(text);
}

}  // namespace

void DsSecure_Register()
{
    Function_Add("ds_map_secure_save", F_SecureSave, 2, 1);
    Function_Add("ds_map_secure_load", F_SecureLoad, 1, 1);
    Function_Add("ds_map_secure_load_buffer", F_SecureLoadBuffer, 1, 1);
    Function_Add("ds_map_secure_save_buffer", F_SecureSaveBuffer, 2, 1);
}
