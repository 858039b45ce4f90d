/*
 * Keeps sprites in a growing array whose position is the sprite's index, with a hash map from name
 * back to index. Loading the game file fills both; at run time a slot is appended first, then
 * filled, and its name recorded or the slot taken back if that failed. Deleting empties a slot
 * without removing it, so other sprites keep their indices. The slot owns the sprite and the name
 * text, and the sprite only borrows the name, so the two must be released together.
 */
#include "assets/sprite_table.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <vector>

#include "assets/sprite.h"
#include "core/system/console.h"
#include "core/memory/memory.h"
#include "core/containers/open_hash_map.h"
#include "core/text/text.h"
#include "render/draw/texture_page_entry.h"
#include "assets/game_file.h"

namespace {

// A null sprite marks an empty slot, from offset 0 in the file or from a deletion.
struct Slot {
    CSprite* sprite;
    char* name;   // owned
};

// Growing moves the slots but not the sprites and names they point to, so a CSprite pointer
// survives an append and a Slot reference does not.
std::vector<Slot> s_slots;
OpenHashMap<const char*, int32_t> s_names(128);

// Null when memory is refused; release the copy with MEMORY_FREE.
char* CopyName(const char* text)
{
    const size_t n = std::strlen(text) + 1;
    auto* copy = static_cast<char*>(MEMORY_ALLOC(n));
    if (copy)
        std::memcpy(copy, text, n);
    return copy;
}

void FreeSlot(Slot& slot)
{
    // The map entry goes first, while the text it is looked up by still exists.
    if (slot.name)
        s_names.Remove(slot.name);
    delete slot.sprite;
    MEMORY_FREE(slot.name);
    slot = Slot{nullptr, nullptr};
}

}  // namespace

bool Sprite_Load(const GameChunk& c)
{
    uint32_t count;
    if (!GameChunk_CountedTable(c, 1, &count))
        return false;
    // Only after the table header proved readable, so a bad header leaves the current sprites in
    // place.
    Sprite_Free();
    s_slots.resize(count, Slot{nullptr, nullptr});
    for (uint32_t i = 0; i < count; ++i) {
        // The offsets follow a 4-byte count: sprite 2 is read at payload + 4 + 8.
        const uint32_t at = ReadU32(c.payload + 4 + 4 * i);
        if (at == 0)
            continue;
        auto* sprite = new CSprite();
        if (!sprite->LoadFromRecord(at)) {
            delete sprite;
            // Sprites read before the bad record stay in the table until the next Sprite_Free.
            return false;
        }
        const char* text = nullptr;
        // The record's first word locates the name.
        GameFile_Text(ReadU32(g_GameData.base + at), &text);
        char* name = CopyName(text ? text : "");
        s_slots[i] = Slot{sprite, name};
        if (name) {
            s_names.Insert(name, int32_t(i));
            sprite->name = name;
        }
    }
    return true;
}

void Sprite_Free()
{
    for (Slot& slot : s_slots) {
        delete slot.sprite;
        MEMORY_FREE(slot.name);
    }
    s_slots.clear();
    s_slots.shrink_to_fit();
    // The map is emptied as a whole, which saves removing each name in the loop above.
    s_names.Reset();
}

void Sprite_Shutdown()
{
    // Must come before Sprite_Free, which deletes the sprites that know their textures.
    for (Slot& slot : s_slots)
        if (slot.sprite)
            slot.sprite->FreeTextures();
    Sprite_Free();
}

void Sprite_InitTextures()
{
    for (Slot& slot : s_slots)
        if (slot.sprite) {
            slot.sprite->CreateTextures();
            slot.sprite->BuildFrameEntries();
        }
}

// Counts empty slots too, so an index below this need not have a sprite.
int32_t Sprite_Number() { return int32_t(s_slots.size()); }

bool Sprite_Exists(int32_t index) { return Sprite_Data(index) != nullptr; }

const char* Sprite_Name(int32_t index)
{
    // Also the answer when the name's copy was refused memory.
    return Sprite_Exists(index) && s_slots[size_t(index)].name ? s_slots[size_t(index)].name : "<undefined>";
}

CSprite* Sprite_Data(int32_t index)
{
    return index >= 0 && size_t(index) < s_slots.size() ? s_slots[size_t(index)].sprite : nullptr;
}

int32_t Sprite_Find(const char* name)
{
    if (name == nullptr)
        return -1;
    const int32_t* index = s_names.Find(name);
    return index ? *index : -1;
}

int32_t Sprite_AppendSlot()
{
    // Read before the append, so it is the new slot's position: with 12 slots the name is
    // "__newsprite12".
    const int32_t index = Sprite_Number();
    char text[256];
    std::snprintf(text, sizeof text, "__newsprite%d", index);
    s_slots.push_back(Slot{new CSprite(), CopyName(text)});
    return index;
}

void Sprite_TakeBackSlot(int32_t index)
{
    // Only the last slot can go without moving others to a new index. Anything else is ignored.
    if (index < 0 || index != Sprite_Number() - 1)
        return;
    FreeSlot(s_slots.back());
    s_slots.pop_back();
}

void Sprite_RecordName(int32_t index)
{
    if (index < 0 || size_t(index) >= s_slots.size())
        return;
    Slot& slot = s_slots[size_t(index)];
    if (slot.name)
        s_names.Insert(slot.name, index);
    // The sprite shares the slot's text. A slot refilled after a deletion has lost its name, so
    // its sprite gets null.
    if (slot.sprite)
        slot.sprite->name = slot.name;
}

int32_t Sprite_AddEmpty()
{
    const int32_t index = Sprite_AppendSlot();
    Sprite_RecordName(index);
    return index;
}

CSprite* Sprite_EnsureSlot(int32_t index)
{
    if (index < 0 || size_t(index) >= s_slots.size())
        return nullptr;
    Slot& slot = s_slots[size_t(index)];
    if (slot.sprite == nullptr)
        slot.sprite = new CSprite();
    return slot.sprite;
}

bool Sprite_Delete(int32_t index)
{
    if (!Sprite_Exists(index))
        return false;
    // The slot itself remains, so Sprite_Number does not change.
    FreeSlot(s_slots[size_t(index)]);
    return true;
}

bool Sprite_Assign(int32_t destination, int32_t source)
{
    if (destination < 0 || size_t(destination) >= s_slots.size() || !Sprite_Exists(source))
        return false;
    const bool copied = Sprite_EnsureSlot(destination)->CopyFrom(s_slots[size_t(source)].sprite);
    // Done even after a failed copy, so that the sprite carries its own slot's name whatever the
    // copy left there.
    Sprite_RecordName(destination);
    return copied;
}

int32_t Sprite_Duplicate(int32_t index)
{
    // Still valid after the append below, since only slots move and not sprites.
    const CSprite* source = Sprite_Data(index);
    if (source == nullptr)
        return -1;
    const int32_t copyIndex = Sprite_AppendSlot();
    CSprite* copy = Sprite_Data(copyIndex);
    // Cleared so that ENOMEM found at the end can only come from this copy.
    errno = 0;
    bool whole = copy->CopyFrom(source);
    if (whole && copy->bitmapCount == 0 && copy->EntriesFromFile() && copy->CreateBitmapsFromTextures()) {
        // The frames now come from the copy's own textures, drawn as large as the entries drew
        // them from pages kept at reduced size.
        std::vector<int32_t> ratios;
        // Read before ForgetEntries, while the entries from the file are still there to give their
        // ratios.
        for (int32_t f = 0; f < copy->bitmapCount; ++f)
            ratios.push_back(Sprite_PageRatio(copy->entries[f]));
        copy->ForgetEntries();
        whole = copy->RemakeFrames(false);
        for (int32_t f = 0; whole && f < copy->entryCount && f < int32_t(ratios.size()); ++f) {
            TexturePageEntry* e = copy->entries[f];
            if (e == nullptr)
                continue;
            // With a ratio of 2, a crop 32 wide becomes 64.
            for (TexturePageField field : {kTPE_CropWidth, kTPE_CropHeight, kTPE_FrameWidth, kTPE_FrameHeight})
                e->Set(field, e->Get(field) * ratios[size_t(f)]);
        }
    }
    // A copy that memory refused on the way (said) is no sprite of the game's.
    if (!whole || errno == ENOMEM) {
        // The copy is still the last slot, so it can be taken back; its name has not entered the
        // map yet.
        Sprite_TakeBackSlot(copyIndex);
        return -1;
    }
    Sprite_RecordName(copyIndex);
    return copyIndex;
}

void (*g_MarkSpriteInstances)(int32_t index) = nullptr;

void InvalidateSpriteInstances(int32_t index)
{
    if (g_MarkSpriteInstances)
        g_MarkSpriteInstances(index);
}
