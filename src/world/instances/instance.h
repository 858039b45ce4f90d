// Instances: one live instance of an object with its position, image, motion, path,
// timeline, alarm and collision state, its links into the room's lists and the collision
// queues, its binding to its object, copying, object change and deactivation, and the
// global map from instance id to instance.
#pragma once

#include <cstdint>
#include <vector>

#include "core/containers/hash.h"
#include "script/object_base.h"
#include "world/collision/bbox_sprite.h"

class CCode;
class CObjectDef;
class CPhysicsObject;
class CPhysicsWorld;
class CSkeletonInstance;
class IValueBuffer;
struct tagIConsole;

// Membership of an intrusive queue: the queue that holds the instance, or null.
struct InstanceLink {
    CInstance* next;
    CInstance* prev;
    void* list;
};

constexpr int32_t kInstanceAlarmCount = 12;
// Ids the room hands out start here; smaller non-negative targets are object indices.
constexpr int32_t kFirstInstanceId = 100000;

class CInstance : public QNObjectBase {
public:
    // Makes the instance bound to its object (entered into the object's instance lists when
    // addToObjectLists is set) at (x, y), and takes a slot in the object table.
    CInstance(float x, float y, int32_t id, int32_t objectIndex, bool addToObjectLists);
    ~CInstance() override;

    // What the walks of a frame step read or write for each instance, ordered so that each
    // walk reads one short run:
    // - the step walk's test and event lookup: creation stamp to object (after the variable
    //   cells the step event reads, which end the base);
    // - the previous-state walk with the animation and the animation-end lookup: object index
    //   to the position, 61 bytes;
    // - the movement walk: path index to the skeleton state, 52 bytes.
    // Nothing may depend on the order: every reader and the save records go by name.
    int64_t i_creationstamp = 0;
    bool i_marked = false;
    bool i_deactivated = false;
    bool i_persistent = false;
    bool i_created = false;
    int32_t i_objindex = 0;
    CObjectDef* i_object = nullptr;
    int32_t i_spriteindex = -1;
    float i_imageindex = 0;
    float i_imagespeed = 1.0f;
    float i_xprevious = 0, i_yprevious = 0;
    float i_pathposition = 0, i_pathpositionprevious = 0;
    int32_t i_pathindex = -1;
    CInstance* i_next = nullptr;                 // the room's active or deactivated list
    float i_x = 0, i_y = 0;
    bool i_timelinerunning = false;
    bool i_bboxdirty = false;
    bool i_visible = false;
    bool i_solid = false;
    float i_hspeed = 0, i_vspeed = 0;
    float i_speed = 0;
    float i_friction = 0;
    float i_gravity = 0;
    CSkeletonInstance* i_skeleton = nullptr;     // owned
    float i_gravitydir = 270.0f;
    int32_t i_id = 0;

    CInstance* i_prev = nullptr;
    const void* i_roomlist = nullptr;            // the room list that links it (its head field), or null
    float i_direction = 0;
    bool i_destroying = false;
    bool i_carriedover = false;
    CPhysicsObject* i_physicsobject = nullptr;   // owned
    float i_imagescalex = 1.0f;
    float i_imagescaley = 1.0f;
    float i_imageangle = 0;
    float i_imagealpha = 1.0f;
    int32_t i_imageblend = 0xFFFFFF;
    int32_t i_maskindex = -1;
    bool i_precise = false;
    float i_xstart = 0, i_ystart = 0;
    BoundingBox i_bbox = {0, 0, 0, 0};
    int32_t i_timer[kInstanceAlarmCount];
    float i_pathspeed = 0;
    float i_pathscale = 1.0f;
    float i_pathorientation = 0;
    int32_t i_pathend = 0;
    float i_pathxstart = 0, i_pathystart = 0;
    int32_t i_timelineindex = -1;
    float i_timelinepositionprevious = 0;
    float i_timelineposition = 0;
    float i_timelinespeed = 1.0f;
    bool i_timelineloop = false;
    bool i_outsideroom = false;
    CCode* i_creationcode = nullptr;             // not owned
    CCode* i_precreatecode = nullptr;            // not owned
    CObjectDef* i_pendingobject = nullptr;       // object before a change not yet applied
    // Entries into an object's instance lists not yet matched by a removal from one: at 0 the
    // instance is in no object's lists, and taking it out of them searches nothing.
    int32_t i_listed = 0;
    int32_t i_mousestate = 2;
    int32_t i_layerid = -1;
    bool i_onlayer = false;
    float i_depth = 0;
    float i_listdepth = 0;
    int32_t i_collisionpass = -1;
    uint32_t i_treestamp = 0;                    // the collision tree holding its entry (0: none)
    // Where the instance stands in its lists, as keys that grow along each list: in its
    // object's instance lists (0: in none) and in the room's active list (when i_roomlist is it).
    uint64_t i_objectorder = 0;
    uint64_t i_activeorder = 0;
    int64_t i_walkvisit = 0;                     // the start stamp of the last walk that visited it once
    InstanceLink i_collisionlink = {};           // queue of instances to test this pass
    InstanceLink i_treelink = {};                // queue of instances to re-enter in the tree
    InstanceLink i_withlink = {};                // collection of a with-block, while it collects
    // While its built-in accessors are deferred: the slots of the properties it gained
    // meanwhile, in the order they came (instance_accessors.cpp).
    std::vector<int32_t> i_deferredorder;

    // ---- binding ----

    // Binds to object n (-1 is kept as 0 and binds to nothing); takes the object's mask,
    // depth, flags and sprite.
    void SetObject(int32_t n, bool addToObjectLists);
    // Makes this instance a copy of source (its id included; callers restore what they keep).
    void CopyFrom(const CInstance* source, bool addToObjectLists);
    // instance_change: rebinds at once; the object's instance lists follow when the pending
    // changes are applied (ApplyObjectChange).
    void ChangeObject(int32_t n);
    void ApplyObjectChange();
    void SetDeactivated(bool flag);
    // Marks the instance for removal at the next destroy pass and counts the mark in
    // g_MarkedInstanceCount. Every marking of a live instance goes through here; a loaded
    // record's mark is counted when the instance is linked into an active list.
    void Mark();
    // Sets the id; with updateMap the instance-id map follows.
    void SetId(int32_t id, bool updateMap);
    // Makes the instance gone: it leaves its object, pending lists, physics world, skeleton
    // state and collision structures, and its variables are released; it keeps its id and its
    // entry in the object table until the collector finds nothing reaching it. The caller has
    // taken it out of the room's lists, its layer and the instance-id map.
    void Retire();

    // ---- setters with side effects ----

    void SetPosition(float x, float y);
    void SetSpriteIndex(int32_t index);
    void SetMaskIndex(int32_t index);
    void SetImageScaleX(float value);
    void SetImageScaleY(float value);
    void SetImageAngle(float value);
    int32_t GetAlarm(int32_t index) const;
    void SetAlarm(int32_t index, int32_t value);
    void SetPathPosition(float value);
    void SetPathPositionPrevious(float value);
    void SetPathSpeed(float value) { i_pathspeed = value; }
    // Motion (instance_motion.cpp): a changed speed component gives the direction and speed;
    // a new direction (always) or a changed speed gives the components.
    void SetHSpeed(float value);
    void SetVSpeed(float value);
    void SetDirection(float degrees);
    void SetSpeed(float value);
    void UpdateSpeedFromHV();
    void UpdateHVFromSpeed();
    // motion_add: adds the vector of that direction (degrees) and length to the components.
    void AddMotion(float direction, float length);
    // Friction, then gravity; once per step.
    void ApplyFrictionGravity();
    // Starts the path (a negative index, a missing path or one of no length ends it).
    void StartPath(int32_t path, float speed, float scale, float orientation, bool relative, int32_t endAction);
    // One step along the path; true when an end was passed with a path speed that is not 0.
    bool AdvancePath();
    int32_t GetImageNumber();
    // The same for the record of the instance's sprite, already looked up.
    int32_t ImageNumberOf(const SpriteCollisionInfo& sprite);
    // The skeleton state of a skeleton sprite (made on first need); null for other sprites.
    CSkeletonInstance* GetSkeletonInstance();
    // The same for the record of the instance's sprite, already looked up.
    CSkeletonInstance* SkeletonOf(const SpriteCollisionInfo& sprite);
    // Marks the box dirty and queues the instance for the collision structures.
    void MarkBoxDirty();

    // ---- save record and dump (instance_save.cpp) ----

    // Writes the instance's save record (a dirty box is recomputed first).
    void Serialise(IValueBuffer* buffer);
    // Reads a save record into this instance: binds to the saved object (entered into its
    // lists when bindToObjectLists and the instance is not deactivated), then stores every
    // other field as saved.
    void Deserialise(IValueBuffer* buffer, bool bindToObjectLists);
    // Writes the fields and the set variables as text, one line each.
    void Dump(tagIConsole* console);

    // ---- built-in accessors of object-globals games (instance_accessors.cpp) ----

    // Gives the instance its accessor properties over the built-in instance variables, laid out
    // as if they had been made with it and after them what it gained since (nothing while it is
    // made). Every instance defers this until something could reach them. False when it had
    // none deferred or memory ran out (then it keeps its map and stays deferred).
    bool MakeObjectAccessors();
    // Whether the slot is one of the built-ins whose accessor the instance has not made: it holds
    // no cell of it, and a read, a write or a save reaches the variable without making one.
    bool DefersAccessorAt(int32_t slot) const;
    // Calls visit(slot, cell) for every property the instance has, in the order a walk over its
    // map meets them once its accessors are made, without making them: an accessor not made yet
    // comes with a null cell. A table the order cannot be had without ends the run.
    void VisitPropertiesAsMade(void (*visit)(void* context, int32_t slot, const ScriptValue* cell), void* context);

    // ---- physics ----

    // Gives the instance its body in the world (see instance_physics.cpp).
    void CreatePhysicsBody(CPhysicsWorld* world);
    void RecreatePhysicsBody(CPhysicsWorld* world);

    // ---- bounding box and collision tests (bbox.cpp, collision_test*.cpp) ----

    void Compute_BoundingBox(bool moveTreeEntry);
    bool Collision_Point(float x, float y, bool precise);
    bool Collision_Rectangle(float x1, float y1, float x2, float y2, bool precise);
    bool Collision_Ellipse(float x1, float y1, float x2, float y2, bool precise);
    bool Collision_Line(float x1, float y1, float x2, float y2, bool precise);
    bool Collision_Instance(CInstance* other, bool precise);
    // The four corners of the collision sprite's box placed on the instance, as doubles
    // (x0, y0, x1, y1, ...); false without a collision sprite.
    bool GetRotatedBox(double corners[8]);
    // The collision sprite: the mask when set, else the sprite; false when there is none.
    bool CollisionSprite(SpriteCollisionInfo* out) const;
    // Frees the skeleton state (parked instead while a pose runs on it).
    void FreeSkeleton();

private:
    // What the destructor and Retire both let go of, the collision structures aside.
    void LeaveWorld();
    void UnbindObject();
    void BindObjectPointer(CObjectDef* object);
    void DeferObjectAccessors();
    // Sets a field the box depends on; a change marks the box dirty and queues it.
    template <typename T>
    void SetShapeField(T* field, T value);
};

// The object whose instance lists hold the instance: the object before a pending change,
// else its object.
inline CObjectDef* Instance_ListHolder(const CInstance* instance)
{
    return instance->i_pendingobject != nullptr ? instance->i_pendingobject : instance->i_object;
}

// ---- the event-pass stamp ----

// Every pass that sends events takes the next value; an instance made after that does not
// get the pass's event. Instances copy its value when they are made.
extern int64_t EventPassCounter;

// ---- the walk stamp ----

// Moves on whenever what a walk over instances counts may have changed: an instance entering
// or leaving an object's lists, the room's lists or the pending change lists, marked,
// deactivated or activated, or bound to another object. A walk that resumes where an earlier
// one stopped (instance_find's next index) does so only while the stamp is the one it saw.
extern uint64_t g_InstanceWalkStamp;
inline void InstanceWalks_Changed() { ++g_InstanceWalkStamp; }

// ---- the instance-id map ----

extern Hash<CInstance, false>* g_InstanceIdMap;

// The map holds the instances of the running room, active and deactivated, and nothing else:
// a parked persistent room's instances leave it while the room waits, so that an id names at
// most one instance the map can reach.

// The instance with that id, or null.
CInstance* Instance_Find(int32_t id);
// Enters the instance under its id (at the tail of its bucket); the room does this for
// every instance it makes.
void Instance_AddToIdMap(CInstance* instance);
// Takes this instance's entry out of the map (another instance entered under the same id
// stays); nothing when the map does not hold it.
void Instance_RemoveFromIdMap(CInstance* instance);
// At shut-down: deletes every instance left in the map and empties it.
void Instance_FreeAll();
// Deletes an instance its room lets go of (destroyed, or left behind by a room change). In an
// object-globals game a value may still name it, so it is retired instead (CInstance::Retire)
// and the collector deletes it once nothing reaches it.
void Instance_Delete(CInstance* instance);

// Object-globals games: the slot of the field an object that is no instance (a struct, a
// constructor's new object, a with-block's struct) holds for a built-in instance variable,
// which is the slot an instance's accessor of that name takes; -1 for a built-in that reads no
// instance (Variable_BuiltInReadsInstance: a global one, or one whose value is the game's), or an
// index past the registry.
int32_t Instance_BuiltinFieldSlot(QNObjectBase* object, int32_t builtinIndex);
