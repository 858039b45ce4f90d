// The command line: tokens, parameter list and run options.
#include "platform/system/command_line.h"

#include "core/system/console.h"
#include "vm/run/interpreter.h"

#include <cstdlib>
#include <cstring>

CommandLineOptions g_CommandLine;
std::vector<std::string> g_Parameters;
CommandLineText g_CommandLineText;

namespace {

// Separators are the bytes below '!' when read as signed: controls, blank and every byte of
// 0x80 and above.
bool IsSeparator(unsigned char c) { return c <= 0x20 || c >= 0x80; }

// strtol stops at the first character that does not belong to the number and gives 0 when there is
// none, so "12ms" reads as 12 and an empty value as 0.
int ParseDecimal(const std::string& s) { return static_cast<int>(std::strtol(s.c_str(), nullptr, 10)); }

constexpr std::string_view kLinkPrefix = "bwplayer:";
constexpr std::string_view kDefaultGame = "-game game.unx";

constexpr std::string_view kLinkPrefixSlashes = "bwplayer://";

void ApplyLaunchLink(std::string token)
{
    if (!token.empty() && token.back() == '/') token.pop_back();
    size_t skip = std::string_view(token).starts_with(kLinkPrefixSlashes) ? kLinkPrefixSlashes.size() : kLinkPrefix.size();
    // A bare "bwplayer:" has nothing after the prefix and stores an empty argument, yet still
    // counts as given.
    g_CommandLine.launchArg = token.size() > skip ? token.substr(skip) : std::string();
    g_CommandLine.launchArgGiven = true;
}

}  // namespace

CommandLineText CommandLine_FromArguments(int argc, char** argv)
{
    CommandLineText line{"", true};
    for (int i = 1; i < argc; ++i) {
        line.text += argv[i];
        line.text += ' ';
    }
    line.text += kDefaultGame;
    return line;
}

bool CommandLine_NextToken(const std::string& text, size_t& pos, std::string& token)
{
    token.clear();
    while (pos < text.size() && IsSeparator(static_cast<unsigned char>(text[pos]))) ++pos;
    if (pos >= text.size()) return false;
    bool quoted = false;
    // pos is left on the separator that ended the token, or at the end of the text;
    // CommandLine_Parse relies on this to recognise the default "-game". Quotes may open inside a
    // token: a"b c"d gives ab cd, and a pair with nothing between gives an empty token that still
    // returns true.
    for (; pos < text.size(); ++pos) {
        char c = text[pos];
        if (c == '"') {
            quoted = !quoted;
            continue;
        }
        if (!quoted && IsSeparator(static_cast<unsigned char>(c))) break;
        token += c;
    }
    return true;
}

void CommandLine_ApplyInterpreterSwitches()
{
    g_VMSwitches.interpreterOn = g_CommandLine.newExecution;
    VM_SetCallTrace(g_CommandLine.trace);
    g_VMSwitches.vmTrace = g_CommandLine.vmTrace;
}

void CommandLine_Parse(const char* text, bool trailingDefaultGame)
{
    // Only the fields assigned here return to their defaults; the others hold over from an earlier
    // parse. debuggerBind is among those cleared, so it lasts only until the next parse.
    CommandLineOptions& o = g_CommandLine;
    o.debug = false;
    o.debugLevel = 0;
    o.debuggerBind.clear();
    o.extensionCalls = true;
    o.recording = false;
    o.playback = false;
    o.newExecution = true;
    o.audio = true;
    o.inAWindow = false;
    if (text == nullptr) {
        // newExecution was just reset, so the interpreter has to be told even with nothing to
        // parse. g_Parameters keeps the tokens of the previous parse.
        CommandLine_ApplyInterpreterSwitches();
        return;
    }
    g_Parameters.clear();

    const std::string line(text);
    size_t pos = 0;
    bool gameSeen = false;
    // Where the default game's "-game" token ends, when the text ends with the default.
    const bool hasDefault = trailingDefaultGame && std::string_view(line).ends_with(kDefaultGame);
    // The 5 is the length of "-game". "-debug -game game.unx" has 21 characters and the default
    // 14, so the mark is 21 - 14 + 5 = 12, where pos stands once that "-game" is read. Without a
    // default the mark is npos, which pos never reaches.
    const size_t defaultEnd = hasDefault ? line.size() - kDefaultGame.size() + 5 : std::string::npos;
    std::string token;
    // A value option takes the next token, or an empty value at the end of the text.
    auto value = [&]() -> std::string {
        std::string v;
        // Values join g_Parameters too, and the next token is taken whatever it looks like: after
        // "-record", a "-debug" is the file name and not an option.
        if (CommandLine_NextToken(line, pos, v)) g_Parameters.push_back(v);
        return v;
    };
    while (CommandLine_NextToken(line, pos, token)) {
        g_Parameters.push_back(token);
        const std::string& t = token;
        if (t == "-debug") {
            // Has an effect only ahead of the first "-game".
            if (!gameSeen) {
                o.debug = true;
                o.debugLevel = 2;
            }
        } else if (t == "-trace") {
            o.trace = true;
        } else if (t == "-vmtrace") {
            o.vmTrace = true;
        } else if (t == "-ext") {
            o.extensionCalls = false;
        } else if (t == "-noerrors") {
            o.errorDisplay = false;
        } else if (t == "-oldexec") {
            o.newExecution = false;
        } else if (t == "-noaudio") {
            o.audio = false;
        } else if (t == "-inawindow") {
            o.inAWindow = true;
        } else if (t == "-game") {
            // Must be compared before value() moves pos past the name. The name is read even when
            // it is then ignored, so the loop does not meet it as a token of its own.
            const bool isDefault = pos == defaultEnd;
            std::string name = value();
            if (!isDefault || !gameSeen) o.gameFile = name;
            gameSeen = true;
        } else if (t == "-exit") {
            o.exitGame = value();
        } else if (t == "-dir") {
            o.directory = value();
        } else if (t == "-record") {
            o.inputFile = value();
            o.recording = true;
        } else if (t == "-playback") {
            o.inputFile = value();
            o.playback = true;
        } else if (t == "-steam") {
            o.steam = true;
        } else if (t == "-software") {
            o.software = true;
        } else if (t == "-intel") {
            o.intel = true;
            o.intelBackEnd = true;
        } else if (t == "-audiodebug") {
            o.debugLevel |= 0x10;
        } else if (t == "-networkdebug") {
            o.networkDebug = true;
        } else if (t == "-vanillaGFX") {
            o.vanillaGfx = true;
        } else if (t == "-output") {
            o.outputFile = value();
        } else if (t == "-debugoutput") {
            o.debugOutputFile = value();
            o.debugOutput = true;
            LoaderConsole->SetPrinting(true);
        } else if (t == "-headless") {
            o.headless = true;
        } else if (t == "-debuggerbind") {
            o.debuggerBind = value();
        } else if (t == "-profiledump") {
            o.profileDumpFile = value();
            o.profileDumpCount = ParseDecimal(value());
        } else if (std::string_view(t).starts_with(kLinkPrefix)) {
            ApplyLaunchLink(t);
        } else if (t == "-sleepmargin") {
            o.sleepMargin = ParseDecimal(value());
            o.sleepMarginGiven = true;
        } else if (t == "-multivb") {
            o.multiVb = true;
        } else if (t == "-novb") {
            o.noVb = true;
        } else if (t == "-compresstextures") {
            o.compressTextures = true;
        } else if (t == "-manualvsync") {
            o.manualVSync = true;
        } else if (t == "-nodirectinput") {
            o.noDirectInput = true;
        }
    }
    CommandLine_ApplyInterpreterSwitches();
}
