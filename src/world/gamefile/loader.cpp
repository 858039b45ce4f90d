// The loader's passes, their refusal path and the release of what they took.
#include "world/gamefile/loader.h"

#include <cstdlib>
#include <cstring>
#include <string>

#include "core/system/console.h"
#include "core/memory/memory.h"
#include "script/object_base.h"
#include "vm/code/code.h"
#include "vm/values/constants.h"
#include "vm/debug/error_report.h"
#include "vm/run/interpreter.h"
#include "script/variable_names.h"
#include "vm/variables/variables.h"
#include "world/gamefile/chunk_link.h"
#include "world/gamefile/chunk_table.h"
#include "world/gamefile/chunk_textures.h"
#include "world/gamefile/debug_info.h"
#include "assets/game_file.h"
#include "world/gamefile/header.h"
#include "world/gamefile/language.h"
#include "world/gamefile/options.h"
#include "world/run/path_link.h"
#include "world/rooms/room_table.h"
#include "world/run/startup.h"
#include "world/events/timeline.h"

namespace {

// Works through the chunk list in g_GameData twice. Loader_FirstPass checks the container, reads
// the header, strings and variables in file order and publishes the code to g_GameCode;
// Loader_SecondPass makes the global object and then hands each non-empty chunk to its reader in
// the chunk table. This flag joins them: it is set at the end of a first pass that succeeded, and
// without it the second pass returns false before touching a chunk. Refusal reasons travel through
// GameFile_Error, which Code_Load and LoadGameData turn into messages. Loader_FreeGameData undoes
// both passes.
bool s_firstPassDone;

bool IsHeaderTag(const GameChunk& c)
{
    return std::memcmp(c.tag, "GEN8", 4) == 0 || std::memcmp(c.tag, "GEN7", 4) == 0 ||
           std::memcmp(c.tag, "GENL", 4) == 0;
}

// Chunks that may appear once: a second copy would register, link or patch twice.
bool CheckSingleChunks()
{
    static const char* const kOnce[] = {"CODE", "STRG", "VARI", "FUNC", "GLOB", "SCPT", "TPAG", "TXTR"};
    int headers = 0;
    for (int32_t i = 0; i < g_GameData.chunkCount; ++i) {
        const GameChunk& c = g_GameData.chunks[i];
        // The three header tags share one counter, so a GEN8 chunk followed by a GENL chunk is
        // refused just like two GEN8 chunks.
        if (IsHeaderTag(c) && ++headers > 1)
            return GameFile_Fail("the game file has a second header chunk (%s)", c.tag);
        // GameFile_FindChunk gives one chunk for a tag, so of two copies at least one has a
        // different address and is caught here.
        for (const char* tag : kOnce)
            if (std::memcmp(c.tag, tag, 4) == 0 && GameFile_FindChunk(tag) != &c)
                return GameFile_Fail("the game file has two %s chunks", tag);
    }
    return true;
}

// Handles the chunks the second pass depends on. Other tags return true untouched and wait for
// DispatchChunk. Header_Read has no result to test here because Header_Check has already passed on
// the header chunk.
bool ReadFirstPassChunk(const GameChunk& c)
{
    if (IsHeaderTag(c)) {
        Header_Read(c);
        return true;
    }
    if (std::memcmp(c.tag, "CODE", 4) == 0) {
        LoaderConsole->Output("Code_Load()\n");
        return CODE_Check(c);
    }
    if (std::memcmp(c.tag, "STRG", 4) == 0) {
        LoaderConsole->Output("ID_STRG\n");
        return STRG_Load(c);
    }
    if (std::memcmp(c.tag, "VARI", 4) == 0) {
        LoaderConsole->Output("VARI_Load()\n");
        return VARI_Load(c);
    }
    return true;
}

// What the interpreter reads of the file: its code entries, the bytecode layout and the
// debug information.
void PublishCode()
{
    g_GameCode.image = g_GameData.base;
    g_GameCode.imageSize = g_GameData.size;
    g_GameCode.hasCodeChunk = g_GameData.hasCode;
    g_GameCode.entryCount = g_GameData.codeCount;
    g_GameCode.entryOffsets = g_GameData.codeEntries;
    g_GameCode.bytecodeVersion = int32_t(g_GameHeader.bytecodeVersion);
    // The callback is chosen when this runs, so debug information loaded afterwards is not picked
    // up here until another first pass.
    g_GameCode.debugInfo = g_DebugInfo.data ? DebugInfo_ForEntry : nullptr;
}

void FreeGlobalObject()
{
    if (g_VariableNames.globalObject)
        QNObjectBase::Free(g_VariableNames.globalObject);
    g_VariableNames.globalObject = nullptr;
}

// Gives two answers. The return value says whether the pass may go on, while result is only ever
// lowered to false, so one failed chunk marks the whole pass failed even though later chunks are
// still read.
bool DispatchChunk(const GameChunk& c, bool& result)
{
    const ChunkEntry* entry = ChunkTable_Find(c.tag);
    if (!entry) {
        DebugConsole->Output("unknown Chunk %s:%d\n", c.tag, int32_t(c.rawTag));
        result = false;
        return true;
    }
    // Looked up again for each chunk, because reading the options chunk can change it; chunks
    // after that one then follow the new value.
    const bool newAudio = g_GameOptions.newAudioEngine;
    if (entry->newAudioOnly && !newAudio)
        return true;
    const ChunkReader reader = newAudio && entry->newAudioReader ? entry->newAudioReader : entry->reader;
    if (!reader) {
        LoaderConsole->Output("Chunk %s has no reader yet: skipped\n", c.tag);
        return true;
    }
    if (reader(c))
        return true;
    // Loader_SecondPass clears the error text before its loop, so text found here comes from a
    // reader of this pass and stops it. A reader that returns false without a reason, as
    // Options_Load does for an unknown layout version, only lowers result.
    if (GameFile_Error()[0] != '\0')
        return false;
    result = false;
    return true;
}

} // namespace

bool Loader_FirstPass(uint8_t* file, size_t size)
{
    GameFile_ClearError();
    // Cleared before anything can fail, so a refused file cannot leave the second pass open on the
    // strength of an earlier one.
    s_firstPassDone = false;
    VM_Init();
    // The embedded images point into the file: another file takes them away.
    if (!(file && file == g_GameData.base && size == g_GameData.size))
        EMBI_Free();
    if (!GameFile_Open(file, size))
        return false;
    // An empty container is a game with nothing in it; anything else starts with its header.
    if (g_GameData.chunkCount > 0 && !IsHeaderTag(g_GameData.chunks[0]))
        return GameFile_Fail("the game file does not begin with its header chunk (GEN8)");
    // The test above has settled that chunk 0 carries a header tag, so Header_Check gets a real
    // header.
    if (!CheckSingleChunks() || (g_GameData.chunkCount > 0 && !Header_Check(g_GameData.chunks[0])))
        return false;
    g_GameData.code = GameFile_FindChunk("CODE");
    for (int32_t i = 0; i < g_GameData.chunkCount; ++i) {
        const GameChunk& c = g_GameData.chunks[i];
        if (c.length != 0 && !ReadFirstPassChunk(c))
            return false;
    }
    // Checked after the loop, so the code and string chunks have been read by now wherever SCPT
    // stands in the file.
    if (const GameChunk* scripts = GameFile_FindChunk("SCPT"))
        if (scripts->length != 0 && !SCPT_Check(*scripts))
            return false;
    PublishCode();
    s_firstPassDone = true;
    return true;
}

bool Loader_SecondPass()
{
    LoaderConsole->Output("initialise everything!\n");
    ChunkTable_ResetResources();
    if (g_LoaderHooks.numberCollectorGenerations)
        g_LoaderHooks.numberCollectorGenerations();
    FreeGlobalObject();
    // One object has to offer enough slots under either count: 40 instance variables and 25
    // globals give 40 slots.
    const int32_t slots = InstanceVariableCount > g_GlobalVariableCount ? InstanceVariableCount : g_GlobalVariableCount;
    // The global object is an ordinary object (the function kind would make it callable).
    QNObjectBase* global = QNObjectBase::Alloc(uint32_t(slots), VALUE_UNSET, false);
    global->objectKind = OBJECT_PLAIN;
    g_VariableNames.globalObject = global;
    // This test comes after the global object is made, so Loader_GlobalObject has a fresh object
    // even when the pass is refused here.
    if (!g_GameData.base || !s_firstPassDone)
        return false;
    GameFile_ClearError();
    bool result = true;
    for (int32_t i = 0; i < g_GameData.chunkCount; ++i) {
        const GameChunk& c = g_GameData.chunks[i];
        LoaderConsole->Output("Process Chunk: %s   %d\n", c.tag, int32_t(c.length));
        MemoryManager::PushContext("LoadGameData");
        // An empty chunk counts as done without a table lookup, so an unknown tag of length 0 does
        // not fail the pass. The outcome is held in a variable so that the memory context is
        // popped before the early return.
        const bool going = c.length == 0 || DispatchChunk(c, result);
        MemoryManager::PopContext();
        if (!going)
            return false;
    }
    // Reached once the loop has run to its end, also when result is already false; a reader that
    // stopped the pass skips it.
    if (g_GameHeader.objectGlobals && g_LoaderHooks.buildResourceObject)
        g_LoaderHooks.buildResourceObject();
    return result;
}

QNObjectBase* Loader_GlobalObject() { return g_VariableNames.globalObject; }

void Loader_ReadCompanionFiles(const char* path)
{
    Options_LoadIniBeside(path, g_GameSwitch.chained);
    DebugInfo_LoadBeside(path);
}

void Loader_FreeGameData()
{
    FreeGlobalObject();
    Room_Free();   // stored rooms use the file in place
    TimeLine_Free();   // so do the timelines' names
    if (g_PathLink.free)
        g_PathLink.free();
    Language_Free();
    Options_FreeConstants();
    Constant_Free();   // the header filled it for this game's version
    DebugInfo_Free();
    Code_FreeStringTable();
    // The interpreter's view holds pointers into the file and its entry table, so it is emptied
    // before GameFile_Close.
    g_GameCode = {nullptr, 0, false, 0, nullptr, 0, nullptr};
    Link_Reset();
    Header_Reset();
    GameFile_Close();
    EMBI_Free();
    s_firstPassDone = false;
}

namespace {

// A reference the runner cannot link is a fatal error ("ERROR!!! :: ", the error form unless
// errors are not shown); any other refusal is a message.
void ShowLoadError()
{
    std::string message = std::string("Error on load\n") + GameFile_Error() + "\n";
    if (GameFile_ErrorIsLink())
        ShowError(message.c_str(), true);
    else
        ShowMessage(message.c_str());
}

} // namespace

// There is no return value: a chained game learns of the refusal through g_RunStartFailed. The
// message is shown before the process can end.
void Code_Load(uint8_t* file, size_t size)
{
    if (Loader_FirstPass(file, size))
        return;
    ShowLoadError();
    Header_Reset();
    if (!g_GameSwitch.chained)
        std::exit(1);
    g_RunStartFailed = true;
}

// A failure is reported in one of three ways: a link error is shown to the user, another reason
// goes to the debug console, and a failure without a reason, such as an unknown chunk, just
// returns false.
bool LoadGameData()
{
    LoaderConsole->Output("LoadGameData()\n");
    if (Loader_SecondPass())
        return true;
    if (GameFile_ErrorIsLink())
        ShowLoadError();
    else if (GameFile_Error()[0] != '\0')
        DebugConsole->Output("Error on load\n%s\n", GameFile_Error());
    return false;
}
