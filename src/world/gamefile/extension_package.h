// The game's extension packages: the EXTN chunk read into packages of native library files
// and their functions, the tables that reach a function by its id once the packages are
// prepared, and the game-start and game-end calls of each file's initialisation and
// finalisation function. Bytecode calls function index 500,000 + id to reach extension
// function id.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct GameChunk;
struct ScriptValue;

struct ExtensionPackage;

struct ExtensionFunction {
    std::string name;                // the name code calls it by
    std::string externalName;        // the symbol the library exports
    int32_t convention = 0;          // 12: caller-cleans; other values standard call
    int32_t id = 0;
    int32_t argCount = -1;
    int32_t argTypes[16] = {2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2};   // 1: string
    int32_t resultType = 2;          // 1: string
    ExtensionPackage* package = nullptr;
};

struct ExtensionFile {
    std::string fileName;            // the library
    int32_t kind = 0;
    std::string initName, finalName; // "" for none
    std::vector<ExtensionFunction> functions;
};

struct ExtensionPackage {
    std::string name;
    std::string text2, text3;        // kept as read; nothing uses them
    std::vector<ExtensionFile> files;
};

// Ids of extension functions are below this: a file cannot make the id tables huge.
constexpr int32_t kExtensionIdLimit = 100000;

// Reads the EXTN chunk (a previous run's packages are freed first). Every package advances the
// game's random generator once. False, with the reason, for a record, list or text outside the
// file, a negative count, an argument count outside 0..16, a function record at offset 0 or an
// id outside 0..kExtensionIdLimit - 1.
bool Extension_Load(const GameChunk& chunk);

// The package slots as read (null: an empty slot or a package dropped by preparation).
std::vector<ExtensionPackage*>& Extension_Packages();

// Drops the package "QuonGames", builds the id tables and defines every function as a native
// function of its library (one whose library fails stays callable and answers the real 0).
bool Extension_Prepare();

// Runs each file's initialisation (finalisation) function: a script of that name first, else
// the package's extension function of that name. A missing one, or a failing script, ends the
// game with an aborting error and answers false.
bool Extension_Initialize();
bool Extension_Finalize();

// Calls extension function id; false (result untouched) for an id no function has.
bool Extension_Call(int32_t id, int32_t argc, ScriptValue* args, ScriptValue* result);

// The id of the first function of that name in a package, or -1.
int32_t Extension_FindFunction(const char* name);

// How preparation defines a function (External_Define unless a test or fuzzer puts a stub).
extern int32_t (*g_ExtensionDefine)(const char* library, const char* function, int32_t convention, int32_t argCount,
                                    const int32_t* argTypes, int32_t resultIsString);

// Frees the packages and the id tables; the packages alone.
void Extension_Free();
void Extension_FreePackages();

// Hooks the packages into the interpreter, the game's start and end and the native callbacks.
void Extension_Install();

// The end of a run: every library closed after the last finalisation, every definition and
// package freed.
void Extension_Shutdown();
