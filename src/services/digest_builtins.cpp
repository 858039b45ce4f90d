// base64 and the MD5 and SHA-1 digests of texts and files, answered as lower-case hex.
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "core/digests/base64.h"
#include "core/digests/md5.h"
#include "core/memory/memory.h"
#include "core/streams/file_open.h"
#include "core/digests/sha1.h"
#include "core/text/utf8.h"
#include "platform/files/bundle.h"
#include "platform/files/save_area.h"
#include "script/value.h"
#include "services/platform_services.h"
#include "vm/calls/arg_getters.h"
#include "vm/calls/builtin_table.h"

namespace {

// Turns one script argument into a base64 text or a digest and stores the answer in result. Text
// supplies the string, with a null read as empty, and the templates run the shared steps over Md5
// or Sha1, which only need to offer Feed and Hex. Texts are hashed either as the bytes they hold
// or as 16-bit codes, so the two forms give different digests of the same text. Files are hashed
// by content, and one found nowhere answers an empty text.
const char* Text(ScriptValue* args)
{
    const char* text = GetArgString(args, 0);
    return text ? text : "";
}

// The text as 16-bit character codes, low byte first; a character above U+FFFF is its two
// surrogate codes.
std::vector<uint8_t> Utf16Bytes(const char* text)
{
    std::vector<uint8_t> bytes;
    const char* cursor = text;
    while (*cursor != '\0') {
        uint16_t units[2];
        // UTF8_GetChar moves cursor past the character it reads, which is what lets the loop end.
        // "A" adds 41 00, and U+1F600 adds 3D D8 00 DE.
        const int n = UTF16_Units(UTF8_GetChar(&cursor), units);
        for (int i = 0; i < n; ++i) {
            bytes.push_back(uint8_t(units[i] & 0xFF));
            bytes.push_back(uint8_t(units[i] >> 8));
        }
    }
    return bytes;
}

struct Md5 {
    MD5Context ctx;
    Md5() { MD5Init(&ctx); }
    void Feed(const void* data, size_t length) { MD5Update(&ctx, data, length); }
    std::string Hex()
    {
        // Room for 32 hex digits and the closing zero. Hex finishes the context, so it is called
        // once, after the last Feed.
        char out[33];
        MD5Final(&ctx);
        MD5_DigestToHex(&ctx, out);
        return out;
    }
};

struct Sha1 {
    SHA1Context ctx;
    Sha1() { SHA1Reset(&ctx); }
    void Feed(const void* data, size_t length) { SHA1Input(&ctx, data, length); }
    std::string Hex()
    {
        char out[41];
        SHA1Result(&ctx);
        SHA1_DigestToHex(&ctx, out);
        return out;
    }
};

// The digest of a game file: the save-area copy, else the bundle's; false in neither.
template <typename Digest>
bool DigestFile(const char* name, Digest& digest)
{
    std::string path;
    if (LoadSave_SaveFileExists(name) && LoadSave_SavePath(path, name)) {
        // A save-area copy that will not open ends the search; the bundle is not tried in its
        // place.
        FILE* file = GameFiles_OpenStreamForReading(path.c_str());
        if (file == nullptr) return false;
        uint8_t block[2048];
        size_t got;
        // Feeding block by block gives the same digest as one feed of the whole: 5000 bytes can
        // arrive as 2048, 2048 and 904.
        while ((got = std::fread(block, 1, sizeof block, file)) > 0)
            digest.Feed(block, got);
        std::fclose(file);
        return true;
    }
    size_t size = 0;
    // Cleared so that an ENOMEM seen below comes from this read and not from an earlier call.
    errno = 0;
    uint8_t* data = LoadSave_ReadBundleFile(name, &size);
    if (data == nullptr) {
        // A file that is there but cannot be held ends the run: its digest read as "" would
        // make the game reject its own file.
        if (errno == ENOMEM) Function_EndRefusal();
        return false;
    }
    digest.Feed(data, size);
    MEMORY_FREE(data);
    return true;
}

template <typename Digest>
void StringUtf8(ScriptValue* result, ScriptValue* args)
{
    const char* text = Text(args);
    Digest digest;
    // The closing zero is not hashed. An empty text still gets a full digest, that of no bytes.
    digest.Feed(text, std::strlen(text));
    SetValueString(result, digest.Hex().c_str());
}

template <typename Digest>
void StringUnicode(ScriptValue* result, ScriptValue* args)
{
    const std::vector<uint8_t> bytes = Utf16Bytes(Text(args));
    Digest digest;
    digest.Feed(bytes.data(), bytes.size());
    SetValueString(result, digest.Hex().c_str());
}

template <typename Digest>
void File(ScriptValue* result, ScriptValue* args)
{
    const char* name = GetArgString(args, 0);
    Digest digest;
    // The digest has to be fed before Hex is called, which the order of && and ?: ensures; a null
    // name skips both.
    SetValueString(result, name != nullptr && DigestFile(name, digest) ? digest.Hex().c_str() : "");
}

void F_Base64Encode(ScriptValue* result, CInstance*, CInstance*, int, ScriptValue* args)
{
    const char* text = Text(args);
    const size_t length = std::strlen(text);
    // Base64Encode writes straight into the string, so it needs its full size beforehand; zeros
    // left at the end are dropped by c_str().
    std::string out(Base64_EncodedSize(length), '\0');
    Base64Encode(text, length, out.data());
    SetValueString(result, out.c_str());
}

void F_Base64Decode(ScriptValue* result, CInstance*, CInstance*, int, ScriptValue* args)
{
    const char* text = Text(args);
    // Four characters carry three bytes, and the extra 4 cover the rounding down: 8 characters
    // give 10 bytes of room for at most 6.
    const size_t room = std::strlen(text) * 3 / 4 + 4;
    std::string out(room, '\0');
    Base64Decode(text, room, out.data(), true);
    SetValueString(result, out.c_str());  // ends at the first zero byte
}

void F_Md5Unicode(ScriptValue* r, CInstance*, CInstance*, int, ScriptValue* a) { StringUnicode<Md5>(r, a); }
void F_Md5Utf8(ScriptValue* r, CInstance*, CInstance*, int, ScriptValue* a) { StringUtf8<Md5>(r, a); }
void F_Md5File(ScriptValue* r, CInstance*, CInstance*, int, ScriptValue* a) { File<Md5>(r, a); }
void F_Sha1Unicode(ScriptValue* r, CInstance*, CInstance*, int, ScriptValue* a) { StringUnicode<Sha1>(r, a); }
void F_Sha1Utf8(ScriptValue* r, CInstance*, CInstance*, int, ScriptValue* a) { StringUtf8<Sha1>(r, a); }
void F_Sha1File(ScriptValue* r, CInstance*, CInstance*, int, ScriptValue* a) { File<Sha1>(r, a); }

}  // namespace

void Services_RegisterDigests()
{
    Function_Add("base64_encode", F_Base64Encode, 1, 0);
    Function_Add("base64_decode", F_Base64Decode, 1, 0);
    Function_Add("md5_string_unicode", F_Md5Unicode, 1, 0);
    Function_Add("md5_string_utf8", F_Md5Utf8, 1, 0);
    Function_Add("md5_file", F_Md5File, 1, 0);
    Function_Add("sha1_string_unicode", F_Sha1Unicode, 1, 0);
    Function_Add("sha1_string_utf8", F_Sha1Utf8, 1, 0);
    Function_Add("sha1_file", F_Sha1File, 1, 0);
}
