// The game's table of the ten best scores with a name each, kept in "hiscore.dat" of the save
// area: defaults at start-up, loaded while the built-ins are registered, written back at
// shut-down when an entry was added. Also the display settings the built-ins keep, which this
// platform never shows.
#pragma once

#include <cstdint>
#include <string>

struct RefCountedString;

constexpr int32_t kHighScoreRows = 10;

struct HighScoreEntry {
    bool hasName;        // false: an entry without a name (written with length 0)
    std::string name;
    int32_t score;
};

// The table's display texts and settings: only the empty-row name is used here.
struct HighScoreDisplay {
    RefCountedString* caption;       // "Top Ten Players"
    RefCountedString* emptyName;     // "<nobody>"
    RefCountedString* closingHint;   // "press <Escape> to close"
    std::string fontName;            // "Times New Roman"
    int32_t fontSize;
    int32_t background;
    bool border;
    int32_t backColour, newColour, otherColour;
};

extern HighScoreDisplay g_HighScoreDisplay;

// Display defaults, then every row gets the empty-row name and 0; the changed flag is clear.
void HighScore_Init();
// Reads "hiscore.dat" when it exists, starts with "HISC" and is as long as it says; a record
// with a name longer than 256 bytes or running past the end stops the reading, and it and the
// rows after it keep what they held. The changed flag is cleared either way.
void HighScore_Load();
// Writes the table to "hiscore.dat" when it changed (the old file is replaced only by a
// complete new one); clears the changed flag.
void HighScore_Save();
// Frees the display texts (end of the process).
void HighScore_Shutdown();

// Every row gets a copy of the empty-row name (an empty text when there is none) and score 0;
// the changed flag is left as it is, so a clear alone is never written.
void HighScore_Clear();
// Inserts before the first row whose score is strictly lower (equal scores stay above the
// new one); row 10 drops out. Nothing changes when no row is lower. A null name makes an
// entry without a name.
void HighScore_Add(const char* name, int32_t score);
// Row 1..10; any other row answers 0 and an empty text.
int32_t HighScore_Value(int32_t row);
const char* HighScore_Name(int32_t row);
bool HighScore_Changed();
// The table display: nothing on this platform.
void HighScore_Show();

// The file image of the table, and its reader (both serve the save and the load above).
std::string HighScore_Encode();
void HighScore_Decode(const uint8_t* data, size_t size);
