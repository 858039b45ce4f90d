// Game switching: the command line of the run that plays the next game file.
#include "world/run/startup.h"

#include "core/system/console.h"
#include "platform/system/command_line.h"

#include <cstdio>

GameSwitchState g_GameSwitch;

namespace {

// Inside quotes the tokeniser keeps every byte but the quote itself, which would end the
// name and let the rest of it become options of the next run.
bool Quotable(const std::string& name) { return name.find('"') == std::string::npos; }

}  // namespace

bool GameSwitch_BuildCommandLine()
{
    GameSwitchState& s = g_GameSwitch;
    if (s.pending.empty()) return false;
    bool next = false;
    if (!Quotable(s.pending) || !Quotable(s.returnGame)) {
        DebugConsole->Output("Cannot switch to game %s: a game file name holds a double quote\n", s.pending.c_str());
    } else {
        std::string text = "-game \"" + s.pending + "\"";
        if (!s.returnGame.empty()) {
            text += " -exit \"" + s.returnGame + "\"";
            std::fputs(text.c_str(), stdout);
        }
        g_CommandLineText = CommandLineText{text, false};
        s.chained = true;
        next = true;
    }
    s.pending.clear();
    s.returnGame.clear();
    return next;
}
