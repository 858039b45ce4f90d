// Walks a saved game's bytes as the readers would, with every count bounded by the bytes left,
// every text ending inside the data, value records (nested arrays included) complete, object
// indices existing, instance ids unique and the current room naming a saved slot.
#include "builtins/game/game_save_check.h"

#include <climits>
#include <cstring>
#include <unordered_set>

#include "core/containers/work_stack.h"
#include "core/memory/memory.h"
#include "data/buffer.h"
#include "platform/input/virtual_keys.h"
#include "render/cameras/camera.h"
#include "script/value.h"
#include "vm/values/value_save.h"
#include "world/gamefile/chunk_link.h"
#include "world/layers/layer.h"
#include "world/instances/object.h"

namespace {

constexpr int32_t kSaveVersion = 851;
constexpr int32_t kInstanceFields = 64;

class Cursor {
public:
    explicit Cursor(const IBuffer* b)
        : data(b->data), end(b->used > b->size ? b->size : b->used), pos(b->position), align(b->alignment)
    {
        if (align < 1) align = 1;
    }

    bool ok = true;

    int64_t Left() const { return ok && pos < end ? end - pos : 0; }

    // Skips n bytes of a typed item (aligned first).
    const uint8_t* Item(int64_t n)
    {
        if (!ok) return nullptr;
        pos = (pos + align - 1) / align * align;
        if (pos + n > end) return Fail();
        const uint8_t* p = data + pos;
        pos += n;
        return p;
    }
    int32_t S32()
    {
        const uint8_t* p = Item(4);
        int32_t v = 0;
        if (p) std::memcpy(&v, p, 4);
        return v;
    }
    void Skip4(int32_t count)
    {
        for (int32_t i = 0; i < count && ok; ++i) Item(4);
    }
    // A count whose items take at least minBytes each must fit in what is left (and stay
    // within limit).
    int32_t Count(int64_t minBytes, int32_t limit = INT32_MAX)
    {
        const int32_t n = S32();
        if (n < 0 || n > limit || (minBytes > 0 && int64_t(n) * minBytes > Left())) {
            Fail();
            return 0;
        }
        return n;
    }
    void Text()
    {
        if (!ok) return;
        pos = (pos + align - 1) / align * align;
        if (pos >= end || std::memchr(data + pos, 0, size_t(end - pos)) == nullptr) {
            Fail();
            return;
        }
        pos += int64_t(std::strlen(reinterpret_cast<const char*>(data + pos))) + 1;
    }
    // A value record, nested arrays walked with a stack of the rows and items each has left
    // (arrays nested past the writer's bound are refused).
    void Value()
    {
        struct Left {
            int32_t rows;
            int32_t items;
        };
        WorkStack<Left> open;
        for (;;) {
            const uint32_t word = uint32_t(S32());
            const uint32_t kind = word & VALUE_KIND_MASK;
            if (!ok) return;
            switch (kind) {
            case VALUE_REAL:
            case VALUE_BOOL: Item(8); break;
            case VALUE_STRING: Text(); break;
            case VALUE_ARRAY: {
                // The reader takes a count past the limit as 0: such an array is refused here. A
                // walk record refused ends the run, as the check's other blocks do: a sound save
                // is never called damaged for want of memory.
                const int32_t rows = Count(4, kSavedCountLimit);
                if (ok && open.Size() >= size_t(kSavedDepthLimit)) Fail();
                if (ok && !open.Push({rows, 0})) MemoryManager::OnRefused();
                break;
            }
            case VALUE_PTR:
            case VALUE_INT64: Item(8); break;
            case VALUE_INT32: Item(4); break;
            case VALUE_OBJECT:
                if (word & kSavedInstanceMark) Item(4);   // the instance's id
                break;
            default: break;
            }
            // The next value record, after the counts of the rows that end here.
            for (;;) {
                if (!ok || open.Empty()) return;
                Left& top = open.Top();
                if (top.items > 0) {
                    --top.items;
                    break;
                }
                if (top.rows > 0) {
                    --top.rows;
                    top.items = Count(4, kSavedCountLimit);
                    continue;
                }
                open.Pop();
            }
        }
    }

    const uint8_t* Fail()
    {
        ok = false;
        return nullptr;
    }

    const uint8_t* data;
    int64_t end;
    int64_t pos;
    int64_t align;
};

void CheckGlobals(Cursor& c)
{
    const int32_t saved = c.Count(4);
    for (int32_t i = 0; i < saved && c.ok; ++i) c.Value();
    const int32_t flags = c.Count(4);
    c.Skip4(flags);
}

// Ids seen so far in the whole save: the id map and a resumed room take one instance per id,
// and two under one id would leave the map holding a deleted one.
using IdSet = std::unordered_set<int32_t>;

void CheckInstance(Cursor& c, IdSet& ids)
{
    const int32_t id = c.S32();
    if (c.ok && !ids.insert(id).second) c.Fail();
    c.S32();   // deactivated
    const int32_t object = c.S32();
    if (c.ok && !Object_Exists(object)) c.Fail();
    c.Skip4(kInstanceFields - 3);
    if (InstanceVariableCount <= 0) return;
    const int32_t count = c.Count(4);
    for (int32_t i = 0; i < count && c.ok; ++i) c.Value();
}

void CheckLayer(Cursor& c)
{
    c.S32();
    c.Text();
    c.Skip4(10);
    const int32_t backgrounds = c.Count(13 * 4);
    c.Skip4(backgrounds * 13);
    const int32_t maps = c.Count(7 * 4);
    for (int32_t i = 0; i < maps && c.ok; ++i) {
        c.S32();
        c.Text();
        c.Skip4(2);
        const int32_t w = c.S32();
        const int32_t h = c.S32();
        c.S32();
        // Up to 2^62 cells: their words are compared by count, never multiplied out.
        const int64_t cells = Tilemap_CellCount(w, h);
        if (c.Left() < 4 || cells > (c.Left() - 4) / 4) {
            c.Fail();
            return;
        }
        if (c.align <= 4)
            c.pos += cells * 4;   // whole words stay aligned at alignment 4 or below
        else
            for (int64_t k = 0; k < cells && c.ok; ++k) c.Item(4);
        c.S32();   // mask
    }
    const int32_t sprites = c.Count(10 * 4);
    c.Skip4(sprites * 10);
    const int32_t tiles = c.Count(13 * 4);
    c.Skip4(tiles * 13);
}

void CheckRoom(Cursor& c, IdSet& ids)
{
    c.Text();
    c.Skip4(6);
    c.Text();
    c.Skip4(8 * 13 + 1 + 8 * 17);
    const int32_t tiles = c.Count(14 * 4);
    c.Skip4(tiles * 14);
    const int32_t layers = c.Count(4);
    for (int32_t i = 0; i < layers && c.ok; ++i) CheckLayer(c);
    for (int32_t list = 0; list < 2 && c.ok; ++list) {
        const int32_t count = c.Count(kInstanceFields * 4);
        for (int32_t i = 0; i < count && c.ok; ++i) CheckInstance(c, ids);
    }
}

}  // namespace

bool Game_CheckSave(const IBuffer* buffer)
{
    if (buffer == nullptr || buffer->data == nullptr) return false;
    Cursor c(buffer);
    if (c.S32() != kSaveVersion) return false;
    c.S32();                      // game id
    const int32_t room = c.S32();
    c.Skip4(5);
    c.Text();
    c.Skip4(2);
    c.Text();
    c.Item(8);
    c.S32();
    c.Text();
    c.Skip4(3);
    CheckGlobals(c);
    if (!c.ok) return false;

    // Cameras: checked through their own read-only reader over a view of the same bytes.
    IBuffer view(const_cast<uint8_t*>(c.data), int32_t(c.end), eBuffer_Fixed, int32_t(c.align), false);
    view.position = int32_t(c.pos);
    view.used = int32_t(c.end);
    if (!CCameraManager::CheckState(&view)) return false;
    c.pos = view.position;

    const int32_t slots = c.Count(4);
    c.S32();
    c.S32();
    bool currentSaved = false;
    IdSet ids;
    for (int32_t i = 0; i < slots && c.ok; ++i) {
        const int32_t present = c.S32();
        if (present != 0 && present != 1) c.Fail();
        if (present == 1) {
            currentSaved |= i == room;
            CheckRoom(c, ids);
        }
    }
    if (!c.ok || !currentSaved) return false;
    size_t consumed = 0;
    return IO_CheckState(c.data + c.pos, size_t(c.end - c.pos), &consumed);
}
