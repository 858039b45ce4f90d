// Virtual keys: rectangles of the screen in GUI coordinates that act as a key or as a mouse
// button of device 0 while touched, and that can be drawn over the game as white rectangles.
// Defined in options.ini ("IO_VIRTUAL_BUTTONS") or by virtual_key_add; the table of 128 slots
// is also the input-state block of a saved game.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

class IniFile;

constexpr int32_t kVirtualKeySlots = 128;
constexpr int32_t kVirtualTouchPoints = 128;
constexpr uint16_t kVirtualKeyInUse = 1;
constexpr uint16_t kVirtualKeyVisible = 2;
constexpr int32_t kInputStateTag = 851;
// The saved block: tag, slot count, then per slot two s16 and ten s32.
constexpr size_t kVirtualKeyRecordSize = 2 * 2 + 10 * 4;
constexpr size_t kInputStateSize = 8 + kVirtualKeySlots * kVirtualKeyRecordSize;

struct VirtualKey {
    uint16_t flags;
    uint16_t slot;          // 0..127; scripts see slot + 1
    int32_t left, top, right, bottom, width, height;
    int32_t u, v;           // from the options file; kept and saved only
    int32_t key;            // 0: the rectangle is mouse button `button` of device 0
    int32_t button;
};

struct VirtualTouch {
    int32_t state;          // negative: began and not tested yet
    int32_t x, y;           // window pixels
    int32_t spare[2];
};

// One vertex of the drawn rectangles: triangle list, no texture.
struct VirtualKeyVertex {
    float u, v;
    uint32_t colour;
    float x, y, z;
};
static_assert(sizeof(VirtualKeyVertex) == 24);

// What drawing and the hit test need of rendering; rendering installs it. Null entries: the
// GUI transform is the identity, the application surface fills the window, the GUI size is
// the window's, and nothing is drawn without a vertex batch.
struct VirtualKeyRenderLink {
    void (*guiTransform)(float matrix[16]);
    void (*appSurfaceOffset)(int32_t* x, int32_t* y);
    void (*guiSize)(int32_t* width, int32_t* height);     // -1 for a dimension not set
    void (*beginOverlay)();
    void (*endOverlay)();
    VirtualKeyVertex* (*allocVerts)(int32_t count);
};
extern VirtualKeyRenderLink g_VirtualKeyRender;

// The table (null before VirtualKey_CreateTable and after VirtualKey_FreeTable).
VirtualKey* VirtualKey_Table();
void VirtualKey_CreateTable();   // 128 free slots, unless the table exists already
void VirtualKey_FreeTable();
// The first free slot, or -1.
int32_t VirtualKey_FindFree();
// virtual_key_add: the slot + 1, or -1 when none is free.
int32_t VirtualKey_Add(int32_t x, int32_t y, int32_t width, int32_t height, int32_t key);
void VirtualKey_Delete(int32_t slot);
void VirtualKey_SetVisible(int32_t slot, bool visible);
void VirtualKey_DeleteAll();

// Touch points: a back end that reports touches enters each new one here.
void VirtualKey_ClearTouches();
void VirtualKey_AddTouch(int32_t x, int32_t y);
VirtualTouch* VirtualKey_Touches();
uint32_t VirtualKey_HitMask();

// The options file's buttons into the free slots (stops when none is left).
void IO_LoadVirtualButtons(const IniFile& options);
int32_t IO_ParseKeyName(const char* text);
int32_t IO_ParseButtonName(const char* text);
// The loader's entry: the buttons are read once the input layer starts (IO_Init), when the
// built-in constants their names refer to exist; from the game's options file, when it has one.
void IO_QueueVirtualButtons();
void IO_LoadQueuedVirtualButtons(const IniFile* options);

// Turns new touches into pressed, down and released flags of the frame input.
void IO_UpdateVirtualKeys();
// Draws the visible keys through the vertex batch.
void IO_DrawVirtualKeys();

// The saved block (kInputStateSize bytes, little-endian) appended to out.
void IO_SaveState(std::vector<uint8_t>& out);
// False, with the table unchanged, for another tag, a slot count outside 0..128, or a block
// shorter than its records.
bool IO_LoadState(const uint8_t* data, size_t size, size_t* consumed = nullptr);
// IO_LoadState's checks without applying anything.
bool IO_CheckState(const uint8_t* data, size_t size, size_t* consumed);
