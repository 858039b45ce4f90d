// The sprite table: every sprite by the index scripts use, the slots' names and the map from
// name to index; the SPRT reader that fills it from the game file, and the operations that
// add, delete and look up slots while the game runs.
#pragma once

#include <cstdint>

class CSprite;
struct GameChunk;

// The SPRT reader (second pass): one slot per record, empty slots for offset 0.
bool Sprite_Load(const GameChunk& chunk);
// Empties the table and the name map (before the second pass, and between fuzz inputs).
void Sprite_Free();
// Frees every texture and sprite at program end.
void Sprite_Shutdown();
// Makes the textures of run-time frames of every sprite (start-up, after graphics).
void Sprite_InitTextures();

int32_t Sprite_Number();
bool Sprite_Exists(int32_t index);
// The slot's name, "<undefined>" without a sprite.
const char* Sprite_Name(int32_t index);
CSprite* Sprite_Data(int32_t index);
// The index of the sprite with that name, or -1.
int32_t Sprite_Find(const char* name);

// Appends a slot holding an empty sprite named "__newsprite<index>", its name in the map.
int32_t Sprite_AddEmpty();
// Appends a slot with its name and an empty sprite but leaves the name out of the map (an
// add whose loading may still fail); Sprite_TakeBackSlot undoes it while it is the last slot.
int32_t Sprite_AppendSlot();
void Sprite_TakeBackSlot(int32_t index);
// Enters the slot's name into the map and lets its sprite record the name.
void Sprite_RecordName(int32_t index);
// Puts an empty sprite into an existing slot that has none; the slot's sprite, or null out of
// range.
CSprite* Sprite_EnsureSlot(int32_t index);
// Empties a slot: the sprite deleted, its name out of the map and freed. False without sprite.
bool Sprite_Delete(int32_t index);

// Appends a copy of the sprite (-1 when it does not exist, or when memory is refused for the
// copy: said, no slot kept). Game-file frames are read back into frames of the copy's own,
// drawn at their entries' full size.
int32_t Sprite_Duplicate(int32_t index);
// Makes the destination slot a copy of the source sprite (an empty destination slot gets a
// sprite first). False when either index is outside the table or the source slot is empty, and
// when memory is refused for the copy (said; the destination is then empty).
bool Sprite_Assign(int32_t destination, int32_t source);

// Marks every instance showing the sprite for a new bounding box, through the marker the game
// world installs at start-up (null: no instance to mark).
void InvalidateSpriteInstances(int32_t index);
extern void (*g_MarkSpriteInstances)(int32_t index);
