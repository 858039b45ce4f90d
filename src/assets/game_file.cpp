// The game data file's container, its chunk list and the checked reads of its contents.
#include "assets/game_file.h"


#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "core/memory/memory.h"

// Checks a file image handed in by the caller and publishes it through one global, g_GameData,
// which the lookups and range checks then read. GameFile_Open walks the chunk headers twice, first
// to prove that they fit and to count them, then to fill the list, and sets the global only at the
// end. Failed checks return false, and those with a reason to give put it in one shared buffer.
// The raw word reads check nothing, so a range check has to come first.
GameDataImage g_GameData = {};

namespace {

char s_error[1024];

// A tag as text for logs and messages: non-printing bytes become '?'.
void TagText(const uint8_t* bytes, char out[5])
{
    for (int i = 0; i < 4; ++i)
        out[i] = (bytes[i] >= 0x20 && bytes[i] < 0x7F) ? char(bytes[i]) : '?';
    out[4] = '\0';
}

} // namespace

// ---- error channel ----

namespace {

// Means something only while s_error holds text, since GameFile_ClearError does not reset it.
bool s_linkError = false;

bool Record(bool link, const char* format, va_list args)
{
    // The first message stays together with its link flag, so a caller reporting the same failure
    // again cannot hide the cause.
    if (s_error[0] != '\0')
        return false;
    std::vsnprintf(s_error, sizeof s_error, format, args);
    s_linkError = link;
    return false;
}

} // namespace

bool GameFile_Fail(const char* format, ...)
{
    va_list args;
    va_start(args, format);
    Record(false, format, args);
    va_end(args);
    return false;
}

bool GameFile_FailLink(const char* format, ...)
{
    va_list args;
    va_start(args, format);
    Record(true, format, args);
    va_end(args);
    return false;
}

const char* GameFile_Error() { return s_error; }

bool GameFile_ErrorIsLink() { return s_error[0] != '\0' && s_linkError; }

void GameFile_ClearError() { s_error[0] = '\0'; }

// ---- container ----

bool GameFile_Open(uint8_t* file, size_t size)
{
    // Has to come before GameFile_Close, which would clear the patch flags while the bytes stay
    // patched.
    if (file && file == g_GameData.base && size == g_GameData.size)
        return true;
    GameFile_Close();
    if (!file || size < 8)
        return GameFile_Fail("the game file is %zu bytes long, too short for a game data file", size);
    if (std::memcmp(file, "FORM", 4) != 0 && std::memcmp(file, "MROF", 4) != 0) {
        char tag[5];
        TagText(file, tag);
        return GameFile_Fail("the game file does not start with \"FORM\" (it starts with \"%s\")", tag);
    }
    // Added in 64 bits, so a length near 0xFFFFFFFF cannot wrap. A 1000-byte file must store 992.
    const uint64_t declared = uint64_t(ReadU32(file + 4)) + 8;
    if (declared != size)
        return GameFile_Fail("the game file's container length says %llu bytes, but the file has %zu",
                             static_cast<unsigned long long>(declared), size);
    // Chunk offsets are 32-bit; this limit also lets the second walk use a uint32_t cursor.
    if (size > 0xFFFFFFFFu)
        return GameFile_Fail("the game file is larger than 4 GB");

    // Count, then list.
    int32_t count = 0;
    // Each length is checked against what is left, so `at` never passes size and size - at cannot
    // wrap. An empty chunk still moves on by 8, so the walk ends.
    for (uint64_t at = 8; at < size; ++count) {
        if (size - at < 8)
            return GameFile_Fail("the chunk header at offset %llu runs past the end of the file",
                                 static_cast<unsigned long long>(at));
        const uint64_t length = ReadU32(file + at + 4);
        if (length > size - at - 8) {
            char tag[5];
            TagText(file + at, tag);
            return GameFile_Fail("chunk %s at offset %llu is %llu bytes long and runs past the end of the file",
                                 tag, static_cast<unsigned long long>(at),
                                 static_cast<unsigned long long>(length));
        }
        at += 8 + length;
    }
    auto* chunks = static_cast<GameChunk*>(MEMORY_ALLOC(sizeof(GameChunk) * size_t(count ? count : 1)));
    if (!chunks)
        return GameFile_Fail("out of memory listing the chunks");
    uint32_t at = 8;
    for (int32_t i = 0; i < count; ++i) {
        GameChunk& c = chunks[i];
        TagText(file + at, c.tag);
        c.rawTag = ReadU32(file + at);
        c.header = at;
        c.offset = at + 8;
        c.length = ReadU32(file + at + 4);
        c.payload = file + c.offset;
        at = c.offset + c.length;
    }
    g_GameData.base = file;
    g_GameData.size = size;
    g_GameData.chunks = chunks;
    g_GameData.chunkCount = count;
    return true;
}

void GameFile_Close()
{
    MEMORY_FREE(g_GameData.chunks);
    g_GameData = {};
}

const GameChunk* GameFile_FindChunk(const char* tag)
{
    // Compares the raw bytes and not the text form, where different tags can share a '?'. The tag
    // argument needs four readable bytes.
    for (int32_t i = 0; i < g_GameData.chunkCount; ++i)
        if (std::memcmp(&g_GameData.chunks[i].rawTag, tag, 4) == 0)
            return &g_GameData.chunks[i];
    return nullptr;
}

int32_t GameFile_ChunkIndex(const GameChunk* chunk)
{
    return chunk ? int32_t(chunk - g_GameData.chunks) : -1;
}

bool IsWadPointer(const void* pointer)
{
    const auto* p = static_cast<const uint8_t*>(pointer);
    return g_GameData.base && p >= g_GameData.base && p < g_GameData.base + g_GameData.size;
}

// ---- checked reads ----

bool GameFile_Has(uint64_t offset, uint64_t length)
{
    // Subtracts instead of adding, so huge values cannot wrap: with size 100 and offset 90, length
    // 10 passes and 11 does not.
    return offset <= g_GameData.size && length <= g_GameData.size - offset;
}

bool GameChunk_Has(const GameChunk& chunk, uint64_t offset, uint64_t length)
{
    // The offset counts from the start of the file: a payload at 100 with 20 bytes allows offset
    // 110 a length of up to 10.
    return offset >= chunk.offset && offset - chunk.offset <= chunk.length &&
           length <= chunk.length - (offset - chunk.offset);
}

uint32_t ReadU32(const uint8_t* p)
{
    uint32_t v;
    std::memcpy(&v, p, 4);
    return v;
}

int32_t ReadS32(const uint8_t* p) { return int32_t(ReadU32(p)); }

uint16_t ReadU16(const uint8_t* p)
{
    uint16_t v;
    std::memcpy(&v, p, 2);
    return v;
}

void WriteU32(uint8_t* p, uint32_t value) { std::memcpy(p, &value, 4); }

bool GameFile_Text(uint32_t offset, const char** text)
{
    *text = nullptr;
    if (offset == 0)
        return true;
    if (offset >= g_GameData.size)
        return false;
    const char* t = reinterpret_cast<const char*>(g_GameData.base + offset);
    if (!std::memchr(t, 0, g_GameData.size - offset))
        return false;
    *text = t;
    return true;
}

bool GameFile_RequireText(uint32_t offset, const char** text, const char* what)
{
    // GameFile_Text accepts offset 0 with a null text, so that case is ruled out first.
    if (offset != 0 && GameFile_Text(offset, text))
        return true;
    *text = nullptr;
    if (offset == 0)
        return GameFile_Fail("%s has no text", what);
    return GameFile_Fail("%s points at offset %u, which holds no text inside the game file", what, offset);
}

bool GameChunk_CountedTable(const GameChunk& chunk, uint32_t entryWords, uint32_t* count)
{
    *count = 0;
    if (chunk.length < 4)
        return GameFile_Fail("the %s chunk is %u bytes long, too short for its count", chunk.tag, chunk.length);
    const uint32_t n = ReadU32(chunk.payload);
    // A 20-byte chunk of two-word entries holds (20 - 4) / 8 = 2; a count of 3 needs 24 bytes and
    // is refused. Bytes after the table are allowed.
    if (uint64_t(n) * entryWords * 4 > chunk.length - 4)
        return GameFile_Fail("the %s chunk counts %u entries, more than its %u bytes hold", chunk.tag, n,
                             chunk.length);
    *count = n;
    return true;
}
