// Scripts: the named pieces of game code that other code calls by index. The script table is
// read from the game data's script chunk, every script becomes a code object when the game is
// prepared (which also runs the game's global initialisation code), and Script_Perform is the
// entry through which native code runs a script.
#pragma once

#include <cstddef>
#include <cstdint>

class CCode;
class QNObjectBase;
struct ScriptValue;

class CScript {
public:
    CScript() = default;
    virtual ~CScript();     // deletes the code object
    CScript(const CScript&) = delete;
    CScript& operator=(const CScript&) = delete;

    CCode* GetCode() const { return code; }
    // The source text of a game without bytecode; "" otherwise. The caller owns neither.
    const char* GetText() const { return text ? text : ""; }

    CCode* code = nullptr;      // made by Script_Prepare; owned
    int32_t codeIndex = -1;     // the code entry, when the game data carries bytecode
    char* text = nullptr;       // otherwise the source text (an owned copy)
    const char* name = nullptr; // inside the loaded game data
};

class VMBuffer;

// What a call of a script needs of its code, kept beside the table so that a call finds it in
// one step: learnt at the script's first call through the general path, once its buffer is
// prepared; empty (code null) before that and again whenever the table's code objects are made
// anew.
struct ScriptEntry {
    CCode* code;
    VMBuffer* buffer;           // the code's prepared buffer
    int32_t startOffset;        // where the code starts, as a byte offset and a handler index
    int32_t startIndex;
    uint16_t localsCount;       // the code's locals count
    // How a call gives the code its locals, worked out once: localsGiven is the context's
    // localsGiven for code without locals of its own (1 where the code runs without any);
    // a call makes them where the game's object-globals switch (0 or 1) is at least
    // localsFrom: kLocalsAlways, kLocalsForGlobals or kLocalsNever. An entry not learnt holds
    // 0, as one that always makes them, so that the one test of the common call sends both
    // out of line.
    uint8_t localsGiven;
    uint8_t localsFrom;
};
constexpr uint8_t kLocalsAlways = 0, kLocalsForGlobals = 1, kLocalsNever = 2;

// The script table: entries are null where the chunk has no script; names are copies.
struct ScriptTable {
    CScript** scripts;
    char** names;
    ScriptEntry* entries;       // one per script
    int32_t count;
};
extern ScriptTable g_Scripts;

// Arguments handed to Script_Perform.
struct ScriptArguments {
    int32_t count;
    ScriptValue* values;
};

// Builds the table from the script chunk's payload (u32 count, then count u32 file offsets of
// {u32 name offset, u32 code entry index or source-text offset}, 0 for no script) inside the
// game file described by g_GameCode. False, with the reason on the debug output, for a chunk
// that does not fit the file.
bool Script_Load(const uint8_t* payload, size_t size);

// Makes every script's code object and runs the global initialisation code (globalCount code
// entry indices, little-endian u32 each, in order) with the global object as self and other; in
// object-globals mode then runs every script's own body once. False when the game has no
// bytecode to make code objects from (reported as a compilation error).
bool Script_Prepare(const uint8_t* globalEntries, int32_t globalCount);

int32_t Script_Count();
CScript* Script_Get(int32_t index);                 // null outside the table or for a hole
bool Script_Exists(int32_t index);
const char* Script_GetName(int32_t index);          // "<undefined>" when there is no script
// The last entry of that name, or -1: through an index of the names that Script_Load makes
// once the table is read and Script_FreeAll drops (the loader links one name per call).
int32_t Script_FindByName(const char* name);
CScript* Script_FindByCodeIndex(int32_t codeIndex); // the first script made from the entry
// The script whose own body holds the named script's code (a function declared inside it).
CScript* Script_FindEnclosing(const char* name);

// Runs a script for self and other into result; argc values of args are its arguments and are
// consumed (released). False for an index that names no script; true when it ran or had no
// code to run.
bool Script_Perform(int32_t index, QNObjectBase* self, QNObjectBase* other, int32_t argc,
                    ScriptValue* result, const ScriptArguments* args);

// Deletes every script and empties the table (the loader's second pass starts with it).
void Script_FreeAll();
void Script_Shutdown();

// Called before the script bodies run in object-globals mode: the debugger link waits there
// for the development environment's first breakpoint list when it was asked to. Null: no wait.
extern void (*g_ScriptWaitForDebugger)();
