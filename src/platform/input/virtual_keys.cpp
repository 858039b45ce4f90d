// Virtual keys: the slot table, the options-file reader, the hit test, drawing and the saved
// input-state block.
#include "platform/input/virtual_keys.h"

#include "core/text/ini.h"
#include "platform/input/input_state.h"
#include "platform/window/x11_window.h"
#include "script/value.h"
#include "vm/calls/arg_getters.h"
#include "vm/values/constants.h"

#include <climits>
#include <cstdio>
#include <cstring>

// Turns touches into key and button flags by comparing which rectangles are hit now with those hit
// at the previous update. Touch points collect in s_touches, IO_UpdateVirtualKeys moves them into
// GUI coordinates, tests them against the slots and writes straight into g_InputFrame, so it has
// to run after the pending input was transferred. The same slot table feeds IO_DrawVirtualKeys and
// the saved block. A slot is free exactly when its flags are 0, and without a table the functions
// do nothing or report failure, except that saving writes empty slots and loading creates the
// table.
VirtualKeyRenderLink g_VirtualKeyRender = {};

namespace {

VirtualKey* s_table = nullptr;
VirtualTouch s_touches[kVirtualTouchPoints];
// Bit k tells whether slot k was hit at the last update.
uint32_t s_hitMask = 0;
bool s_buttonsQueued = false;

bool ValidSlot(int32_t slot) { return s_table != nullptr && slot >= 0 && slot < kVirtualKeySlots; }

// Edges are summed in 64 bits and limited here, so a rectangle near the end of the range cannot
// wrap to a negative edge: 2147483600 + 100 becomes 2147483647.
int32_t Clamped(int64_t v) { return int32_t(v < INT32_MIN ? INT32_MIN : v > INT32_MAX ? INT32_MAX : v); }

void Place(VirtualKey& k, int32_t x, int32_t y, int32_t width, int32_t height)
{
    k.left = x;
    k.top = y;
    k.width = width;
    k.height = height;
    k.right = Clamped(int64_t(x) + width);
    k.bottom = Clamped(int64_t(y) + height);
}

bool StartsWith(const char* text, const char* prefix) { return std::strncmp(text, prefix, std::strlen(prefix)) == 0; }

// An unknown name gives 0, which callers treat as no key or button. Only the low byte of a known
// constant is kept.
int32_t ConstantByte(const char* name)
{
    ScriptValue* value = Constant_Find(name);
    return value != nullptr ? TruncToInt32(GetValueReal(value)) & 0xFF : 0;
}

// Sets or ors the three flags of one key or button from the hit and its change.
void Apply(uint8_t& pressed, uint8_t& down, uint8_t& released, bool hit, bool changed)
{
    // A touch is pressed on its first update, down from the second on, and released on the first
    // update without it; down is not set together with pressed. Or-ing leaves flags set by the
    // real keyboard or mouse in place.
    pressed |= (hit && changed) ? 1 : 0;
    down |= (hit && !changed) ? 1 : 0;
    released |= (!hit && changed) ? 1 : 0;
}

void PutS16(std::vector<uint8_t>& out, uint16_t v)
{
    out.push_back(uint8_t(v));
    out.push_back(uint8_t(v >> 8));
}
void PutS32(std::vector<uint8_t>& out, int32_t v)
{
    // Lowest byte first: 851 (0x353) is written as 53 03 00 00 in hex. The cast to unsigned keeps
    // the shifts of negative values free of sign bits.
    for (int s = 0; s < 32; s += 8)
        out.push_back(uint8_t(uint32_t(v) >> s));
}
uint16_t GetU16(const uint8_t* p) { return uint16_t(p[0] | p[1] << 8); }
int32_t GetS32(const uint8_t* p)
{
    // Each byte is widened to unsigned before shifting, because a top byte of 0x80 or more shifted
    // by 24 would not fit a signed int.
    return int32_t(uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24);
}

}  // namespace

VirtualKey* VirtualKey_Table() { return s_table; }

void VirtualKey_CreateTable()
{
    // A second call keeps the existing slots, so IO_LoadState can call this whether or not IO_Init
    // ran before.
    if (s_table != nullptr)
        return;
    s_table = new VirtualKey[kVirtualKeySlots]();
    for (int32_t i = 0; i < kVirtualKeySlots; ++i)
        s_table[i].slot = uint16_t(i);
}

void VirtualKey_FreeTable()
{
    delete[] s_table;
    // The null pointer is what the other functions test, and it makes a repeated call harmless.
    s_table = nullptr;
}

int32_t VirtualKey_FindFree()
{
    if (s_table == nullptr)
        return -1;
    for (int32_t i = 0; i < kVirtualKeySlots; ++i)
        if (s_table[i].flags == 0)
            return i;
    return -1;
}

int32_t VirtualKey_Add(int32_t x, int32_t y, int32_t width, int32_t height, int32_t key)
{
    const int32_t slot = VirtualKey_FindFree();
    if (slot < 0)
        return -1;
    VirtualKey& k = s_table[slot];
    Place(k, x, y, width, height);
    k.key = key;
    k.u = k.v = k.button = 0;
    k.flags = kVirtualKeyInUse;
    // The result counts from 1, while VirtualKey_Delete and VirtualKey_SetVisible take the slot
    // counted from 0.
    return slot + 1;
}

void VirtualKey_Delete(int32_t slot)
{
    // Clearing the flags also drops visibility; the other fields stay until the slot is filled
    // again.
    if (ValidSlot(slot))
        s_table[slot].flags = 0;
}

void VirtualKey_SetVisible(int32_t slot, bool visible)
{
    if (!ValidSlot(slot))
        return;
    if (visible)
        s_table[slot].flags |= kVirtualKeyVisible;
    else
        s_table[slot].flags &= uint16_t(~kVirtualKeyVisible);
}

void VirtualKey_DeleteAll()
{
    if (s_table != nullptr)
        for (int32_t i = 0; i < kVirtualKeySlots; ++i)
            s_table[i].flags = 0;
}

void VirtualKey_ClearTouches() { std::memset(s_touches, 0, sizeof s_touches); }

void VirtualKey_AddTouch(int32_t x, int32_t y)
{
    // An entry is taken until IO_UpdateVirtualKeys has tested it. When all 128 are waiting, a
    // further touch is dropped.
    for (VirtualTouch& t : s_touches)
        if (t.state == 0) {
            t = VirtualTouch{-1, x, y, {0, 0}};
            return;
        }
}

VirtualTouch* VirtualKey_Touches() { return s_touches; }
uint32_t VirtualKey_HitMask() { return s_hitMask; }

// MB_ names give 0 because a key of 0 is what lets the button field count. VK_ names are looked up
// as constants, and other text stands for its first byte without case folding: "A" is 65, "a" is
// 97. Leading white space means no key.
int32_t IO_ParseKeyName(const char* text)
{
    if (text == nullptr || StartsWith(text, "MB_"))
        return 0;
    if (StartsWith(text, "VK_"))
        return ConstantByte(text);
    const auto c = static_cast<unsigned char>(text[0]);
    return (c == ' ' || (c >= '\t' && c <= '\r')) ? 0 : c;
}

int32_t IO_ParseButtonName(const char* text)
{
    return text != nullptr && StartsWith(text, "MB_") ? ConstantByte(text) : 0;
}

void IO_LoadVirtualButtons(const IniFile& options)
{
    const int n = options.ReadInt("IO_VIRTUAL_BUTTONS", "NUM_BUTTONS", 0);
    char section[32];
    // The count comes from the file, but the loop ends as soon as no slot is free, so at most the
    // table is filled.
    for (int i = 0; i < n; ++i) {
        const int32_t slot = VirtualKey_FindFree();
        if (slot < 0)
            return;
        std::snprintf(section, sizeof section, "IO_BUTTON_%d", i);
        VirtualKey& k = s_table[slot];
        Place(k, options.ReadInt(section, "X", 0), options.ReadInt(section, "Y", 0), options.ReadInt(section, "W", 0),
              options.ReadInt(section, "H", 0));
        k.u = options.ReadInt(section, "U", 0);
        k.v = options.ReadInt(section, "V", 0);
        const char* key = options.ReadString(section, "KEY", nullptr);
        k.key = key != nullptr ? IO_ParseKeyName(key) : 0;
        const char* button = options.ReadString(section, "BUTTON", nullptr);
        k.button = button != nullptr ? IO_ParseButtonName(button) : 0;
        // Set last, this makes the next VirtualKey_FindFree move on to another slot. Without the
        // visible bit the button works but is not drawn.
        k.flags = kVirtualKeyInUse;
    }
}

void IO_QueueVirtualButtons() { s_buttonsQueued = true; }

void IO_LoadQueuedVirtualButtons(const IniFile* options)
{
    if (!s_buttonsQueued)
        return;
    // The request is used up even when there are no options or no table, so the table has to be
    // created before this call.
    s_buttonsQueued = false;
    if (options != nullptr)
        IO_LoadVirtualButtons(*options);
}

void IO_UpdateVirtualKeys()
{
    if (s_table == nullptr)
        return;
    float m[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    if (g_VirtualKeyRender.guiTransform)
        g_VirtualKeyRender.guiTransform(m);
    uint32_t hit = 0;
    for (VirtualTouch& t : s_touches) {
        if (t.state >= 0)
            continue;
        const auto x = float(t.x), y = float(t.y);
        // The matrix is column-major with the translation in elements 12 and 13. With the
        // identity, GUI and window coordinates are equal.
        const int64_t gx = TruncToInt64(double(x * m[0] + y * m[4] + m[12]));
        const int64_t gy = TruncToInt64(double(x * m[1] + y * m[5] + m[13]));
        // The hit mask has 32 bits, so only slots 0 to 31 can react to touches. The right and
        // bottom edges are exclusive: left 10 with width 5 covers 10 to 14. Overlapping keys are
        // all hit by one touch.
        for (int32_t k = 0; k < 32; ++k) {
            const VirtualKey& key = s_table[k];
            if ((key.flags & kVirtualKeyInUse) && key.left <= gx && gx < key.right && key.top <= gy && gy < key.bottom)
                hit |= 1u << k;
        }
        // Frees the entry. A finger that stays down must be entered again before the next update,
        // or its key counts as released.
        t.state = 0;
    }
    // If slots 0 and 2 were hit before (binary 101) and 1 and 2 are now (110), the difference is
    // 011: slot 0 is released, slot 1 pressed and slot 2 held.
    const uint32_t changed = hit ^ s_hitMask;
    InputFrame& f = g_InputFrame;
    for (int32_t k = 0; k < 32; ++k) {
        const VirtualKey& key = s_table[k];
        if (!(key.flags & kVirtualKeyInUse))
            continue;
        const bool isHit = (hit >> k) & 1, isChanged = (changed >> k) & 1;
        // A key code from 1 to 255 takes precedence over the button. VirtualKey_Add sets button to
        // 0, so a key added there with code 0 sets no flag.
        if (key.key >= 1 && key.key <= 255)
            Apply(f.keyPressed[key.key], f.keyDown[key.key], f.keyReleased[key.key], isHit, isChanged);
        else if (key.key == 0 && key.button >= 1 && key.button <= kInputButtons)
            Apply(f.buttonPressed[0][key.button - 1], f.buttonDown[0][key.button - 1],
                  f.buttonReleased[0][key.button - 1], isHit, isChanged);
    }
    s_hitMask = hit;
}

void IO_DrawVirtualKeys()
{
    if (s_table == nullptr)
        return;
    int32_t visible = 0;
    // Counted first because the batch is requested in one piece; the drawing loop must use the
    // same test, or it would write past the vertices it got.
    for (int32_t k = 0; k < kVirtualKeySlots; ++k)
        visible += (s_table[k].flags & kVirtualKeyVisible) ? 1 : 0;
    const VirtualKeyRenderLink& r = g_VirtualKeyRender;
    if (visible == 0 || r.allocVerts == nullptr)
        return;
    int32_t guiW = -1, guiH = -1, ox = 0, oy = 0;
    if (r.guiSize)
        r.guiSize(&guiW, &guiH);
    if (guiW <= 0)
        guiW = g_WindowWidth;
    if (guiH <= 0)
        guiH = g_WindowHeight;
    if (r.appSurfaceOffset)
        r.appSurfaceOffset(&ox, &oy);
    // Scales GUI units to the window area left between equal margins. With a window 1920 wide, an
    // offset of 240 and a GUI width of 720 the scale is 2, so a left edge of 100 lands at 440.
    const float sx = guiW > 0 ? float(g_WindowWidth - 2 * ox) / float(guiW) : 0.0f;
    const float sy = guiH > 0 ? float(g_WindowHeight - 2 * oy) / float(guiH) : 0.0f;
    if (r.beginOverlay)
        r.beginOverlay();
    VirtualKeyVertex* v = r.allocVerts(visible * 6);
    // A null batch skips the vertices but still reaches endOverlay, which keeps it paired with
    // beginOverlay.
    for (int32_t k = 0; v != nullptr && k < kVirtualKeySlots; ++k) {
        const VirtualKey& key = s_table[k];
        if (!(key.flags & kVirtualKeyVisible))
            continue;
        const float l = float(key.left) * sx + float(ox), t = float(key.top) * sy + float(oy);
        const float rt = float(key.right) * sx + float(ox), b = float(key.bottom) * sy + float(oy);
        // Two triangles that share the diagonal from top left to bottom right.
        const float corners[6][2] = {{l, t}, {rt, t}, {rt, b}, {rt, b}, {l, b}, {l, t}};
        for (const auto& c : corners)
            *v++ = VirtualKeyVertex{0, 0, 0xFFFFFFFFu, c[0], c[1], 0.5f};
    }
    if (r.endOverlay)
        r.endOverlay();
}

void IO_SaveState(std::vector<uint8_t>& out)
{
    PutS32(out, kInputStateTag);
    PutS32(out, kVirtualKeySlots);
    for (int32_t i = 0; i < kVirtualKeySlots; ++i) {
        // Without a table, empty records with their own slot numbers are written, so the block
        // always has the same size.
        const VirtualKey k = s_table != nullptr ? s_table[i] : VirtualKey{0, uint16_t(i), 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
        PutS16(out, k.flags);
        PutS16(out, k.slot);
        // IO_LoadState reads the fields by position, so both lists must keep the same order.
        for (int32_t v : {k.left, k.top, k.right, k.bottom, k.width, k.height, k.u, k.v, k.key, k.button})
            PutS32(out, v);
    }
}

bool IO_CheckState(const uint8_t* data, size_t size, size_t* consumed)
{
    if (data == nullptr || size < 8 || GetS32(data) != kInputStateTag)
        return false;
    const int32_t count = GetS32(data + 4);
    // The subtraction cannot wrap, since sizes below 8 were refused above. Bytes after the last
    // record are allowed; consumed tells the caller where the block ends.
    if (count < 0 || count > kVirtualKeySlots || size - 8 < size_t(count) * kVirtualKeyRecordSize)
        return false;
    if (consumed)
        *consumed = 8 + size_t(count) * kVirtualKeyRecordSize;
    return true;
}

bool IO_LoadState(const uint8_t* data, size_t size, size_t* consumed)
{
    // Everything is checked before the first write, so a refused block changes nothing.
    if (!IO_CheckState(data, size, nullptr))
        return false;
    const int32_t count = GetS32(data + 4);
    VirtualKey_CreateTable();
    const uint8_t* p = data + 8;
    // Slots from count upward keep what they held: a block of 40 records leaves slots 40 to 127
    // alone.
    for (int32_t i = 0; i < count; ++i, p += kVirtualKeyRecordSize) {
        VirtualKey& k = s_table[i];
        k.flags = GetU16(p);
        k.slot = GetU16(p + 2);
        int32_t* fields[] = {&k.left, &k.top, &k.right, &k.bottom, &k.width, &k.height, &k.u, &k.v, &k.key, &k.button};
        for (size_t f = 0; f < 10; ++f)
            *fields[f] = GetS32(p + 4 + f * 4);
    }
    if (consumed)
        *consumed = 8 + size_t(count) * kVirtualKeyRecordSize;
    return true;
}
