// "options.ini" beside the game file and its section "Linux": window title, orientation
// flags, debug and trace switches, and where the remote debugger listens.
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>

#include "core/system/console.h"
#include "core/text/ini.h"
#include "core/memory/memory.h"
#include "platform/files/files.h"
#include "script/value.h"
#include "world/gamefile/chunk_table.h"
#include "platform/system/command_line.h"
#include "world/gamefile/header.h"
#include "world/gamefile/options.h"

// Finds "options.ini" in the game file's directory, parses it into g_GameIniFile and copies its
// section "Linux" into g_LinuxOptions and g_CommandLine. Options_LoadIniBeside decides which
// parsed file is kept, calls the loader hooks and then runs Options_ReadLinuxSection. A key that
// is absent leaves its setting as it was, so values from an earlier read carry over. The two texts
// in g_LinuxOptions are owned copies, replaced through ReplaceText.
LinuxOptions g_LinuxOptions = {false, false, false, false, nullptr, false, nullptr, kDefaultDebuggerPort};
IniFile* g_GameIniFile = nullptr;

namespace {

constexpr const char* kSection = "Linux";

// Text that does not start with a decimal number counts as 0, so "True" reads as false here; only
// the orientation keys understand the words.
bool DecimalNonZero(const char* text) { return std::strtol(text, nullptr, 10) != 0; }

// "True" 1, "False" 0, otherwise its decimal value is not 0.
void ReadOrientation(const char* key, bool& flag)
{
    const IniKey* k = g_GameIniFile->GetKey(kSection, key);
    if (!k)
        return;
    if (std::strcmp(k->value, "True") == 0)
        flag = true;
    else if (std::strcmp(k->value, "False") == 0)
        flag = false;
    else
        flag = DecimalNonZero(k->value);
}

// The slot owns its string. The old one is freed before the copy is made, so text must not point
// into it.
void ReplaceText(char*& slot, const char* text)
{
    MEMORY_FREE(slot);
    slot = text ? DuplicateString(text) : nullptr;
}

} // namespace

void Options_ReadLinuxSection()
{
    if (!g_GameIniFile)
        return;
    IniFile& ini = *g_GameIniFile;
    if (const IniKey* k = ini.GetKey(kSection, "DisplayName")) {
        ReplaceText(g_LinuxOptions.displayName, k->value);
        DebugConsole->Output("INI DisplayName=%s\n", k->value);
    }
    ReadOrientation("OrientLandscape", g_LinuxOptions.orientLandscape);
    ReadOrientation("OrientLandscapeFlipped", g_LinuxOptions.orientLandscapeFlipped);
    ReadOrientation("OrientPortrait", g_LinuxOptions.orientPortrait);
    ReadOrientation("OrientPortraitFlipped", g_LinuxOptions.orientPortraitFlipped);
    if (const IniKey* k = ini.GetKey(kSection, "Debug")) {
        // A value of 0 turns debug off but leaves debugLevel as it was.
        g_CommandLine.debug = DecimalNonZero(k->value);
        if (g_CommandLine.debug) {
            g_CommandLine.debugLevel = 2;
            if (g_LoaderHooks.installPhysicsAssertions)
                g_LoaderHooks.installPhysicsAssertions();
        }
    }
    if (const IniKey* k = ini.GetKey(kSection, "Trace")) {
        g_CommandLine.trace = DecimalNonZero(k->value);
        // Called after trace has its new value, so that the interpreter switches are worked out
        // from it.
        CommandLine_ApplyInterpreterSwitches();
    }
    if (const IniKey* k = ini.GetKey(kSection, "NewDebugger"))
        g_LinuxOptions.remoteDebugger = DecimalNonZero(k->value);
    if (const IniKey* k = ini.GetKey(kSection, "debugIP")) {
        std::string address = k->value;
        // The last colon separates the port: "host:6502" gives address "host" and port 6502, and
        // "a:b:7" gives "a:b" and 7. Without a colon the port and remoteDebugger keep their
        // values, and the whole text becomes the address.
        const size_t colon = address.rfind(':');
        if (colon != std::string::npos) {
            // The port is read before resize cuts it off the string.
            g_LinuxOptions.debugPort = int32_t(std::strtol(address.c_str() + colon + 1, nullptr, 10));
            address.resize(colon);
            g_LinuxOptions.remoteDebugger = true;
        }
        ReplaceText(g_LinuxOptions.debugAddress, address.c_str());
        DebugConsole->Output("debugIP=%s Port=%d\n", g_LinuxOptions.debugAddress, g_LinuxOptions.debugPort);
    }
}

void Options_LoadIniBeside(const char* path, bool chained)
{
    std::string iniPath = path;
    // A backslash is looked for only when the path has no slash. "games/demo/data.bin" leads to
    // "games/demo/options.ini". A bare file name has no separator, so the function returns below
    // without looking for the file or applying a kept one.
    size_t separator = iniPath.rfind('/');
    if (separator == std::string::npos)
        separator = iniPath.rfind('\\');
    LoaderConsole->Output("QNG Game launching. Game file: %s\n", path);
    if (separator == std::string::npos)
        return;
    iniPath.replace(separator, std::string::npos, "/options.ini");
    LoaderConsole->Output("Checking if INIFile exists at %s\n", iniPath.c_str());
    // PathExists alone does not settle it, since a directory can bear this name too.
    if (PathExists(iniPath.c_str()) && !DirectoryExists(iniPath.c_str())) {
        LoaderConsole->Output("INIFile %s Exists, loading....\n", iniPath.c_str());
        size_t size = 0;
        uint8_t* bytes = LoadSave_ReadWholeFile(iniPath.c_str(), &size);
        // Options that are there but could not be held are not left out: the run ends with the report.
        if (!bytes && errno == ENOMEM) MemoryManager::OnRefused();
        if (bytes) {
            // The file is text: give the parser a terminated copy.
            std::string text(reinterpret_cast<const char*>(bytes), size);
            MEMORY_FREE(bytes);
            auto* ini = new IniFile();
            ini->LoadFromString(text.c_str());
            // A chained game with options already kept drops the newly parsed file; otherwise the
            // new one takes over and the old one is deleted.
            if (g_GameIniFile && chained) {
                delete ini;
            } else {
                delete g_GameIniFile;
                g_GameIniFile = ini;
            }
        }
    }
    // Tests the kept options, not whether a file was found this time: with an earlier file still
    // held, the hooks and the section run again.
    if (!g_GameIniFile)
        return;
    if (g_LoaderHooks.loadVirtualButtons)
        g_LoaderHooks.loadVirtualButtons();
    if (g_LoaderHooks.soundPreLoad)
        g_LoaderHooks.soundPreLoad();
    Options_ReadLinuxSection();
}

const char* Options_WindowTitle()
{
    // Only null falls through to the header's name, so an empty DisplayName still wins. The
    // returned text belongs to g_LinuxOptions and lasts until the name is replaced.
    if (g_LinuxOptions.displayName)
        return g_LinuxOptions.displayName;
    return g_GameHeader.displayName ? g_GameHeader.displayName : "";
}
