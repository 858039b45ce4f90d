// The command line: the text every run starts from (the process arguments, or the text that
// game switching builds), its tokeniser, the parameter list kept for parameter_count and
// parameter_string, and the run options it sets.
#pragma once

#include <string>
#include <vector>

struct CommandLineOptions {
    // Reset to these defaults at the start of every parse.
    bool debug = false;            // "-debug": the debug overlay and physics assertions
    int debugLevel = 0;            // 2 with "-debug"; bit 0x10 with "-audiodebug"
    bool extensionCalls = true;    // cleared by "-ext": native extension functions are not called
    bool recording = false;        // "-record FILE"
    bool playback = false;         // "-playback FILE"
    bool newExecution = true;      // cleared by "-oldexec"
    bool audio = true;             // cleared by "-noaudio"
    bool inAWindow = false;        // "-inawindow": full screen refused

    // Kept from an earlier run of the same process unless given again.
    std::string gameFile;          // "-game": the last one wins
    std::string exitGame;          // "-exit": the game to return to when this one ends
    bool launchArgGiven = false;   // a "bwplayer:" link was given
    std::string launchArg;         // what followed "bwplayer:" or "bwplayer://"
    std::string inputFile;         // "-record" / "-playback"
    std::string profileDumpFile;   // "-profiledump FILE COUNT"
    int profileDumpCount = 0;
    std::string debuggerBind;      // "-debuggerbind ADDRESS": the debugger server listens there
    int sleepMargin = 0;           // "-sleepmargin N"
    bool sleepMarginGiven = false;
    bool trace = false;            // "-trace"
    bool vmTrace = false;          // "-vmtrace"
    bool errorDisplay = true;      // cleared by "-noerrors"
    bool steam = false;            // "-steam"
    bool intel = false;            // "-intel": two graphics workarounds
    bool intelBackEnd = false;
    bool networkDebug = false;     // "-networkdebug"
    bool headless = false;         // "-headless"
    bool debugOutput = false;      // "-debugoutput FILE": the start-up log prints
    std::string debugOutputFile;
    std::string directory;         // "-dir" (stored only)
    std::string outputFile;        // "-output" (stored only)
    // Switches accepted and stored with no further effect on this platform.
    bool software = false, vanillaGfx = false, multiVb = false, noVb = false, compressTextures = false,
         manualVSync = false, noDirectInput = false;
};

extern CommandLineOptions g_CommandLine;

// Every token of the last parse, in order (parameter_count, parameter_string).
extern std::vector<std::string> g_Parameters;

// The text the next run parses. A run started from the process arguments ends with the
// default "-game game.unx"; that default names the game only when the arguments gave no
// "-game" of their own.
struct CommandLineText {
    std::string text;
    bool trailingDefaultGame = false;
};
extern CommandLineText g_CommandLineText;

// The text of a run started from the process arguments: every argument after the program
// name, each followed by one blank, then "-game game.unx".
CommandLineText CommandLine_FromArguments(int argc, char** argv);

// Reads the next token at pos: separators (bytes 0x00-0x20 and 0x80-0xFF) are skipped, then
// bytes are taken up to the next separator outside double quotes; each quote toggles the
// quoted state and is dropped. False when only separators were left.
bool CommandLine_NextToken(const std::string& text, size_t& pos, std::string& token);

// Resets the per-run options, splits the text into tokens, keeps them in g_Parameters and
// applies the options it recognises, then sets the interpreter's switches from them. A null
// text only resets. With trailingDefaultGame the last "-game" pair is the default, which a
// "-game" given before it overrides.
void CommandLine_Parse(const char* text, bool trailingDefaultGame = false);

// Sets the interpreter's switches from the options ("-oldexec", "-trace" or the options.ini
// key "Trace", "-vmtrace").
void CommandLine_ApplyInterpreterSwitches();
