// The high-score table and its file.
#include "world/run/high_scores.h"

#include "platform/files/save_area.h"
#include "assets/game_file.h"
#include "script/value.h"
#include "core/memory/memory.h"

#include <cerrno>
#include <cstring>

// Keeps ten rows in one static array and turns them into a byte image and back. HighScore_Add
// shifts rows and raises the changed flag, which HighScore_Save needs before it writes anything.
// HighScore_Init has to run before HighScore_Load, since the decoder leaves rows it cannot read as
// they were. The decoder does not sort, so the row order after a load is that of the file.
HighScoreDisplay g_HighScoreDisplay;

namespace {

const char kFileName[] = "hiscore.dat";
constexpr uint32_t kMaxNameLength = 256;

HighScoreEntry s_rows[kHighScoreRows];
bool s_changed = false;

// The slot must be null or own a reference: the old string is released first, so a second
// HighScore_Init replaces the texts.
void SetText(RefCountedString*& slot, const char* text)
{
    if (slot) ReleaseString(slot);
    slot = NewRefCountedString(text);
}

void PutU32(std::string& out, uint32_t v)
{
    // Low byte first on any machine: 0x0102 becomes 02 01 00 00.
    for (int i = 0; i < 4; ++i) out.push_back(char((v >> (8 * i)) & 0xFF));
}

}  // namespace

void HighScore_Init()
{
    HighScoreDisplay& d = g_HighScoreDisplay;
    SetText(d.caption, "Top Ten Players");
    SetText(d.emptyName, "<nobody>");
    SetText(d.closingHint, "press <Escape> to close");
    d.fontName = "Times New Roman";
    d.fontSize = 0;
    d.background = -1;
    d.border = true;
    d.backColour = 0;
    d.newColour = 0;
    d.otherColour = 0;
    // Must follow the texts above, because the clear copies emptyName into the rows.
    HighScore_Clear();
    s_changed = false;
}

void HighScore_Shutdown()
{
    HighScoreDisplay& d = g_HighScoreDisplay;
    for (RefCountedString** text : {&d.caption, &d.emptyName, &d.closingHint}) {
        // Nulling the slot lets a second shutdown skip it, and a later clear falls back to the
        // empty text.
        if (*text) ReleaseString(*text);
        *text = nullptr;
    }
}

void HighScore_Clear()
{
    const RefCountedString* empty = g_HighScoreDisplay.emptyName;
    for (HighScoreEntry& row : s_rows) {
        row.hasName = true;
        row.name = (empty && empty->text) ? empty->text : "";
        row.score = 0;
    }
}

void HighScore_Add(const char* name, int32_t score)
{
    // Relies on rows sorted from high to low. With 50, 30, 30, 0, a new 30 stops at index 3, below
    // its equals.
    int32_t at = 0;
    while (at < kHighScoreRows && s_rows[at].score >= score) ++at;
    // On a freshly cleared table a score of 0 or less ends here.
    if (at == kHighScoreRows) return;
    // Runs from the bottom up so that each row is copied before it is overwritten.
    for (int32_t i = kHighScoreRows - 1; i > at; --i) s_rows[i] = s_rows[i - 1];
    s_rows[at].hasName = name != nullptr;
    s_rows[at].name = name ? name : "";
    s_rows[at].score = score;
    s_changed = true;
}

int32_t HighScore_Value(int32_t row)
{
    return (row >= 1 && row <= kHighScoreRows) ? s_rows[row - 1].score : 0;
}

const char* HighScore_Name(int32_t row)
{
    // The pointer is into the row's own string, so it holds only until that row is next changed.
    return (row >= 1 && row <= kHighScoreRows) ? s_rows[row - 1].name.c_str() : "";
}

bool HighScore_Changed() { return s_changed; }

void HighScore_Show() {}

std::string HighScore_Encode()
{
    std::string out("HISC");
    PutU32(out, 0);   // the total length, filled in below
    for (const HighScoreEntry& row : s_rows) {
        const uint32_t length = row.hasName ? uint32_t(row.name.size()) : 0;
        PutU32(out, length);
        out.append(row.name.data(), length);
        // Pads the name to a multiple of four: length 5 adds 3 bytes, length 8 adds none thanks to
        // the outer remainder.
        out.append((4 - length % 4) % 4, char(0xF0));
        PutU32(out, uint32_t(row.score));
    }
    WriteU32(reinterpret_cast<uint8_t*>(out.data()) + 4, uint32_t(out.size()));
    return out;
}

void HighScore_Decode(const uint8_t* data, size_t size)
{
    if (!data || size < 8 || std::memcmp(data, "HISC", 4) != 0 || ReadU32(data + 4) > size) return;
    size_t at = 8;
    for (HighScoreEntry& row : s_rows) {
        if (size - at < 4) return;
        const uint32_t length = ReadU32(data + at);
        const size_t padded = length + (4 - length % 4) % 4;
        // Both tests come before the row is touched. The length limit goes first because the
        // padded sum is made in 32 bits and could wrap for a huge length.
        if (length > kMaxNameLength || size - at - 4 < padded + 4) return;
        row.hasName = length != 0;
        row.name.assign(reinterpret_cast<const char*>(data + at + 4), length);
        // With a 5-byte name the padded size is 8, so the score lies 12 bytes into the record.
        row.score = int32_t(ReadU32(data + at + 4 + padded));
        at += 4 + padded + 4;
    }
}

void HighScore_Load()
{
    size_t size = 0;
    uint8_t* data = LoadSave_ReadSaveFile(kFileName, &size);
    // A table that is there but could not be held is no empty table: the next score would be
    // saved over the player's. The run ends with the report.
    if (data == nullptr && errno == ENOMEM)
        MemoryManager::OnRefused();
    HighScore_Decode(data, size);
    if (data) MEMORY_FREE(data);
    s_changed = false;
}

void HighScore_Save()
{
    if (!s_changed) return;
    const std::string image = HighScore_Encode();
    LoadSave_WriteFile(kFileName, image.data(), image.size());
    s_changed = false;
}
