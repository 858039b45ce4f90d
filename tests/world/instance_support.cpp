/*
 * Builds the small world the tests run in and takes it down again. SetUp points the engine's link
 * tables at the doubles here, so sprite lookups read s_sprites, mask tests record their arguments
 * in g_MaskCalls, and room queries walk two doubly linked lists. Instances are threaded onto those
 * lists through their own i_next and i_prev, while instances_ remembers each one made so that
 * TearDown can delete what a test left. A test therefore creates sprites and objects first, then
 * instances that refer to them by index.
 */
#include "world/instance_support.h"

#include <algorithm>

#include "vm/debug/error_report.h"
#include "world/instances/instance.h"
#include "world/instances/instance_links.h"
#include "world/instances/instance_pending.h"
#include "world/events/event_list.h"
#include "world/gamefile/header.h"
#include "world/instances/object.h"
#include "world/gamefile/options.h"

MaskCalls g_MaskCalls;
int WorldTest::markDirtyCalls = 0;

namespace {

std::vector<SpriteCollisionInfo> s_sprites;
CInstance* s_activeHead = nullptr;
CInstance* s_deactivatedHead = nullptr;
bool (*s_dialogsOn)() = nullptr;

bool SpriteInfo(int32_t index, SpriteCollisionInfo* out)
{
    // The sign is tested before the cast, since -1 as size_t would become a huge number; with two
    // sprites, only 0 and 1 succeed and *out is otherwise left untouched.
    if (index < 0 || size_t(index) >= s_sprites.size())
        return false;
    *out = s_sprites[size_t(index)];
    return true;
}

bool MaskOverlap(const SpriteCollisionInfo&, const MaskPlacement& a, const SpriteCollisionInfo&, const MaskPlacement& b)
{
    ++g_MaskCalls.count;
    g_MaskCalls.placement = a;
    g_MaskCalls.otherPlacement = b;
    return g_MaskCalls.answer;
}

bool MaskPoint(const SpriteCollisionInfo&, const MaskPlacement& p, int32_t x, int32_t y)
{
    ++g_MaskCalls.count;
    g_MaskCalls.placement = p;
    // A point is kept as a box of no extent: (3, 4) becomes {3, 4, 3, 4}.
    g_MaskCalls.shape = {x, y, x, y};
    return g_MaskCalls.answer;
}

bool MaskShape(const SpriteCollisionInfo&, const MaskPlacement& p, const BoundingBox& r)
{
    ++g_MaskCalls.count;
    g_MaskCalls.placement = p;
    g_MaskCalls.shape = r;
    return g_MaskCalls.answer;
}

bool MaskLine(const SpriteCollisionInfo&, const MaskPlacement& p, int32_t x1, int32_t y1, int32_t x2, int32_t y2)
{
    ++g_MaskCalls.count;
    g_MaskCalls.placement = p;
    g_MaskCalls.shape = {x1, y1, x2, y2};
    return g_MaskCalls.answer;
}

void MarkDirty(CInstance*) { ++WorldTest::markDirtyCalls; }

CInstance* ActiveHead() { return s_activeHead; }
CInstance* DeactivatedHead() { return s_deactivatedHead; }

// The instance must be on the list whose head is passed: one without a predecessor makes its
// successor the new head. From A, B, C, removing B joins A to C, and removing A leaves head at B.
void Unlink(CInstance*& head, CInstance* instance)
{
    (instance->i_prev ? instance->i_prev->i_next : head) = instance->i_next;
    if (instance->i_next)
        instance->i_next->i_prev = instance->i_prev;
    instance->i_next = instance->i_prev = nullptr;
}

// Adds at the tail, so a walk from the head meets instances in the order they were added. The old
// links are overwritten, so the instance must already be off any other list.
void Append(CInstance*& head, CInstance* instance)
{
    CInstance* tail = head;
    while (tail && tail->i_next)
        tail = tail->i_next;
    instance->i_prev = tail;
    instance->i_next = nullptr;
    (tail ? tail->i_next : head) = instance;
}

bool OnList(CInstance* head, const CInstance* instance)
{
    for (; head; head = head->i_next)
        if (head == instance)
            return true;
    return false;
}

// Searches for the owning list first because Unlink needs the right head; an instance on neither
// list is left alone.
void UnlinkFromRoom(CInstance* instance)
{
    if (OnList(s_activeHead, instance))
        Unlink(s_activeHead, instance);
    else if (OnList(s_deactivatedHead, instance))
        Unlink(s_deactivatedHead, instance);
}

} // namespace

void WorldTest::SetUp()
{
    LoaderTest::SetUp();
    s_sprites.clear();
    s_activeHead = s_deactivatedHead = nullptr;
    markDirtyCalls = 0;
    g_MaskCalls = {};
    // Set after the reset above, which cleared it: mask tests report a hit unless a test changes
    // the answer.
    g_MaskCalls.answer = true;
    g_SpriteLink = {};
    g_SpriteLink.info = SpriteInfo;
    g_SpriteLink.maskOverlap = MaskOverlap;
    g_SpriteLink.maskPoint = MaskPoint;
    // Rectangle and ellipse share one double, so the record doesn't tell which of the two was
    // asked for.
    g_SpriteLink.maskRectangle = MaskShape;
    g_SpriteLink.maskEllipse = MaskShape;
    g_SpriteLink.maskLine = MaskLine;
    g_InstanceWorld = {};
    g_InstanceWorld.markDirty = MarkDirty;
    g_InstanceWorld.activeHead = ActiveHead;
    g_InstanceWorld.deactivatedHead = DeactivatedHead;
    g_InstanceWorld.unlinkFromRoom = UnlinkFromRoom;
    g_GameOptions.switches = 0;
    g_GameHeader.version2 = false;
    // Errors are printed and kept, never shown in a window.
    s_dialogsOn = g_ScriptErrorLink.dialogsOn;
    g_ScriptErrorLink.dialogsOn = nullptr;
    Object_Init();
}

void WorldTest::TearDown()
{
    // Instances go first, while the objects and link tables are still in place. Slots emptied by
    // an earlier Delete hold null, which Delete ignores.
    for (CInstance* instance : instances_)
        Delete(instance);
    instances_.clear();
    Instance_FreeAll();
    g_ObjectChanges.Free();
    g_DepthChanges.Free();
    g_ActivationChanges.Free();
    Object_FreeEventLists();
    Object_Free();
    g_SpriteLink = {};
    g_InstanceWorld = {};
    g_GameOptions.switches = 0;
    g_ScriptErrorLink.dialogsOn = s_dialogsOn;
    g_ErrorsSuppressed = false;
    LoaderTest::TearDown();
}

int32_t WorldTest::NewObject(int32_t parent, int32_t sprite)
{
    const int32_t index = Object_Add();
    CObjectDef* object = Object_Data(index);
    object->spriteIndex = sprite;
    // Index 0 is a valid parent; a negative one means none.
    if (parent >= 0) {
        EXPECT_TRUE(object->SetParent(parent));
    }
    return index;
}

int32_t WorldTest::NewSprite(BoundingBox box, int32_t originX, int32_t originY, int32_t frames, bool precise,
                             bool rotated, int32_t kind)
{
    SpriteCollisionInfo s = {};
    s.box = box;
    s.originX = originX;
    s.originY = originY;
    s.frameCount = frames;
    s.precise = precise;
    s.rotated = rotated;
    s.kind = kind;
    s_sprites.push_back(s);
    return int32_t(s_sprites.size()) - 1;
}

CInstance* WorldTest::NewInstance(int32_t object, float x, float y)
{
    auto* instance = new CInstance(x, y, nextId_++, object, true);
    Instance_AddToIdMap(instance);
    Append(s_activeHead, instance);
    instances_.push_back(instance);
    return instance;
}

// The instance must be on the active list. It stays in instances_ and the id map, so TearDown
// still deletes it.
void WorldTest::Deactivate(CInstance* instance)
{
    instance->SetDeactivated(true);
    Unlink(s_activeHead, instance);
    Append(s_deactivatedHead, instance);
    if (instance->i_object)
        instance->i_object->RemoveInstance(instance);
}

void WorldTest::Delete(CInstance* instance)
{
    auto at = std::find(instances_.begin(), instances_.end(), instance);
    // The null test is needed even after the search, as find can match a slot already emptied. An
    // instance not made by NewInstance, or already deleted, is ignored.
    if (instance == nullptr || at == instances_.end())
        return;
    *at = nullptr;
    UnlinkFromRoom(instance);
    Instance_RemoveFromIdMap(instance);
    delete instance;
}
