// Instance construction and destruction, binding to objects, copying, object change,
// deactivation, ids and the instance-id map.
#include "world/instances/instance.h"

#include "objects/js_runtime.h"
#include "world/collision/bbox.h"
#include "world/gamefile/chunk_link.h"
#include "world/gamefile/header.h"
#include "world/instances/instance_links.h"
#include "world/instances/instance_pending.h"
#include "world/instances/object.h"
#include "world/rooms/room.h"

int64_t EventPassCounter = 0;
uint64_t g_InstanceWalkStamp = 0;
Hash<CInstance, false>* g_InstanceIdMap = nullptr;

namespace {

constexpr int kInstanceIdBuckets = 512;

Hash<CInstance, false>& IdMap()
{
    if (g_InstanceIdMap == nullptr)
        g_InstanceIdMap = new Hash<CInstance, false>(kInstanceIdBuckets);
    return *g_InstanceIdMap;
}

// An instance left out of the map could not be found by its id: a refused node ends the run.
void MapId(int32_t id, CInstance* instance)
{
    if (!IdMap().Insert(id, instance))
        MemoryManager::OnRefused();
}

// Keeps the count of instances that point at an object while one pointer changes.
void Repoint(CObjectDef*& field, CObjectDef* object)
{
    if (field == object)
        return;
    if (field != nullptr)
        --field->instanceRefs;
    if (object != nullptr)
        ++object->instanceRefs;
    field = object;
}

} // namespace

CInstance::CInstance(float x, float y, int32_t id, int32_t objectIndex, bool addToObjectLists)
    : QNObjectBase(uint32_t(InstanceVariableCount > 0 ? InstanceVariableCount : 0), VALUE_UNSET)
{
    i_creationstamp = EventPassCounter;
    for (int32_t& timer : i_timer)
        timer = -1;
    SetObject(objectIndex, addToObjectLists);
    i_x = i_xstart = i_xprevious = x;
    i_y = i_ystart = i_yprevious = y;
    i_id = id;
    EnterObjectTable();
    if (g_GameHeader.objectGlobals) {
        DeferObjectAccessors();
        // Its variables and accessors are its own properties to the object runtime, as a
        // plain object's are: freeze, seal, a descriptor and a store through a key see them.
        getOwnProperty = JS_DefaultGetOwnProperty;
    }
    objectKind = OBJECT_INSTANCE;
}

CInstance::~CInstance()
{
    // A gone instance let go of all this when it was retired.
    const bool gone = IsGone();
    if (!gone)
        LeaveWorld();
    ObjectTable_Leave(this);
    if (!gone && g_InstanceWorld.removeFromCollision)
        g_InstanceWorld.removeFromCollision(this);
}

void CInstance::LeaveWorld()
{
    PendingLists_Remove(this);
    if (i_physicsobject != nullptr && g_InstanceWorld.deletePhysicsObject)
        g_InstanceWorld.deletePhysicsObject(i_physicsobject);
    i_physicsobject = nullptr;
    // An instance whose object change is still pending is listed under its old object.
    if (i_pendingobject != nullptr)
        i_pendingobject->RemoveInstance(this);
    UnbindObject();
    Repoint(i_pendingobject, nullptr);
    FreeSkeleton();
}

void CInstance::Retire()
{
    LeaveWorld();
    if (g_InstanceWorld.removeFromCollision)
        g_InstanceWorld.removeFromCollision(this);
    // Its variables go now (what they alone reached is collected); nothing can add new ones.
    FreeContents(this);
    std::vector<int32_t>().swap(i_deferredorder);
    flags = uint8_t((flags & ~OBJECT_FLAG_EXTENSIBLE) | OBJECT_FLAG_GONE);
    i_marked = true;
    InstanceWalks_Changed();
    i_next = i_prev = nullptr;
    i_roomlist = nullptr;
}

void Instance_Delete(CInstance* instance)
{
    if (instance == nullptr)
        return;
    // Only object-globals games hold instances as values; elsewhere an instance goes at once.
    if (!g_GameHeader.objectGlobals || instance->tableIndex < 0) {
        delete instance;
        return;
    }
    instance->Retire();
}

void CInstance::UnbindObject()
{
    if (i_object != nullptr)
        i_object->RemoveInstance(this);
    Repoint(i_object, nullptr);
}

void CInstance::BindObjectPointer(CObjectDef* object)
{
    Repoint(i_object, object);
}

void CInstance::MarkBoxDirty()
{
    i_bboxdirty = true;
    if (g_InstanceWorld.markDirty)
        g_InstanceWorld.markDirty(this);
}

void CInstance::Mark()
{
    InstanceWalks_Changed();
    i_marked = true;
    ++g_MarkedInstanceCount;
}

void CInstance::SetObject(int32_t n, bool addToObjectLists)
{
    InstanceWalks_Changed();
    i_objindex = n;
    UnbindObject();
    if (n == -1)
        i_objindex = 0;
    CObjectDef* object = Object_Data(n);
    if (object == nullptr)
        return;
    BindObjectPointer(object);
    if (addToObjectLists)
        object->AddInstance(this);
    i_maskindex = object->maskIndex;
    i_depth = float(object->depth);
    i_solid = (object->flags & kObjectSolid) != 0;
    i_visible = (object->flags & kObjectVisible) != 0;
    i_persistent = (object->flags & kObjectPersistent) != 0;
    SetSpriteIndex(object->spriteIndex);
    MarkBoxDirty();
}

void CInstance::CopyFrom(const CInstance* source, bool addToObjectLists)
{
    InstanceWalks_Changed();
    UnbindObject();
    i_carriedover = false;

    i_id = source->i_id;
    i_spriteindex = source->i_spriteindex;
    i_imageindex = source->i_imageindex;
    i_imagespeed = source->i_imagespeed;
    i_imagescalex = source->i_imagescalex;
    i_imagescaley = source->i_imagescaley;
    i_imageangle = source->i_imageangle;
    i_imagealpha = source->i_imagealpha;
    i_imageblend = source->i_imageblend;
    i_maskindex = source->i_maskindex;
    i_depth = source->i_depth;
    i_precise = source->i_precise;
    i_x = source->i_x;
    i_y = source->i_y;
    i_xstart = source->i_xstart;
    i_ystart = source->i_ystart;
    i_xprevious = source->i_xprevious;
    i_yprevious = source->i_yprevious;
    i_direction = source->i_direction;
    i_speed = source->i_speed;
    i_friction = source->i_friction;
    i_gravitydir = source->i_gravitydir;
    i_gravity = source->i_gravity;
    i_hspeed = source->i_hspeed;
    i_vspeed = source->i_vspeed;

    i_bboxdirty = source->i_bboxdirty;
    if (i_bboxdirty && g_InstanceWorld.markDirty)
        g_InstanceWorld.markDirty(this);
    i_bbox = source->i_bbox;
    i_visible = source->i_visible;
    i_solid = source->i_solid;
    i_persistent = source->i_persistent;
    i_objindex = source->i_objindex;
    BindObjectPointer(source->i_object);
    if (addToObjectLists && i_object != nullptr)
        i_object->AddInstance(this);

    for (int32_t a = 0; a < kInstanceAlarmCount; ++a)
        i_timer[a] = source->i_timer[a];
    // The copy holds the source's properties as they are, its built-in accessors included, and
    // is as extensible as the source: a frozen, sealed or non-extensible instance stays so whole.
    QNObjectBase::CopyProperties(this, source);
    // Unless it kept its own (a source whose accessors could not be made and that held nothing),
    // it no longer defers any.
    if (!HasDeferred())
        std::vector<int32_t>().swap(i_deferredorder);

    i_marked = false;
    if (source->i_marked)
        Mark();
    i_deactivated = source->i_deactivated;
    i_pathindex = source->i_pathindex;
    i_pathposition = source->i_pathposition;
    i_pathpositionprevious = source->i_pathpositionprevious;
    i_pathspeed = source->i_pathspeed;
    i_pathscale = source->i_pathscale;
    i_pathorientation = source->i_pathorientation;
    i_pathend = source->i_pathend;
    i_timelineindex = source->i_timelineindex;
    i_timelinepositionprevious = source->i_timelinepositionprevious;
    i_timelineposition = source->i_timelineposition;
    i_timelinespeed = source->i_timelinespeed;
    i_timelinerunning = source->i_timelinerunning;
    i_timelineloop = source->i_timelineloop;
    i_creationcode = source->i_creationcode;
    i_precreatecode = source->i_precreatecode;
    i_outsideroom = source->i_outsideroom;

    if (source->i_skeleton != nullptr && g_SpriteLink.copySkeleton) {
        // The copy's own state takes the source's pose.
        if (i_skeleton == nullptr)
            GetSkeletonInstance();
        if (i_skeleton != nullptr)
            g_SpriteLink.copySkeleton(i_skeleton, source->i_skeleton);
    }
    i_layerid = source->i_layerid;
}

void CInstance::ChangeObject(int32_t n)
{
    InstanceWalks_Changed();
    g_ObjectChanges.AddUnique(this);
    i_objindex = n;
    if (i_pendingobject == nullptr)
        Repoint(i_pendingobject, i_object);
    CObjectDef* object = Object_Data(n);
    BindObjectPointer(object);
    if (object == nullptr)
        return;
    const bool version2 = g_GameHeader.version2;
    i_maskindex = object->maskIndex;
    if (!version2)
        i_depth = float(object->depth);
    i_solid = (object->flags & kObjectSolid) != 0;
    i_visible = (object->flags & kObjectVisible) != 0;
    i_persistent = (object->flags & kObjectPersistent) != 0;
    SetSpriteIndex(object->spriteIndex);
    if (!version2)
        g_DepthChanges.AddUnique(this);
    CPhysicsWorld* world = g_InstanceWorld.physicsWorld ? g_InstanceWorld.physicsWorld() : nullptr;
    if (i_physicsobject != nullptr) {
        if (world != nullptr && g_InstanceWorld.destroyBody)
            g_InstanceWorld.destroyBody(world, i_physicsobject);
        i_physicsobject = nullptr;
    }
    if (object->usesPhysics)
        CreatePhysicsBody(world);
    MarkBoxDirty();
}

// The activation pass ran first and entered or took out the instance under its old object; a
// deactivated instance stays out of the new object's lists until it is activated.
void CInstance::ApplyObjectChange()
{
    if (i_pendingobject != nullptr) {
        i_pendingobject->RemoveInstance(this);
        Repoint(i_pendingobject, nullptr);
    }
    if (i_object != nullptr && !i_deactivated)
        i_object->AddInstance(this);
    if (!i_deactivated && g_InstanceWorld.replaceInActiveList)
        g_InstanceWorld.replaceInActiveList(this);
}

void CInstance::SetDeactivated(bool flag)
{
    if (!flag && i_deactivated && Collision_TreeMode() && g_InstanceWorld.markDirty)
        g_InstanceWorld.markDirty(this);
    InstanceWalks_Changed();
    i_deactivated = flag;
    if (g_GameHeader.version2 && g_InstanceWorld.activationChanged)
        g_InstanceWorld.activationChanged(this);
}

void CInstance::SetId(int32_t id, bool updateMap)
{
    InstanceWalks_Changed();
    if (updateMap) {
        Instance_RemoveFromIdMap(this);
        i_id = id;
        MapId(id, this);
        return;
    }
    i_id = id;
}

// ---- the instance-id map ----

CInstance* Instance_Find(int32_t id)
{
    return g_InstanceIdMap != nullptr ? g_InstanceIdMap->Find(id) : nullptr;
}

void Instance_AddToIdMap(CInstance* instance)
{
    MapId(instance->i_id, instance);
}

void Instance_RemoveFromIdMap(CInstance* instance)
{
    if (g_InstanceIdMap != nullptr)
        g_InstanceIdMap->Remove(instance->i_id, instance);
}

// A value may still name one of them (a game being loaded frees them mid-game): the collector
// frees those it retires.
void Instance_FreeAll()
{
    Hash<CInstance, false>* map = g_InstanceIdMap;
    if (map == nullptr)
        return;
    // The map goes first, so that nothing finds an instance while it is being deleted.
    g_InstanceIdMap = nullptr;
    const int32_t count = map->Count();
    auto** instances = static_cast<CInstance**>(MEMORY_ALLOC_OR_END(sizeof(CInstance*) * size_t(count > 0 ? count : 1)));
    int32_t n = 0;
    for (int b = 0; b < map->BucketCount(); ++b)
        for (auto* node = map->First(b); node != nullptr && instances != nullptr; node = node->next)
            instances[n++] = node->value;
    delete map;
    for (int32_t i = 0; i < n; ++i)
        Instance_Delete(instances[i]);
    MemoryManager::Free(instances);
}
