// The font table: the game file's fonts in the slots its FONT chunk gives them, then the fonts
// a game makes at run time (TrueType files and sprites), addressed by slot index everywhere.
// Slots are never reused: a deleted font leaves an empty slot.
#pragma once

#include <cstdint>

class CFontBW;
struct GameChunk;

// Empties the table (and starts FreeType once).
void Font_Init();
// Reads the FONT chunk; a record, name, glyph or sheet entry outside the file refuses it.
bool Font_Load(const GameChunk& chunk);
void Font_InitTextures();
void Font_Shutdown();

int Font_Number();
bool Font_Exists(int index);
// "<undefined>" when the slot holds no font; "" for a refilled slot that lost its name.
const char* Font_Name(int index);
int Font_Find(const char* name);
CFontBW* Font_Data(int index);

int Font_Add(const char* fileName, int size, bool bold, bool italic, int first, int last);
int Font_AddSprite(int sprite, int first, bool proportional, int separation);
int Font_AddSpriteExt(int sprite, const char* characters, bool proportional, int separation);
bool Font_Replace(int index, const char* fileName, int size, bool bold, bool italic, int first, int last);
bool Font_ReplaceSprite(int index, int sprite, int first, bool proportional, int separation);
bool Font_ReplaceSpriteExt(int index, int sprite, const char* characters, bool proportional, int separation);
bool Font_Delete(int index);

// The settings of fonts made at run time: smoothing (new TrueType fonts) and the largest
// glyph-cache page side.
void Font_SetSmoothNew(bool on);
bool Font_GetSmoothNew();
void Font_SetPageSize(int size);
int Font_GetPageSize();
