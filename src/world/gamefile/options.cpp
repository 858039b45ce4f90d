// The options chunk: defaults, the two layouts, and the game's constants.
#include "world/gamefile/options.h"

#include <cstdlib>
#include <cstring>

#include "core/memory/memory.h"
#include "script/value.h"
#include "vm/run/interpreter.h"
#include "world/gamefile/chunk_table.h"
#include "platform/system/command_line.h"
#include "assets/game_file.h"
#include "world/gamefile/header.h"

// Decodes the options chunk into g_GameOptions and its constants into g_GameConstants. The sign of
// the first word picks the layout; both layouts are reduced to one switch word and then share
// ReadLayout, which finds its fields through a table of word indexes. Options_SetDefaults has to
// run first, since Options_Load overwrites just the fields the chunk holds. Both finish with
// ApplyFixedRules, which derives the audio and interpreter settings from the final switches. The
// constants are heap copies, while the options text points into the loaded file.
GameOptions g_GameOptions = {};
GameConstantList g_GameConstants = {};

namespace {

using namespace option_bit;

// Bits 4, 9 to 14, 16 and 18, which makes 0x57E10.
constexpr uint32_t kDefaultSwitches = ShowCursor | SixSwitches | Switch16 | Switch18;

// Word index -> switch bit of the older layout (the words not listed are numbers, texts or
// reserved).
struct OldSwitch {
    uint32_t word;
    uint32_t bit;
};
// A non-zero word sets its bit: word 6 sets bit 5, or 0x20. The gaps include the words kOldWords
// reads as numbers, such as 5, 8 and 10. No entry leads to bit 19.
constexpr OldSwitch kOldSwitches[] = {
    {0, 0}, {1, 1}, {2, 2}, {3, 3}, {4, 4}, {6, 5}, {7, 6}, {9, 7}, {13, 8},
    {15, 9}, {16, 10}, {17, 11}, {18, 12}, {19, 13}, {20, 14}, {22, 15}, {23, 16},
    {27, 17}, {29, 18}, {31, 20}, {32, 21}, {33, 22}, {34, 23},
};
constexpr uint32_t kOldConstantCountWord = 35;
constexpr uint32_t kNewConstantCountWord = 15;

// Does no bounds check. Options_Load has made sure the chunk reaches through the constant count,
// and the other indexes used with it are lower.
uint32_t Word(const GameChunk& c, uint32_t i) { return ReadU32(c.payload + 4 * i); }

// The rules that hold whatever the chunk says.
void ApplyFixedRules()
{
    // Applied after the defaults and again after the chunk, so a chunk that asks for full screen
    // still loses to the command line.
    if (g_CommandLine.inAWindow)
        g_GameOptions.switches &= ~FullScreen;
    if (g_GameHeader.version2)
        g_GameOptions.switches |= CollisionTree | BoundingBoxes;
    g_GameOptions.newAudioEngine = g_GameOptions.Has(NewAudio);
    g_VMSwitches.unsetReadsNumber = g_GameOptions.Has(UnsetAsNumber);
}

bool ReadConstants(const GameChunk& c, uint32_t countWord)
{
    // The pairs follow the count word, at byte 64 in the newer layout and 144 in the older. The
    // sum is done in 64 bits: 0x20000000 pairs of 8 bytes would come to 0 in 32 bits and pass the
    // test.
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
    // The results are ignored because the loop above has already checked these offsets. A null
    // text becomes "" so that strcmp and DuplicateString get a string.
    auto pair = [&](uint32_t i, const char** name, const char** value) {
        GameFile_Text(ReadU32(c.payload + pairsAt + 8 * i), name);
        GameFile_Text(ReadU32(c.payload + pairsAt + 8 * i + 4), value);
        if (!*name) *name = "";
        if (!*value) *value = "";
    };
    // Counts what will be stored. The two "@@" names are settings and stay out of the list, so
    // five pairs with one "@@SleepMargin" leave four.
    uint32_t kept = pairs;
    for (uint32_t i = 0; i < pairs; ++i) {
        const char *name, *value;
        pair(i, &name, &value);
        if (std::strcmp(name, "@@SleepMargin") == 0) {
            g_GameOptions.sleepMargin = int32_t(std::strtol(value, nullptr, 10));
            --kept;
        } else if (std::strcmp(name, "@@DrawColour") == 0) {
            // Base 0 lets the text choose its notation: "0xFF" and "255" both give 255. The margin
            // above is read as decimal only.
            g_GameOptions.drawColour = uint32_t(std::strtoul(value, nullptr, 0));
            g_GameOptions.drawColourSet = true;
            --kept;
        }
    }
    // The previous list goes only after the new texts have passed, and before its pointers are
    // overwritten below.
    Options_FreeConstants();
    if (kept == 0)
        return true;
    g_GameConstants.names = static_cast<char**>(MEMORY_ALLOC(sizeof(char*) * kept));
    g_GameConstants.values = static_cast<char**>(MEMORY_ALLOC(sizeof(char*) * kept));
    if (!g_GameConstants.names || !g_GameConstants.values) {
        // The count is still 0, so this releases the arrays without walking through entries that
        // were never filled.
        Options_FreeConstants();
        return GameFile_Fail("out of memory reading the constants");
    }
    for (uint32_t i = 0; i < pairs; ++i) {
        const char *name, *value;
        pair(i, &name, &value);
        if (std::strcmp(name, "@@SleepMargin") == 0 || std::strcmp(name, "@@DrawColour") == 0)
            continue;
        // Must skip the same names as the counting loop, or n would run past the kept slots. The
        // count grows with the filled entries, which is what Options_FreeConstants walks.
        const int32_t n = g_GameConstants.count++;
        g_GameConstants.names[n] = DuplicateString(name);
        g_GameConstants.values[n] = DuplicateString(value);
        // The version constants are copied into the options but also remain in the list, unlike
        // the "@@" names.
        if (std::strcmp(name, "VersionMajor") == 0)
            g_GameOptions.versionMajor = int32_t(std::strtol(value, nullptr, 10));
        else if (std::strcmp(name, "VersionMinor") == 0)
            g_GameOptions.versionMinor = int32_t(std::strtol(value, nullptr, 10));
    }
    return true;
}

// Where each layout keeps its numbers, its text and its constants.
struct OptionWords {
    uint32_t number, colour, numbers, moreNumber0, moreNumber1, text, byteOption, constantCount;
};
constexpr OptionWords kNewWords = {4, 5, 6, 9, 10, 13, 14, kNewConstantCountWord};
constexpr OptionWords kOldWords = {5, 8, 10, 14, 21, 26, 28, kOldConstantCountWord};

bool ReadLayout(const GameChunk& c, const OptionWords& at, uint32_t switches)
{
    const char* text;
    // Checked before the first field is written, so a bad text offset leaves the options as they
    // were.
    if (!GameFile_Text(Word(c, at.text), &text))
        return GameFile_Fail("the options chunk's text lies outside the game file");
    // For old bytecode the chunk's bit 23 is ignored and the current one kept: with bytecode
    // version 4, a chunk that sets it and a default of 0, the result is 0.
    if (g_GameHeader.bytecodeVersion <= 4)
        switches = (switches & ~Switch23) | (g_GameOptions.switches & Switch23);
    g_GameOptions.switches = switches;
    g_GameOptions.number = int32_t(Word(c, at.number));
    g_GameOptions.windowColour = Word(c, at.colour);
    for (uint32_t i = 0; i < 3; ++i)
        g_GameOptions.numbers[i] = int32_t(Word(c, at.numbers + i));
    g_GameOptions.moreNumbers[0] = int32_t(Word(c, at.moreNumber0));
    g_GameOptions.moreNumbers[1] = int32_t(Word(c, at.moreNumber1));
    g_GameOptions.text = text;
    g_GameOptions.byteOption = Word(c, at.byteOption) != 0 ? 1 : 0;
    return ReadConstants(c, at.constantCount);
}

} // namespace

void Options_SetDefaults()
{
    // Saved because the reset below wipes the structure. It goes back in as the NewAudio switch,
    // from which ApplyFixedRules sets the flag again.
    const bool newAudio = g_GameOptions.newAudioEngine;
    Options_FreeConstants();
    g_GameOptions = {};
    g_GameOptions.switches = kDefaultSwitches | (newAudio ? NewAudio : 0);
    g_GameOptions.number = 100;
    g_GameOptions.windowColour = 0xFFFFFF;
    g_GameOptions.byteOption = 255;
    // "-noerrors" given for this run stays in force.
    g_GameOptions.errorDisplay = g_CommandLine.errorDisplay;
    g_GameOptions.sleepMargin = g_CommandLine.sleepMargin;
    ApplyFixedRules();
}

bool Options_Load(const GameChunk& c)
{
    // The length is tested before the first word is read. A chunk under 4 bytes falls to the older
    // layout and is refused by the length test below.
    const bool newLayout = c.length >= 4 && ReadS32(c.payload) < 0;
    const OptionWords& at = newLayout ? kNewWords : kOldWords;
    // The newer layout needs at least 16 words, or 64 bytes; the older needs 36 words, or 144
    // bytes.
    if (c.length < (at.constantCount + 1) * 4)
        return GameFile_Fail("the options chunk is %u bytes long, too short for its layout", c.length);
    uint32_t switches = 0;
    if (newLayout) {
        // Returns without giving a reason, so the loader marks its pass as failed but carries on
        // with the next chunk.
        if (Word(c, 1) != 2)
            return false;
        switches = Word(c, 2) & Read;
    } else {
        for (const OldSwitch& s : kOldSwitches)
            if (Word(c, s.word) != 0)
                switches |= 1u << s.bit;
    }
    if (!ReadLayout(c, at, switches))
        return false;
    // ReadLayout has replaced the whole switch word, which drops the forced bits, so the rules are
    // applied again.
    ApplyFixedRules();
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
    g_GameConstants = {};
}
