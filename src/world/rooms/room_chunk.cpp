// The ROOM chunk: a count and one record offset per room index. Every record is checked before
// any room is built, since the file is untrusted: its texts, its four lists (at most eight
// backgrounds and eight views), every entry inside the file, instance and tile entries (used
// in place) aligned, code entries that exist, and the head of the layer block. A stored room
// then uses the file in place: its instance and tile definitions point into it, and the
// instance definitions' code fields are rewritten once into code-table indices.
#include <cmath>
#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <unordered_set>

#include "core/memory/memory.h"
#include "core/system/timing.h"
#include "script/value.h"
#include "vm/code/code.h"
#include "assets/game_file.h"
#include "world/gamefile/header.h"
#include "world/layers/layer_block.h"
#include "world/rooms/room.h"
#include "world/rooms/room_links.h"
#include "world/rooms/room_table.h"

namespace {

// Record fields (byte offsets).
constexpr uint32_t kName = 0, kCaption = 4, kWidth = 8, kHeight = 12, kSpeed = 16, kPersistent = 20,
                   kColour = 24, kShowColour = 28, kCreationCode = 32, kFlags = 36, kBackgrounds = 40,
                   kViews = 44, kInstances = 48, kTiles = 52, kPhysics = 56, kGravityX = 76, kGravityY = 80,
                   kPixelsToMetres = 84, kLayers = 88;
// Enough of the record to read its flags at byte 36, which decide how much more of it must be
// inside the file. The tile list field at 52 is the last of these, so 52 + 4 = 56.
constexpr uint32_t kBaseRecordSize = 56;      // through the tile list
constexpr uint32_t kPhysicsRecordSize = 88;   // bytecode version 6 and above
constexpr uint32_t kPhysicsVersion = 6;
// Compared with the whole flags word as a signed number, not masked as a single bit: 0x20003 has a
// layer block and the two low flags as well.
constexpr int32_t kLayerBlockFlags = 0x20000; // record format 2 and above
// Each size is the last field read by LoadFromChunk plus its four bytes: 36 + 4 for a background,
// 52 + 4 for a view. Reading a further field there means raising the size here.
constexpr uint32_t kBackgroundEntrySize = 40, kViewEntrySize = 56;

struct ListShape {
    uint32_t field;
    const char* what;
    uint32_t entrySize;
    uint32_t maxCount;        // 0: any
    bool usedInPlace;         // read through a record pointer: must be aligned
};
// Drives CheckList, one row per list. The limit of kRoomSlots is what keeps the loops of
// LoadFromChunk inside the fixed backgrounds and views arrays, as they run to the file's own
// count.
const ListShape kLists[] = {
    {kBackgrounds, "background", kBackgroundEntrySize, kRoomSlots, false},
    {kViews, "view", kViewEntrySize, kRoomSlots, false},
    {kInstances, "instance", sizeof(CRoomInstanceDef), 0, true},
    {kTiles, "tile", sizeof(CRoomTileDef), 0, true},
};

uint32_t Word(const uint8_t* p, uint32_t at) { return ReadU32(p + at); }
int32_t Int(const uint8_t* p, uint32_t at) { return ReadS32(p + at); }
// The bits are copied rather than read through a float pointer, which would break the aliasing
// rules.
float Float(const uint8_t* p, uint32_t at)
{
    const uint32_t bits = ReadU32(p + at);
    float f;
    std::memcpy(&f, &bits, 4);
    return f;
}

// Refuses the file with the room's index (and name, once known) in front of the reason.
bool Refuse(int32_t index, const char* name, const char* format, ...) __attribute__((format(printf, 3, 4)));
// Hands back the answer of GameFile_Fail, so a check can end with return Refuse(...). A reason
// longer than the buffer is cut short, not refused.
bool Refuse(int32_t index, const char* name, const char* format, ...)
{
    char reason[512];
    va_list args;
    va_start(args, format);
    std::vsnprintf(reason, sizeof reason, format, args);
    va_end(args);
    if (name != nullptr)
        return GameFile_Fail("room %d (%s): %s", index, name, reason);
    return GameFile_Fail("room %d: %s", index, reason);
}

// With 10 code entries, -1 and 0 to 9 pass, while 10 and -2 do not. A game without code accepts
// any number, since there is no table to compare it with.
bool CodeEntryExists(int32_t entry)
{
    return entry == -1 || !g_GameData.hasCode || (entry >= 0 && entry < g_GameData.codeCount);
}

// Works from the outside in: the count word, then the table of offsets, then each entry. Each step
// reads only what the step before has shown to be inside the file, so the order matters. Offsets
// count from the start of the file, not from the record.
bool CheckList(int32_t index, const char* name, const uint8_t* record, const ListShape& list)
{
    const uint32_t at = Word(record, list.field);
    // Zero is refused even for a list without entries: an empty list still needs a count word of
    // its own.
    if (at == 0 || !GameFile_Has(at, 4))
        return Refuse(index, name, "its %s list at offset %u is not inside the game file", list.what, at);
    const uint32_t count = Word(g_GameData.base, at);
    if (list.maxCount != 0 && count > list.maxCount)
        return Refuse(index, name, "it has %u %ss; a room has at most %u", count, list.what, list.maxCount);
    // The sizes are widened to 64 bits first. In 32 bits a count of 0x40000000 times 4 would wrap
    // to 0 and pass.
    if (!GameFile_Has(uint64_t(at) + 4, uint64_t(count) * 4))
        return Refuse(index, name, "its %s list counts %u entries, more than the game file holds", list.what, count);
    for (uint32_t i = 0; i < count; ++i) {
        const uint32_t entry = Word(g_GameData.base, at + 4 + 4 * i);
        if (entry == 0 || !GameFile_Has(entry, list.entrySize))
            return Refuse(index, name, "its %s %u at offset %u is not inside the game file", list.what, i, entry);
        // The address is tested, not the offset, because InPlaceList turns this very address into
        // a struct pointer.
        if (list.usedInPlace && (reinterpret_cast<uintptr_t>(g_GameData.base + entry) & 3) != 0)
            return Refuse(index, name, "its %s %u at offset %u is not aligned to 4 bytes", list.what, i, entry);
        // Once rewritten, the two fields hold code-table indices, which cannot be measured against
        // the file's code count, so a later load of the same data leaves this check out.
        if (list.field == kInstances && !g_GameData.roomCodesRewritten) {
            const uint8_t* def = g_GameData.base + entry;
            // Byte offsets of creationCode and preCreateCode within CRoomInstanceDef; they must
            // move with that struct.
            const uint32_t codeFields[] = {16, 36};   // creation and pre-create code
            for (uint32_t field : codeFields)
                if (!CodeEntryExists(Int(def, field)))
                    return Refuse(index, name, "its instance %u names code entry %d, which does not exist", i,
                                  Int(def, field));
        }
    }
    return true;
}

// Only reads, and leaves the room table alone. LoadFromChunk repeats none of these tests, so each
// field it starts to use needs its check here.
bool CheckRecord(int32_t index, uint32_t offset)
{
    if (!GameFile_Has(offset, kBaseRecordSize))
        return Refuse(index, nullptr, "its record at offset %u runs past the end of the game file", offset);
    const uint8_t* record = g_GameData.base + offset;
    // The record has three possible lengths: 56 bytes, 88 with the physics fields, and 92 once
    // there is a layer block, whatever the bytecode version.
    uint32_t size = g_GameHeader.bytecodeVersion >= kPhysicsVersion ? kPhysicsRecordSize : kBaseRecordSize;
    const bool layers = Int(record, kFlags) >= kLayerBlockFlags;
    if (layers)
        size = kLayers + 4;
    if (!GameFile_Has(offset, size))
        return Refuse(index, nullptr, "its record at offset %u runs past the end of the game file", offset);
    // Both pointers only receive the results of the text checks. The name is then used in the
    // later messages, while the caption is looked up again on loading.
    const char* name;
    const char* caption;
    if (Word(record, kName) == 0 || !GameFile_Text(Word(record, kName), &name))
        return Refuse(index, nullptr, "its name at offset %u is not a text inside the game file",
                      Word(record, kName));
    if (!GameFile_Text(Word(record, kCaption), &caption))
        return Refuse(index, name, "its caption at offset %u is not a text inside the game file",
                      Word(record, kCaption));
    if (!CodeEntryExists(Int(record, kCreationCode)))
        return Refuse(index, name, "its creation code is entry %d, which does not exist", Int(record, kCreationCode));
    for (const ListShape& list : kLists)
        if (!CheckList(index, name, record, list))
            return false;
    // A physics room's scale must be a positive number: the world divides by it.
    if (g_GameHeader.bytecodeVersion >= kPhysicsVersion && Word(record, kPhysics) != 0) {
        // The comparison alone would let infinity through, hence isfinite. A room with physics off
        // is not checked, and its scale may be anything.
        const float scale = Float(record, kPixelsToMetres);
        if (!(std::isfinite(scale) && scale > 0))
            return Refuse(index, name, "its physics scale %g is not a positive number", double(scale));
    }
    if (layers) {
        // Offset zero means no layer block and is accepted; LoadFromChunk makes the same test
        // before building layers.
        const uint32_t at = Word(record, kLayers);
        char reason[384];
        if (at != 0 && !LayerBlock_Check(at, reason, sizeof reason))
            return Refuse(index, name, "%s", reason);
    }
    return true;
}

// Allocates only the header and the pointers; the definitions stay in the file and must outlive
// the list. With the list at 1000 and a count of 2, the entry offsets are read at 1004 and 1008.
// CheckList must have passed the list beforehand.
template <typename T>
RoomDefList<T>* InPlaceList(uint8_t* base, uint32_t at)
{
    const int32_t count = int32_t(ReadU32(base + at));
    RoomDefList<T>* list = RoomDefList_New<T>(count, false);
    for (int32_t i = 0; i < count; ++i)
        list->entries[i] = reinterpret_cast<T*>(base + ReadU32(base + at + 4 + 4 * uint32_t(i)));
    return list;
}

} // namespace

// Runs in three passes: check every record, build every room, rewrite the code fields. As the
// table is resized only after the first pass, a refused file leaves the existing rooms as they
// were.
bool Room_Load(const GameChunk& chunk)
{
    uint32_t count;
    if (!GameChunk_CountedTable(chunk, 1, &count))
        return false;
    for (uint32_t i = 0; i < count; ++i) {
        // The payload starts with the count, so the offset of room 3 is at byte 16. A zero offset
        // is a room index without a room: it is neither checked nor built, but still takes its
        // place in the table.
        const uint32_t offset = ReadU32(chunk.payload + 4 + 4 * i);
        if (offset != 0 && !CheckRecord(int32_t(i), offset))
            return false;
    }
    Room_ResizeTable(int32_t(count));
    for (uint32_t i = 0; i < count; ++i) {
        const uint32_t offset = ReadU32(chunk.payload + 4 + 4 * i);
        if (offset == 0)
            continue;
        auto* room = new CRoom();
        room->LoadFromChunk(g_GameData.base + offset, g_GameData.base);
        g_RoomTable.rooms[i] = room;
        // The table gets its own copy, separate from the string the room holds.
        g_RoomTable.names[i] = DuplicateString(room->name);
    }
    // The instances' code entries become code-table indices in place, once, and only after
    // every room has read its lists: a rewritten word must never be read as an offset.
    if (!g_GameData.roomCodesRewritten) {
        // Two list entries may point at the same definition. Without the set the second visit
        // would take the new table index for a file entry number and convert it again.
        std::unordered_set<const CRoomInstanceDef*> rewritten;
        for (uint32_t i = 0; i < count; ++i) {
            const CRoom* room = g_RoomTable.rooms[i];
            // Both null tests are needed: an index may have no room, and a room without instances
            // has no definition list.
            for (int32_t k = 0; room && room->instanceDefs && k < room->instanceDefs->count; ++k) {
                CRoomInstanceDef* def = room->instanceDefs->entries[k];
                if (!rewritten.insert(def).second)
                    continue;
                def->creationCode = Code_AddEntry(def->creationCode);
                def->preCreateCode = Code_AddEntry(def->preCreateCode);
            }
        }
    }
    // Set even if there was nothing to rewrite. It belongs to the loaded file data, so it also
    // governs the check in CheckList on the next load.
    g_GameData.roomCodesRewritten = true;
    return true;
}

// Expects a record that CheckRecord has passed and answers true in every case. The order of the
// steps counts: the size and speed are read first because the physics world and the background
// stretching use them.
bool CRoom::LoadFromChunk(uint8_t* roomRecord, uint8_t* base)
{
    // The lists below fill only as many slots as the file has; with three backgrounds, slots 3 to
    // 7 keep what is set here.
    Clear();
    // The record lies inside the game file, so the room must not release it.
    ownsRecord = false;
    record = roomRecord;
    recordBase = base;
    const char* text;
    GameFile_Text(Word(roomRecord, kName), &text);
    name = DuplicateString(text);
    GameFile_Text(Word(roomRecord, kCaption), &text);
    caption = DuplicateString(text ? text : "");
    width = Int(roomRecord, kWidth);
    height = Int(roomRecord, kHeight);
    speed = Int(roomRecord, kSpeed);
    persistent = Word(roomRecord, kPersistent) != 0;
    showColour = Word(roomRecord, kShowColour) != 0;
    colour = Int(roomRecord, kColour);
    if (g_GameData.hasCode) {
        creationCodeText = DuplicateString("");
        const int32_t entry = Int(roomRecord, kCreationCode);
        // The file's entry number is first turned into a table index, then into the code itself.
        // The table holds the code, so the room only borrows the pointer.
        creationCode = entry == -1 ? nullptr : Code_GetEntry(Code_AddEntry(entry));
    }
    const uint32_t flags = Word(roomRecord, kFlags);
    viewsEnabled = (flags & 1) != 0;
    clearWindow = (flags & 2) != 0;
    // This bit works the other way round from its neighbours: flags of 3 leave clearDisplay on,
    // flags of 7 turn it off.
    clearDisplay = (flags & 4) == 0;

    physicsEnabled = false;
    // Older records may end at byte 56, so the physics fields must not be touched for them.
    if (g_GameHeader.bytecodeVersion >= kPhysicsVersion) {
        physicsEnabled = Word(roomRecord, kPhysics) != 0;
        // The file holds a float but the room keeps whole numbers: 9.8 becomes 9, and 9 is also
        // what the physics world receives.
        gravityX = Room_Truncate(Float(roomRecord, kGravityX));
        gravityY = Room_Truncate(Float(roomRecord, kGravityY));
        pixelsToMetres = Float(roomRecord, kPixelsToMetres);
        if (physicsEnabled && g_RoomWorld.createPhysicsWorld) {
            // Version-2 games run at one rate for the whole game, taken from the timer; in others
            // each room has its own speed.
            const int32_t rate = g_GameHeader.version2 ? Room_Truncate(float(g_GameTimer.GetFPS())) : speed;
            physicsWorld = g_RoomWorld.createPhysicsWorld(pixelsToMetres, rate);
            if (physicsWorld != nullptr && g_RoomWorld.setPhysicsGravity)
                g_RoomWorld.setPhysicsGravity(physicsWorld, float(gravityX), float(gravityY));
        }
    }

    const uint8_t* list = base + Word(roomRecord, kBackgrounds);
    for (uint32_t i = 0; i < Word(list, 0); ++i) {
        const uint8_t* e = base + Word(list, 4 + 4 * i);
        CRoomBackground& b = backgrounds[i];
        b.visible = Word(e, 0) != 0;
        b.foreground = Word(e, 4) != 0;
        b.index = Int(e, 8);
        b.x = float(Int(e, 12));
        b.y = float(Int(e, 16));
        b.tileH = Word(e, 20) != 0;
        b.tileV = Word(e, 24) != 0;
        b.hspeed = float(Int(e, 28));
        b.vspeed = float(Int(e, 32));
        // The file entry has no fields for these two, so each listed background starts white and
        // opaque.
        b.blend = 0xFFFFFF;
        b.alpha = 1.0f;
        int32_t w, h;
        // Stretches the background over the room: one 320 wide in a room 640 wide gets an xscale
        // of 2. If the size is unknown, or not above zero, the scale stays as Clear left it.
        if (Word(e, 36) != 0 && g_RoomWorld.backgroundSize && g_RoomWorld.backgroundSize(b.index, &w, &h)) {
            if (w > 0)
                b.xscale = float(width) / float(w);
            if (h > 0)
                b.yscale = float(height) / float(h);
        }
    }

    list = base + Word(roomRecord, kViews);
    for (uint32_t i = 0; i < Word(list, 0); ++i) {
        const uint8_t* e = base + Word(list, 4 + 4 * i);
        CRoomView& v = views[i];
        v.visible = Word(e, 0) != 0;
        v.viewX = float(Int(e, 4));
        v.viewY = float(Int(e, 8));
        v.viewW = float(Int(e, 12));
        v.viewH = float(Int(e, 16));
        v.portX = Int(e, 20);
        v.portY = Int(e, 24);
        v.portW = Int(e, 28);
        v.portH = Int(e, 32);
        v.hborder = Int(e, 36);
        v.vborder = Int(e, 40);
        v.hspeed = Int(e, 44);
        v.vspeed = Int(e, 48);
        v.follow = Int(e, 52);
        v.angle = 0;
        // Comes last in the loop because the camera is made from the view, whose fields must all
        // be filled by then.
        if (g_GameHeader.version2 && g_RoomWorld.createCameraFromView)
            v.cameraId = g_RoomWorld.createCameraFromView(v);
    }

    const uint32_t instancesAt = Word(roomRecord, kInstances);
    // An empty instance list leaves instanceDefs null, whereas tileDefs gets a list even with no
    // entries. Code that walks the instances has to test for null.
    if (Word(base, instancesAt) != 0)
        instanceDefs = InPlaceList<CRoomInstanceDef>(base, instancesAt);
    tileDefs = InPlaceList<CRoomTileDef>(base, Word(roomRecord, kTiles));

    // The flags are tested first because a record without a layer block may end before the kLayers
    // field. The layers are built last, when the room's other settings are in place.
    if (int32_t(flags) >= kLayerBlockFlags && Word(roomRecord, kLayers) != 0 && g_RoomWorld.buildRoomLayers)
        g_RoomWorld.buildRoomLayers(this, base + Word(roomRecord, kLayers));
    return true;
}
