// Loads a game file made by the game tools into the interpreter as the game loader does:
// variable references linked through their chains (names defined in the name tables), function
// references resolved by name, local names, string constants, the code entries and a global
// object. Header-only so that the benchmarks can use it as well.
#pragma once

#include <cstring>
#include <string>
#include <vector>

#include "gamebuild/builder.h"
#include "gamebuild/gamefile.h"
#include "script/object_base.h"
#include "vm/builtin_table.h"
#include "vm/bytecode.h"
#include "vm/code.h"
#include "vm/interpreter.h"
#include "vm/variable_names.h"
#include "vm/variables.h"

// Builds a game image in memory, patches its bytecode in place and points the interpreter's
// globals at the result. LoadProgram defines the variable names first, because the ids it gets
// back are what it writes into the instructions; strings, code entries and the global object
// follow. The string pointers and g_GameCode point into image, so the struct has to outlive the
// run and image must not be resized before UnloadProgram.
struct LoadedProgram {
    std::vector<uint8_t> image;
    std::vector<const char*> strings;
    std::vector<CCode*> codes;
};

namespace program_loader {

// Goes through memcpy because an offset need not be aligned for a uint32_t. Neither helper checks
// bounds: the caller keeps at + 4 within the vector.
inline uint32_t U32(const std::vector<uint8_t>& b, size_t at)
{
    uint32_t v;
    std::memcpy(&v, b.data() + at, 4);
    return v;
}

inline void Put32(std::vector<uint8_t>& b, size_t at, uint32_t v)
{
    std::memcpy(b.data() + at, &v, 4);
}

} // namespace program_loader

// Builds and loads a game; returns an empty text, or what could not be linked.
inline std::string LoadProgram(LoadedProgram& p, const gb::Game& game)
{
    using program_loader::Put32;
    using program_loader::U32;
    p.image = gb::build_game(game);
    gb::GameFile file(p.image);
    g_VariableNames.objectGlobals = (gb::read_header(file).flags & 0x8000) != 0;

    const gb::FileVari vari = gb::read_vari(file);
    Variable_InitNameTables(int32_t(vari.globals), int32_t(vari.instances ? vari.instances : 2));
    Variable_DefineName("arguments", -1, 10000000);
    for (const gb::FileVar& v : vari.vars) {
        const int32_t id = Variable_DefineName(v.name.c_str(), v.kind, v.id);
        if (id < 0)
            return "Unable to find variable " + v.name;
        uint32_t at = v.first;
        for (uint32_t k = 0; k < v.count; ++k) {
            // The word after the instruction holds both the operand and the link to the next use,
            // so it is read before Put32 overwrites it, and the step below uses this old copy.
            const uint32_t operand = U32(p.image, at + 4);
            Put32(p.image, at + 4, bc::var_patch(operand, id));
            at = uint32_t(int64_t(at) + bc::var_link(operand));
        }
    }
    g_VMLocalsSlotCount = int32_t(vari.locals);
    g_GlobalVariableCount = int32_t(vari.globals);

    const gb::FileFuncChunk funcs = gb::read_func(file);
    for (const gb::FileFunc& f : funcs.funcs) {
        int32_t index;
        if (!Function_Find(f.name.c_str(), &index))
            return "no function " + f.name;
        uint32_t at = f.first;
        for (uint32_t k = 0; k < f.count; ++k) {
            // An unpatched operand is the signed distance to the next call of the same function.
            // With f.first = 100 and 24 stored at 104, the index goes to 104 and the walk
            // continues at 124.
            const int32_t distance = int32_t(U32(p.image, at + 4));
            Put32(p.image, at + 4, uint32_t(index));
            at = uint32_t(int64_t(at) + distance);
        }
    }
    if (const gb::ChunkInfo* func = file.find("FUNC"))
        Variable_LoadLocalNames(p.image.data(), p.image.size(), func->payload + 4 + 12 * funcs.funcs.size(),
                                func->payload + func->size);

    p.strings.clear();
    if (const gb::ChunkInfo* strg = file.find("STRG")) {
        // A count, then that many file offsets; each points four bytes ahead of its text, hence
        // the + 4. The offset of string 2 is read at payload + 12.
        const uint32_t count = U32(p.image, strg->payload);
        for (uint32_t i = 0; i < count; ++i)
            p.strings.push_back(
                reinterpret_cast<const char*>(p.image.data() + U32(p.image, strg->payload + 4 + 4 * i) + 4));
    }
    Code_SetStringTable(p.strings.data(), int32_t(p.strings.size()));

    const gb::ChunkInfo* code = file.find("CODE");
    if (!code)
        return "no CODE chunk";
    g_GameCode = {p.image.data(), p.image.size(), true, int32_t(U32(p.image, code->payload)),
                  p.image.data() + code->payload + 4, int32_t(file.bytecode_version()), nullptr};
    for (int32_t i = 0; i < g_GameCode.entryCount; ++i)
        p.codes.push_back(new CCode(i));

    // One object serves both counts, so it takes the larger, and at least one slot when both are
    // 0.
    const uint32_t slots = vari.globals > vari.instances ? vari.globals : vari.instances;
    g_VariableNames.globalObject = QNObjectBase::Alloc(slots ? slots : 1, VALUE_UNSET, false);
    Variable_InitGlobalFlags();
    return "";
}

inline void UnloadProgram(LoadedProgram& p)
{
    for (CCode* c : p.codes)
        delete c;
    p.codes.clear();
    if (g_VariableNames.globalObject) {
        QNObjectBase::Free(g_VariableNames.globalObject);
        g_VariableNames.globalObject = nullptr;
    }
    g_VariableNames.objectGlobals = false;
    Code_FreeStringTable();
    Variable_FreeGlobalFlags();
    // Clears the last pointers into p.image, which itself stays with the struct.
    g_GameCode = {nullptr, 0, false, 0, nullptr, 0, nullptr};
}
