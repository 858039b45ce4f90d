// Loads a game file made by the game tools into the interpreter through the game loader's two
// passes (variable and function references linked, string constants, code entries and the
// global object), and makes the code objects of its entries. Header-only so that the
// benchmarks can use it as well.
#pragma once

#include <string>
#include <vector>

#include "gamebuild/builder.h"
#include "vm/code/code.h"
#include "assets/game_file.h"
#include "world/gamefile/loader.h"

struct LoadedProgram {
    std::vector<uint8_t> image;
    std::vector<CCode*> codes;
};

// Builds and loads a game; returns an empty text, or why the loader refused it.
inline std::string LoadProgram(LoadedProgram& p, const gb::Game& game)
{
    p.image = gb::build_game(game);
    if (!Loader_FirstPass(p.image.data(), p.image.size()) || !Loader_SecondPass())
        return GameFile_Error()[0] ? GameFile_Error() : "the loader refused the game";
    for (int32_t i = 0; i < g_GameCode.entryCount; ++i)
        p.codes.push_back(new CCode(i));
    return "";
}

inline void UnloadProgram(LoadedProgram& p)
{
    for (CCode* c : p.codes)
        delete c;
    p.codes.clear();
    Loader_FreeGameData();
}
