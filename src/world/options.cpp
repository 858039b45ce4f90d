// The options chunk: defaults, the two layouts, and the game's constants.
#include "world/options.h"

#include <cstdlib>
#include <cstring>

#include "core/memory.h"
#include "script/value.h"
#include "world/chunk_table.h"
#include "world/command_line.h"
#include "world/game_file.h"
#include "world/header.h"

// Fills the game's options and its list of named constants from one chunk of the game file.
// Options_SetDefaults gives the starting values; Options_Load then picks one of two layouts by the
// sign of the first word. Both readers check length and text before they store options, and finish
// in ReadConstants, which turns two special names into options and keeps the other pairs.
// ApplyFixedRules runs after the defaults and after a successful load, because either one replaces
// the whole switch word. Defaults must come first, since some values of older games are carried
// over from them.
GameOptions g_GameOptions = {};
GameConstantList g_GameConstants = {};

namespace {

using namespace option_bit;

constexpr uint32_t kDefaultSwitches = ShowCursor | SixSwitches | Switch16 | Switch18;

// Word index -> switch bit of the older layout (the words not listed are numbers, texts or
// reserved).
struct OldSwitch {
    uint32_t word;
    uint32_t bit;
};
// The pair {7, 6} means that a nonzero word 7 sets bit 6. Words and bits drift apart where a word
// is not a switch.
constexpr OldSwitch kOldSwitches[] = {
    {0, 0}, {1, 1}, {2, 2}, {3, 3}, {4, 4}, {6, 5}, {7, 6}, {9, 7}, {13, 8},
    {15, 9}, {16, 10}, {17, 11}, {18, 12}, {19, 13}, {20, 14}, {22, 15}, {23, 16},
    {27, 17}, {29, 18}, {31, 20}, {32, 21}, {33, 22}, {34, 23},
};
// Index of the word that holds the number of constants; the pairs follow it directly, at byte 144
// in the older layout and byte 64 in the newer one.
constexpr uint32_t kOldConstantCountWord = 35;
constexpr uint32_t kNewConstantCountWord = 15;

// Does no range check: the callers first make sure that the chunk reaches past the word they ask
// for.
uint32_t Word(const GameChunk& c, uint32_t i) { return ReadU32(c.payload + 4 * i); }

// The rules that hold whatever the chunk says.
void ApplyFixedRules()
{
    // The command line wins over the chunk: a game that asks for full screen still starts in a
    // window.
    if (g_CommandLine.inAWindow)
        g_GameOptions.switches &= ~FullScreen;
    if (g_GameHeader.version2)
        g_GameOptions.switches |= CollisionTree | BoundingBoxes;
    // A copy of the NewAudio bit, taken once the switches are final; Options_SetDefaults reads it
    // back to carry the choice over.
    g_GameOptions.newAudioEngine = g_GameOptions.Has(NewAudio);
}

bool ReadConstants(const GameChunk& c, uint32_t countWord)
{
    // Computed in 64 bits, because a count of 0x20000000 times 8 would wrap to 0 in 32 bits and
    // pass the test. With the count in word 15, three pairs need 64 + 24 = 88 bytes.
    const uint64_t pairsAt = uint64_t(countWord + 1) * 4;
    const uint32_t pairs = Word(c, countWord);
    if (pairsAt + uint64_t(pairs) * 8 > c.length)
        return GameFile_Fail("the options chunk counts %u constants, more than it holds", pairs);
    // Texts first, so that nothing is kept from a chunk that is refused.
    for (uint32_t i = 0; i < pairs; ++i) {
        const char* text;
        for (uint32_t k = 0; k < 2; ++k)
            if (!GameFile_Text(ReadU32(c.payload + pairsAt + 8 * i + 4 * k), &text))
                return GameFile_Fail("constant %u of the options chunk has a text outside the game file", i);
    }
    // The results are ignored because the loop above has already checked these texts; a null text
    // becomes an empty one, so strcmp and the copies get a real string.
    auto pair = [&](uint32_t i, const char** name, const char** value) {
        GameFile_Text(ReadU32(c.payload + pairsAt + 8 * i), name);
        GameFile_Text(ReadU32(c.payload + pairsAt + 8 * i + 4), value);
        if (!*name) *name = "";
        if (!*value) *value = "";
    };
    // The first pass applies the two special names and counts what is left, which sizes the
    // arrays: five pairs with one @@DrawColour leave four.
    uint32_t kept = pairs;
    for (uint32_t i = 0; i < pairs; ++i) {
        const char *name, *value;
        pair(i, &name, &value);
        if (std::strcmp(name, "@@SleepMargin") == 0) {
            g_GameOptions.sleepMargin = int32_t(std::strtol(value, nullptr, 10));
            --kept;
        } else if (std::strcmp(name, "@@DrawColour") == 0) {
            // Base 0 accepts a 0x prefix as well as decimal, unlike the base 10 used for the
            // margin.
            g_GameOptions.drawColour = uint32_t(std::strtoul(value, nullptr, 0));
            g_GameOptions.drawColourSet = true;
            --kept;
        }
    }
    // Drops the constants of an earlier load and sets the count back to 0, from which the second
    // pass counts up.
    Options_FreeConstants();
    if (kept == 0)
        return true;
    g_GameConstants.names = static_cast<char**>(MEMORY_ALLOC(sizeof(char*) * kept));
    g_GameConstants.values = static_cast<char**>(MEMORY_ALLOC(sizeof(char*) * kept));
    if (!g_GameConstants.names || !g_GameConstants.values) {
        Options_FreeConstants();
        return GameFile_Fail("out of memory reading the constants");
    }
    for (uint32_t i = 0; i < pairs; ++i) {
        const char *name, *value;
        pair(i, &name, &value);
        // Must skip exactly the names the first pass took out, or the entries would outgrow the
        // arrays.
        if (std::strcmp(name, "@@SleepMargin") == 0 || std::strcmp(name, "@@DrawColour") == 0)
            continue;
        const int32_t n = g_GameConstants.count++;
        g_GameConstants.names[n] = DuplicateString(name);
        g_GameConstants.values[n] = DuplicateString(value);
        if (std::strcmp(name, "VersionMajor") == 0)
            g_GameOptions.versionMajor = int32_t(std::strtol(value, nullptr, 10));
        else if (std::strcmp(name, "VersionMinor") == 0)
            g_GameOptions.versionMinor = int32_t(std::strtol(value, nullptr, 10));
    }
    return true;
}

bool ReadNewLayout(const GameChunk& c)
{
    if (c.length < (kNewConstantCountWord + 1) * 4)
        return GameFile_Fail("the options chunk is %u bytes long, too short for its layout", c.length);
    if (Word(c, 1) != 2)
        return false;
    const char* text;
    if (!GameFile_Text(Word(c, 13), &text))
        return GameFile_Fail("the options chunk's text lies outside the game file");
    uint32_t flags = Word(c, 2) & Read;
    // For bytecode 4 and below the chunk has no say over Switch23: the bit keeps the value it had
    // before the load.
    if (g_GameHeader.bytecodeVersion <= 4)
        flags = (flags & ~Switch23) | (g_GameOptions.switches & Switch23);
    g_GameOptions.switches = flags;
    g_GameOptions.number = int32_t(Word(c, 4));
    g_GameOptions.windowColour = Word(c, 5);
    for (int i = 0; i < 3; ++i)
        g_GameOptions.numbers[i] = int32_t(Word(c, 6 + i));
    g_GameOptions.moreNumbers[0] = int32_t(Word(c, 9));
    g_GameOptions.moreNumbers[1] = int32_t(Word(c, 10));
    g_GameOptions.text = text;
    g_GameOptions.byteOption = Word(c, 14) != 0 ? 1 : 0;
    return ReadConstants(c, kNewConstantCountWord);
}

bool ReadOldLayout(const GameChunk& c)
{
    if (c.length < (kOldConstantCountWord + 1) * 4)
        return GameFile_Fail("the options chunk is %u bytes long, too short for its layout", c.length);
    const char* text;
    if (!GameFile_Text(Word(c, 26), &text))
        return GameFile_Fail("the options chunk's text lies outside the game file");
    uint32_t switches = 0;
    // Each listed word is a whole 32-bit flag here, where the newer layout packs the switches into
    // one word.
    for (const OldSwitch& s : kOldSwitches)
        if (Word(c, s.word) != 0)
            switches |= 1u << s.bit;
    if (g_GameHeader.bytecodeVersion <= 4)
        switches = (switches & ~Switch23) | (g_GameOptions.switches & Switch23);
    g_GameOptions.switches = switches;
    g_GameOptions.number = int32_t(Word(c, 5));
    g_GameOptions.windowColour = Word(c, 8);
    for (int i = 0; i < 3; ++i)
        g_GameOptions.numbers[i] = int32_t(Word(c, 10 + i));
    g_GameOptions.moreNumbers[0] = int32_t(Word(c, 14));
    g_GameOptions.moreNumbers[1] = int32_t(Word(c, 21));
    g_GameOptions.text = text;
    g_GameOptions.byteOption = Word(c, 28) != 0 ? 1 : 0;
    return ReadConstants(c, kOldConstantCountWord);
}

} // namespace

void Options_SetDefaults()
{
    // Saved before the reset below clears it, then put back as the NewAudio bit, from which
    // ApplyFixedRules sets the field again.
    const bool newAudio = g_GameOptions.newAudioEngine;
    Options_FreeConstants();
    g_GameOptions = {};
    g_GameOptions.switches = kDefaultSwitches | (newAudio ? NewAudio : 0);
    g_GameOptions.number = 100;
    g_GameOptions.windowColour = 0xFFFFFF;
    g_GameOptions.byteOption = 255;
    // "-noerrors" given for this run stays in force.
    g_GameOptions.errorDisplay = g_CommandLine.errorDisplay;
    // Only a starting value: an @@SleepMargin constant in the chunk replaces it during the load.
    g_GameOptions.sleepMargin = g_CommandLine.sleepMargin;
    ApplyFixedRules();
}

bool Options_Load(const GameChunk& c)
{
    if (c.length < 4)
        return GameFile_Fail("the options chunk is %u bytes long, too short for its layout", c.length);
    // In the older layout word 0 is itself a switch, so a negative first word marks the newer one.
    const bool ok = ReadS32(c.payload) < 0 ? ReadNewLayout(c) : ReadOldLayout(c);
    if (!ok)
        return false;
    ApplyFixedRules();
    // The hook is optional and is called only after a successful load, so a refused chunk does not
    // change the window's colour.
    if (g_LoaderHooks.setWindowColour)
        g_LoaderHooks.setWindowColour(g_GameOptions.windowColour);
    return true;
}

void Options_FreeConstants()
{
    for (int32_t i = 0; i < g_GameConstants.count; ++i) {
        MEMORY_FREE(g_GameConstants.names[i]);
        MEMORY_FREE(g_GameConstants.values[i]);
    }
    MEMORY_FREE(g_GameConstants.names);
    MEMORY_FREE(g_GameConstants.values);
    // Clears the count along with the pointers, so no later call reaches the freed texts.
    g_GameConstants = {};
}
