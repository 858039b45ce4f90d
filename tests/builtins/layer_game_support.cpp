/*
 * Turns a table of calls into bytecode text and plays it as a game. PlayRows drives the steps:
 * CallRowsCode writes the code row by row, using Push for each value, and the text replaces the
 * marker in the description. The built game goes through a temporary file that is removed after
 * the run.
 */
#include "builtins/layer_game_support.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>

#include "gamebuild/description.h"

namespace {

std::string Push(const std::string& arg)
{
    if (!arg.empty() && arg[0] == '"')
        return "    push.s " + arg + "\n    conv.s.v\n";
    // Only text that strtod consumes whole is a number: -5 is, while 100002.depth stops at the d
    // and is pushed as a variable.
    char* end = nullptr;
    std::strtod(arg.c_str(), &end);
    if (end == nullptr || *end != '\0')
        return "    push.v " + arg + "\n";   // a variable: global.name, 100002.depth
    return "    push.d " + arg + "\n    conv.d.v\n";
}

}  // namespace

std::string CallRowsCode(const std::vector<CallRow>& rows)
{
    std::string code;
    for (const CallRow& row : rows) {
        if (!row.label.empty())
            code += "    push.s \"" + row.label + "\"\n    conv.s.v\n    call.i show_debug_message 1\n    popz.v\n";
        if (row.fn == "=") {
            code += Push(row.args[0]);
        } else {
            // Pushed last to first, so args[0] ends on top of the stack.
            for (size_t i = row.args.size(); i-- > 0;)
                code += Push(row.args[i]);
            code += "    call.i " + row.fn + " " + std::to_string(row.args.size()) + "\n";
        }
        if (row.label.empty() && !row.store.empty())
            code += "    pop.v.v " + row.store + "\n";
        else if (row.label.empty())
            code += "    popz.v\n";
        else
            code += "    call.i show_debug_message 1\n    popz.v\n";
    }
    return code;
}

GameRun PlayRows(const std::string& name, const std::string& description, const std::vector<CallRow>& rows)
{
    std::string text = description;
    const size_t at = text.find("@ROWS@");
    if (at != std::string::npos)
        text.replace(at, 6, CallRowsCode(rows));
    const std::string path = testing::TempDir() + name + "_" + std::to_string(getpid()) + ".unx";
    {
        // The block closes the stream, so the bytes are written out before the runner opens the
        // file.
        const std::vector<uint8_t> bytes = gb::make_game(text, name);
        std::ofstream out(path, std::ios::binary);
        out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    }
    GameRun run = PlayGameFile(path, {"-noerrors"});
    unlink(path.c_str());
    return run;
}
