// The loaded game data file: a "FORM" container of tagged chunks held in memory for the
// whole run and used in place. This module checks the container, lists its chunks, keeps
// what the passes take from it, and offers the bounds-checked reads every chunk reader
// uses: the file is untrusted input, so every offset, count and length is checked against
// the chunk and the file before it is used.
#pragma once

#include <cstddef>
#include <cstdint>

// One chunk of the container.
struct GameChunk {
    char tag[5];              // the four tag bytes as text (non-printing bytes as '?')
    uint32_t rawTag;          // the tag bytes read as a little-endian word
    uint32_t header;          // file offset of the tag
    uint32_t offset;          // file offset of the payload
    uint32_t length;          // payload length
    uint8_t* payload;         // inside the file
};

// What the loader keeps of the loaded file for the run.
struct GameDataImage {
    // The whole file (not owned: the start-up reads and frees it). The whole-file reader puts
    // a zero byte after it, so a text kept as a pointer ends inside the block even when an
    // in-place write took its terminator.
    uint8_t* base;
    size_t size;
    GameChunk* chunks;        // every chunk in file order
    int32_t chunkCount;

    // From the first pass.
    bool hasCode;             // a CODE chunk is present
    int32_t codeCount;        // CODE entries and their file offsets (u32 each)
    const uint8_t* codeEntries;
    const GameChunk* code;    // the CODE chunk, or null
    int32_t stringCount;      // STRG entries and their file offsets (u32 each)
    const uint8_t* stringEntries;
    const uint8_t* vari;      // the VARI payload and its length in words
    uint32_t variWords;

    // From the second pass.
    const GameChunk* tpag;    // texture page entries, fixed up by TXTR
    int32_t globCount;        // code entries of the global initialisation code (u32 each)
    const uint8_t* globEntries;

    // What has been patched in this image; each happens once whatever runs again.
    bool variablesLinked;
    bool functionsLinked;
    bool codeRewritten;
    bool texturePagesFixed;
    bool roomCodesRewritten;  // instance definitions' code fields hold code-table indices
};
extern GameDataImage g_GameData;

// ---- the file's error channel ----

// Records why the file is refused (the first reason wins) and answers false, so that a
// reader can `return GameFile_Fail(...)`.
bool GameFile_Fail(const char* format, ...) __attribute__((format(printf, 1, 2)));
// The same for a bytecode reference that cannot be linked (a function or variable the runner
// does not know): the start-up shows it as a fatal error rather than a message.
bool GameFile_FailLink(const char* format, ...) __attribute__((format(printf, 1, 2)));
// The recorded reason, "" when none, and whether it came from GameFile_FailLink.
const char* GameFile_Error();
bool GameFile_ErrorIsLink();
void GameFile_ClearError();

// ---- the container ----

// Takes the file for the run: checks the magic ("FORM", or "MROF"), the container length
// (file size - 8) and that every chunk lies inside the file, and lists the chunks. Keeps
// nothing and answers false (with the reason) when a check fails. Taking the image that is
// already taken keeps everything that was patched in it.
bool GameFile_Open(uint8_t* file, size_t size);
// Forgets the file and its chunk list (the loader frees the embedded images, which point into
// the file, with it).
void GameFile_Close();

// The first chunk with that tag, or null.
const GameChunk* GameFile_FindChunk(const char* tag);
// Position of a chunk in the list (for "comes before" checks), -1 when absent.
int32_t GameFile_ChunkIndex(const GameChunk* chunk);

// True when the pointer lies inside the loaded file.
bool IsWadPointer(const void* pointer);

// ---- bounds-checked reads ----

// True when bytes [offset, offset + length) lie inside the file.
bool GameFile_Has(uint64_t offset, uint64_t length);
// True when [offset, offset + length) lies inside the payload of the chunk.
bool GameChunk_Has(const GameChunk& chunk, uint64_t offset, uint64_t length);
// Reads a little-endian word anywhere (no check; callers check first).
uint32_t ReadU32(const uint8_t* p);
int32_t ReadS32(const uint8_t* p);
uint16_t ReadU16(const uint8_t* p);
void WriteU32(uint8_t* p, uint32_t value);
// The NUL-terminated text at a file offset: null for offset 0; false when the offset lies
// outside the file or the text has no terminator inside it.
bool GameFile_Text(uint32_t offset, const char** text);
// As GameFile_Text, but offset 0 is refused too. `what` names the text in the message.
bool GameFile_RequireText(uint32_t offset, const char** text, const char* what);
// Checks a table {u32 count, count words} at the start of a chunk's payload; words is the
// size in words of one entry. Sets the count.
bool GameChunk_CountedTable(const GameChunk& chunk, uint32_t entryWords, uint32_t* count);
