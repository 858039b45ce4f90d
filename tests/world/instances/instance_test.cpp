// Instances: defaults, setters and their collision-queue side effects, binding, object
// change, copies, ids, destruction while a change is pending, and physics bodies.
#include <gtest/gtest.h>

#include <vector>

#include "script/value.h"
#include "world/instances/instance.h"
#include "world/instances/instance_links.h"
#include "world/instances/instance_pending.h"
#include "world/instance_support.h"
#include "world/instances/object.h"

using InstanceTest = WorldTest;

// The object's depth, mask and flags are set before the instance is made, because creation is when
// they are taken over. Visible is left out of the flags on purpose of the check: solid and
// persistent must come out true and visible false, so each flag has to be read on its own.
TEST_F(InstanceTest, ANewInstanceHasTheDefaultsAndItsObjectsSettings)
{
    const int32_t sprite = NewSprite({0, 0, 7, 7}, 0, 0);
    const int32_t o = NewObject(-1, sprite);
    CObjectDef* object = Object_Data(o);
    object->depth = 12;
    object->maskIndex = 4;
    object->flags = kObjectSolid | kObjectPersistent;
    // A value unlike the usual 0, to show that the creation stamp is taken from this global
    // counter. It is put back to 0 below, as it outlives the test.
    EventPassCounter = 41;
    CInstance* i = NewInstance(o, 10.5f, 20);

    EXPECT_EQ(i->i_objindex, o);
    EXPECT_EQ(i->i_object, object);
    EXPECT_EQ(i->objectKind, OBJECT_INSTANCE);
    EXPECT_GE(i->tableIndex, 0);
    EXPECT_EQ(i->i_creationstamp, 41);
    EXPECT_EQ(i->i_spriteindex, sprite);
    EXPECT_EQ(i->i_maskindex, 4);
    EXPECT_FLOAT_EQ(i->i_depth, 12);
    EXPECT_TRUE(i->i_solid);
    EXPECT_FALSE(i->i_visible);
    EXPECT_TRUE(i->i_persistent);
    EXPECT_TRUE(i->i_bboxdirty);
    EXPECT_FLOAT_EQ(i->i_xstart, 10.5f);
    EXPECT_FLOAT_EQ(i->i_yprevious, 20);
    EXPECT_FLOAT_EQ(i->i_direction, 0);
    // Directions are in degrees with 90 pointing up the screen, so 270 pulls downwards.
    EXPECT_FLOAT_EQ(i->i_gravitydir, 270);
    EXPECT_FLOAT_EQ(i->i_imagescalex, 1);
    EXPECT_FLOAT_EQ(i->i_imagescaley, 1);
    EXPECT_FLOAT_EQ(i->i_imagealpha, 1);
    EXPECT_EQ(i->i_imageblend, 0xFFFFFF);
    for (int a = 0; a < kInstanceAlarmCount; ++a)
        EXPECT_EQ(i->GetAlarm(a), -1);
    EXPECT_EQ(i->i_pathindex, -1);
    EXPECT_EQ(i->i_timelineindex, -1);
    EXPECT_EQ(i->i_layerid, -1);
    EXPECT_EQ(i->i_mousestate, 2);
    EXPECT_EQ(i->i_collisionpass, -1);
    EXPECT_EQ(object->directInstances.Count(), 1);
    EventPassCounter = 0;

    CInstance* none = NewInstance(-1);
    EXPECT_EQ(none->i_objindex, 0) << "-1 is kept as 0";
    EXPECT_EQ(none->i_object, nullptr);
}

TEST_F(InstanceTest, SettersQueueTheBoxOnlyWhenSomethingChanged)
{
    CInstance* i = NewInstance(NewObject(), 5, 5);
    // Cleared after creation, so that only calls made by the setters below are counted.
    markDirtyCalls = 0;
    // These four calls repeat the values the instance already has: its position, scale 1, angle 0
    // and mask -1. None may queue it.
    i->SetPosition(5, 5);
    i->SetImageScaleX(1);
    i->SetImageAngle(0);
    i->SetMaskIndex(-1);
    EXPECT_EQ(markDirtyCalls, 0);
    // Cleared by hand, since a new instance starts dirty and the check below would otherwise prove
    // nothing.
    i->i_bboxdirty = false;
    i->SetPosition(6, 5);
    i->SetImageScaleY(2);
    i->SetMaskIndex(3);
    // One call for each of the three setters that changed a value.
    EXPECT_EQ(markDirtyCalls, 3);
    EXPECT_TRUE(i->i_bboxdirty);

    // Alarms run from 0 to 11. Setting 12 or -1 is ignored, and reading either gives -1, the same
    // as an alarm that is not set.
    i->SetAlarm(12, 5);
    i->SetAlarm(-1, 5);
    i->SetAlarm(11, 5);
    EXPECT_EQ(i->GetAlarm(-1), -1);
    EXPECT_EQ(i->GetAlarm(12), -1);
    EXPECT_EQ(i->GetAlarm(11), 5);
    // Path positions are held within 0 to 1, so 1.5 becomes 1 and -0.5 becomes 0.
    i->SetPathPosition(1.5f);
    i->SetPathPositionPrevious(-0.5f);
    EXPECT_FLOAT_EQ(i->i_pathposition, 1);
    EXPECT_FLOAT_EQ(i->i_pathpositionprevious, 0);
}

TEST_F(InstanceTest, ASpriteWithFewerFramesResetsTheImageIndex)
{
    const int32_t five = NewSprite({0, 0, 3, 3}, 0, 0, 5), six = NewSprite({0, 0, 3, 3}, 0, 0, 6);
    CInstance* i = NewInstance(NewObject());
    // Index 5.7 lies within six frames, as it is below 6, but past the end of five, so only the
    // second sprite change sends it back to 0.
    i->i_imageindex = 5.7f;
    i->SetSpriteIndex(six);
    EXPECT_FLOAT_EQ(i->i_imageindex, 5.7f);
    EXPECT_EQ(i->GetImageNumber(), 6);
    i->SetSpriteIndex(five);
    EXPECT_FLOAT_EQ(i->i_imageindex, 0);
    i->SetSpriteIndex(99);
    EXPECT_EQ(i->GetImageNumber(), 0) << "no such sprite";
}

// A skeleton sprite's state is made on first need, by a move as well, and an instance with one
// is moved at every position set, its box following the pose; without the means to make a
// state there is none and an unchanged position stays a no-op.
TEST_F(InstanceTest, ASkeletonStateIsMadeOnFirstNeedAndAlwaysMoves)
{
    static char state;
    static int made;
    // A static keeps its value if the test runs again in the same process, so the count starts
    // over here.
    made = 0;
    g_SpriteLink.newSkeleton = [](const SpriteCollisionInfo&) {
        ++made;
        return reinterpret_cast<CSkeletonInstance*>(&state);
    };
    // The sprite itself has one frame, so an image number of 4 can only come from the skeleton.
    g_SpriteLink.skeletonFrames = [](CSkeletonInstance*, int32_t) { return 4; };
    const int32_t skeleton = NewSprite({0, 0, 3, 3}, 0, 0, 1, false, false, kSpriteSkeleton);
    CInstance* i = NewInstance(NewObject(), 5, 5);
    i->i_spriteindex = skeleton;   // set without the setter: no state yet
    markDirtyCalls = 0;
    // The position is unchanged, yet this call makes the state and counts as a move.
    i->SetPosition(5, 5);
    EXPECT_EQ(i->i_skeleton, reinterpret_cast<CSkeletonInstance*>(&state));
    EXPECT_EQ(markDirtyCalls, 1);
    i->SetPosition(5, 5);
    // Still 1: the second move uses the state the first one made.
    EXPECT_EQ(made, 1);
    EXPECT_EQ(markDirtyCalls, 2);
    EXPECT_EQ(i->GetImageNumber(), 4);

    g_SpriteLink.newSkeleton = nullptr;
    CInstance* j = NewInstance(NewObject(), 5, 5);
    j->i_spriteindex = skeleton;
    markDirtyCalls = 0;
    j->SetPosition(5, 5);
    EXPECT_EQ(j->i_skeleton, nullptr);
    EXPECT_EQ(j->GetSkeletonInstance(), nullptr);
    EXPECT_EQ(markDirtyCalls, 0);
    EXPECT_EQ(i->GetSkeletonInstance(), reinterpret_cast<CSkeletonInstance*>(&state)) << "made before: kept";
    i->i_skeleton = nullptr;   // not a real state: nothing to free
}

TEST_F(InstanceTest, AnObjectChangeShowsAtOnceAndReachesTheListsWhenApplied)
{
    const int32_t a = NewObject(), b = NewObject(), bChild = NewObject();
    Object_Data(b)->depth = -5;
    ASSERT_TRUE(Object_Data(bChild)->SetParent(b));
    CInstance* i = NewInstance(a);
    // The new object shows at once in i_objindex and i_object, while i_pendingobject keeps the old
    // one, whose lists still hold the instance until the change is applied.
    i->ChangeObject(bChild);
    EXPECT_EQ(i->i_objindex, bChild);
    EXPECT_EQ(i->i_object, Object_Data(bChild));
    EXPECT_EQ(i->i_pendingobject, Object_Data(a));
    EXPECT_TRUE(g_ObjectChanges.Contains(i));
    EXPECT_TRUE(g_DepthChanges.Contains(i));
    EXPECT_EQ(Object_Data(a)->directInstances.Count(), 1);
    EXPECT_EQ(Object_Data(b)->allInstances.Count(), 0);

    // Takes the instance out of a's lists and puts it in bChild's direct list. Its parent b gains
    // it in allInstances too, which covers descendants.
    i->ApplyObjectChange();
    EXPECT_EQ(i->i_pendingobject, nullptr);
    EXPECT_EQ(Object_Data(a)->directInstances.Count(), 0);
    EXPECT_EQ(Object_Data(bChild)->directInstances.Count(), 1);
    EXPECT_EQ(Object_Data(b)->allInstances.Count(), 1);
}

TEST_F(InstanceTest, AnInstanceDeletedWithAChangePendingLeavesNoListHoldingIt)
{
    const int32_t a = NewObject(), b = NewObject();
    CInstance* i = NewInstance(a);
    i->ChangeObject(b);
    // At this point i_object is already b while the lists of a still hold the instance, so
    // deletion has to clean up after the old object as well as both pending lists.
    Delete(i);
    EXPECT_EQ(Object_Data(a)->allInstances.Count(), 0);
    EXPECT_EQ(g_ObjectChanges.count, 0);
    EXPECT_EQ(g_DepthChanges.count, 0);
    // Both reference counts are added, so one left behind on either object fails the check.
    EXPECT_EQ(Object_Data(a)->instanceRefs + Object_Data(b)->instanceRefs, 0);
}

TEST_F(InstanceTest, ACopyTakesTheStateButKeepsItsOwnPathStart)
{
    const int32_t o = NewObject();
    CInstance* source = NewInstance(o, 3, 4);
    source->i_pathxstart = 70;
    source->i_pathindex = 2;
    source->i_timer[3] = 9;
    source->i_imagescalex = -2;
    // Slot 5 stands for an instance variable, which must be carried over along with the plain
    // fields.
    SetReal(*source->GetSlot(5), 42);
    CInstance* copy = NewInstance(o);
    copy->i_pathxstart = 11;
    // CopyFrom overwrites the id, so it is kept here. Until it is restored below, two instances
    // carry the same id.
    const int32_t ownId = copy->i_id;
    copy->CopyFrom(source, true);
    EXPECT_EQ(copy->i_id, source->i_id) << "callers restore the id they keep";
    copy->i_id = ownId;

    EXPECT_FLOAT_EQ(copy->i_x, 3);
    EXPECT_FLOAT_EQ(copy->i_imagescalex, -2);
    EXPECT_EQ(copy->i_pathindex, 2);
    EXPECT_EQ(copy->GetAlarm(3), 9);
    EXPECT_FLOAT_EQ(copy->i_pathxstart, 11);
    ScriptValue* hp = copy->FindSlotCell(5);
    // Asserted because the next check reads through the pointer, which is null when the copy has
    // no such slot.
    ASSERT_NE(hp, nullptr);
    EXPECT_DOUBLE_EQ(hp->real, 42);
    // The copy was listed when it was made, so copying from a source of the same object must not
    // list it again.
    EXPECT_EQ(Object_Data(o)->directInstances.Count(), 2) << "listed once each";
}

TEST_F(InstanceTest, IdsMoveInTheIdMap)
{
    CInstance* i = NewInstance(NewObject());
    const int32_t old = i->i_id;
    EXPECT_EQ(Instance_Find(old), i);
    // The old id's entry goes and the new one is added, so a lookup by either id is never left
    // pointing at a stale instance.
    i->SetId(123456, true);
    EXPECT_EQ(Instance_Find(old), nullptr);
    EXPECT_EQ(Instance_Find(123456), i);
    Delete(i);
    EXPECT_EQ(Instance_Find(123456), nullptr);
}

namespace {

std::vector<float> s_points;
PhysicsFixtureDesc s_desc;
int s_binds = 0;

float Scale(CPhysicsWorld*) { return 0.5f; }
void Bind(CPhysicsWorld*, CInstance*, const PhysicsFixtureDesc& desc)
{
    ++s_binds;
    s_desc = desc;
    // Two floats a point, x then y. They are copied so that the checks do not depend on
    // desc.points after the call returns.
    s_points.assign(desc.points, desc.points + 2 * desc.pointCount);
}

} // namespace

TEST_F(InstanceTest, PhysicsBodiesScaleTheObjectsShape)
{
    g_InstanceWorld.physicsScale = Scale;
    g_InstanceWorld.bindFixture = Bind;
    auto* world = reinterpret_cast<CPhysicsWorld*>(&s_desc);  // never looked into
    const int32_t sprite = NewSprite({0, 0, 3, 3}, 0, 0);
    const int32_t o = NewObject(-1, sprite);
    CObjectDef* object = Object_Data(o);
    object->usesPhysics = true;
    object->collisionShape = 1;
    object->friction = 0.3f;
    object->kinematic = true;
    object->shapePointCount = 2;
    object->shapePoints = static_cast<ObjectShapePoint*>(MEMORY_ALLOC(sizeof(ObjectShapePoint) * 2));
    // With physics scale 0.5 and x scale -1, {2, 4} becomes (-1, 2) and {6, 8} becomes (-3, 4).
    // Mirroring reverses the winding, so the last point is added first to keep it.
    object->shapePoints[0] = {2, 4};
    object->shapePoints[1] = {6, 8};
    CInstance* i = NewInstance(o);

    // A mirrored polygon adds its points the other way round.
    i->i_imagescalex = -1;
    i->CreatePhysicsBody(world);
    ASSERT_EQ(s_binds, 1);
    EXPECT_EQ(s_desc.shape, kPhysicsShapePolygon);
    EXPECT_EQ(s_points, (std::vector<float>{-3, 4, -1, 2}));
    EXPECT_FLOAT_EQ(s_desc.friction, 0.3f);
    EXPECT_TRUE(s_desc.kinematic);

    // A circle: radius from point 1's x, the body offset from point 0.
    object->collisionShape = 0;
    i->i_imagescalex = 2;
    i->i_imagescaley = 2;
    i->CreatePhysicsBody(world);
    EXPECT_EQ(s_desc.shape, kPhysicsShapeCircle);
    EXPECT_FLOAT_EQ(s_desc.radius, 0.5f * 6 * 2);
    // Point 0 is {2, 4}; times the image scale of 2 and negated it gives -4 and -8. The physics
    // scale goes into the radius but not into this offset.
    EXPECT_FLOAT_EQ(s_desc.offsetX, -4);
    EXPECT_FLOAT_EQ(s_desc.offsetY, -8);
    // Unequal scales use 1 (after the message).
    i->i_imagescaley = 3;
    i->CreatePhysicsBody(world);
    EXPECT_FLOAT_EQ(s_desc.radius, 0.5f * 6);
    // A circle without its two points gets no shape and reads nothing past them.
    object->shapePointCount = 1;
    i->CreatePhysicsBody(world);
    EXPECT_EQ(s_desc.shape, kPhysicsShapeNone);
    // No world, no object physics or no sprite: no body.
    const int before = s_binds;
    i->CreatePhysicsBody(nullptr);
    i->SetSpriteIndex(-1);
    i->CreatePhysicsBody(world);
    EXPECT_EQ(s_binds, before);
}
