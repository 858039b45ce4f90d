// Object definitions: OBJT entries of builder-made files by bytecode version, event tables,
// lookup along the parent chain, files the reader refuses, and the table operations.
#include <gtest/gtest.h>

#include <new>

#include "core/memory/memory.h"
#include "script/value.h"
#include "vm/debug/error_report.h"
#include "assets/game_file.h"
#include "world/instances/instance.h"
#include "world/instance_support.h"
#include "world/instances/object.h"
#include "world/instances/object_event.h"
#include "world/events/perform_event.h"

namespace {

// Three generations (grand <- parent <- child) and a stranger; the parent has a step event
// and a collision event with the grandparent's other child; the child has events of its own.
const char* const kFamily = R"(name family
object grand
  event create
    exit.i
  end
end
object parent
  parent grand
  event step
    exit.i
  end
  event collision target_base
    exit.i
  end
end
object child
  parent parent
  event step end
    exit.i
  end
end
object target_base
end
object target
  parent target_base
end
)";

// A test goes from a text description or a gb::Game to a built file image, then to the loaded
// object table, which it reads through Object_Data and Object_Find. A test that loads several
// files in one body runs TearDown and SetUp between them, so that each load starts without the
// objects of the one before.
class ObjectTest : public WorldTest {
public:
    // Builds and loads the game; the objects are then in the table.
    void LoadObjects(const gb::Game& game)
    {
        Build(game);
        // Refusal does the loading and returns the reason when the file is turned down, so an
        // empty text means the table is filled. A failed ASSERT leaves only this helper and the
        // calling test goes on, so a null check of Object_Data before its first use still matters.
        ASSERT_EQ(Refusal(), "");
    }
};

} // namespace

TEST_F(ObjectTest, EntriesReadTheirPhysicsFieldsByBytecodeVersion)
{
    // The three fields are the values expected after the load, not the ones written. Both rounds
    // write friction 0.75, awake false and kinematic true; bytecode 8 must give 0.2, true and
    // false whatever was written, while bytecode 9 must give the written values back.
    struct Case {
        uint32_t bytecode;
        float friction;
        bool awake, kinematic;
    };
    for (Case c : {Case{8, 0.2f, true, false}, Case{9, 0.75f, false, true}}) {
        SCOPED_TRACE(c.bytecode);
        // Subtype 3 is listed before subtype 0, so the slots checked below come from the subtype
        // and not from the order in the file.
        gb::Game game = Parse("name physics\nobject a\n  event step 3\n    exit.i\n  end\n  event step\n    exit.i\n  end\nend\nobject b\nend\n");
        // Must be set before LoadObjects, which builds the image from this description.
        game.header.bytecode = c.bytecode;
        gb::Object& a = game.objects[0];
        a.sprite = int32_t(0x80000005u);
        a.solid = true;
        a.depth = -7;
        a.mask = 3;
        a.uses_physics = true;
        a.shape = 0;
        a.density = 0.5f;
        a.group = -2;
        a.friction = 0.75f;
        a.awake = false;
        a.kinematic = true;
        a.shape_points = {{1, 2}, {3, 4}, {5, 6}};
        LoadObjects(game);

        CObjectDef* o = Object_Data(0);
        ASSERT_NE(o, nullptr);
        EXPECT_STREQ(o->name, "a");
        EXPECT_EQ(o->spriteIndex, 5) << "bit 31 is no part of the index";
        // An index of -1 has bit 31 set as well, so dropping that bit from 0x80000005 must not
        // turn -1 into 0x7FFFFFFF.
        EXPECT_EQ(Object_Data(1)->spriteIndex, -1);
        // Only solid was set above; the visible and collision flags are on without the test asking
        // for them.
        EXPECT_EQ(o->flags, kObjectSolid | kObjectVisible | kObjectCollisions);
        EXPECT_EQ(o->depth, -7);
        EXPECT_EQ(o->maskIndex, 3);
        EXPECT_EQ(o->parentIndex, -1);
        EXPECT_TRUE(o->usesPhysics);
        EXPECT_EQ(o->collisionShape, 0);
        EXPECT_FLOAT_EQ(o->density, 0.5f);
        EXPECT_EQ(o->group, -2);
        EXPECT_FLOAT_EQ(o->friction, c.friction);
        EXPECT_EQ(o->awake, c.awake);
        EXPECT_EQ(o->kinematic, c.kinematic);
        ASSERT_EQ(o->shapePointCount, 3);
        EXPECT_FLOAT_EQ(o->shapePoints[2].x, 5);
        EXPECT_FLOAT_EQ(o->shapePoints[2].y, 6);
        // Subtypes 3 and 0 make a table of four slots, the two between them empty; the
        // events after the points were found where the version puts them.
        ASSERT_EQ(o->events[kEventStep].count, 4);
        EXPECT_NE(o->GetEvent(kEventStep, 0), nullptr);
        EXPECT_NE(o->GetEvent(kEventStep, 3), nullptr);
        EXPECT_EQ(o->events[kEventStep].events[1], nullptr);
        EXPECT_EQ(o->GetEvent(kEventStep, 2), nullptr);
        EXPECT_NE(o->GetEvent(kEventStep, 0)->code, nullptr);
        // The pair is run by hand so the second version loads into a new world. Ending on SetUp
        // keeps the calls balanced with the TearDown that gtest runs after the body.
        TearDown();
        SetUp();
    }
}

TEST_F(ObjectTest, InheritedAndCollisionEventsFollowTheParentChain)
{
    LoadObjects(Parse(kFamily));
    const int32_t grand = Object_Find("grand"), parent = Object_Find("parent"), child = Object_Find("child");
    const int32_t base = Object_Find("target_base"), target = Object_Find("target");
    CObjectDef* c = Object_Data(child);
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(c->parent, Object_Data(parent));
    EXPECT_EQ(Object_Data(parent)->parent, Object_Data(grand));

    // The create event is defined on grand alone, so this lookup has to climb two levels, from
    // child past parent.
    EXPECT_EQ(c->GetInheritedEvent(kEventCreate, 0), Object_Data(grand)->GetEvent(kEventCreate, 0));
    EXPECT_EQ(c->GetInheritedEvent(kEventStep, 0), Object_Data(parent)->GetEvent(kEventStep, 0));
    EXPECT_EQ(c->GetInheritedEvent(kEventStep, 2), c->GetEvent(kEventStep, 2));
    // GetEvent reads the object's own table and never climbs: the child defines only subtype 2, so
    // subtype 0 is null here although GetInheritedEvent finds the parent's handler for it.
    EXPECT_EQ(c->GetEvent(kEventStep, 0), nullptr);
    EXPECT_TRUE(c->HasInheritedEvent(kEventCreate, 0));
    EXPECT_FALSE(Object_Data(grand)->HasInheritedEvent(kEventStep, 0));

    // The parent's collision event with target_base answers for target (a descendant of it),
    // on the parent and on its child; not the other way round.
    CEvent* hit = Object_Data(parent)->GetEvent(kEventCollision, base);
    // Without this stop a missing handler would let the comparisons below pass, as null would
    // equal null.
    ASSERT_NE(hit, nullptr);
    EXPECT_EQ(Object_Data(parent)->GetInheritedEvent(kEventCollision, target), hit);
    // Two chains are climbed at once: child to parent for the object that owns the handler, and
    // target to target_base for the subtype it was defined with.
    EXPECT_EQ(c->GetInheritedEvent(kEventCollision, target), hit);
    EXPECT_EQ(c->GetInheritedEvent(kEventCollision, base), hit);
    // Neither target nor target_base has a collision event. The lookup does not turn to the other
    // object's handlers, so a caller has to ask for each side of a pair.
    EXPECT_EQ(Object_Data(target)->GetInheritedEvent(kEventCollision, parent), nullptr);
    EXPECT_EQ(Object_Data(grand)->GetInheritedEvent(kEventCollision, target), nullptr);

    EXPECT_TRUE(c->IsDescendantOf(grand));
    EXPECT_FALSE(c->IsDescendantOf(child)) << "an object is not its own descendant";
    EXPECT_FALSE(Object_Data(grand)->IsDescendantOf(child));

    // Whether a handler is inherited follows a parent change; a collision is answered too.
    EXPECT_TRUE(c->HasInheritedEvent(kEventCollision, base));
    // A parent of -1 detaches the object. The child keeps its own subtype 2 handler and loses the
    // create event of grand and the collision event of parent.
    ASSERT_TRUE(c->SetParent(-1));
    EXPECT_FALSE(c->HasInheritedEvent(kEventCreate, 0));
    EXPECT_TRUE(c->HasInheritedEvent(kEventStep, 2));
    EXPECT_FALSE(c->HasInheritedEvent(kEventCollision, base));
}

// The resolved tables answer every lookup of a type 0-14 but collisions with a subtype of 0 or
// more, with the handler and owner the chain search finds (none beyond the defined subtypes);
// anything else is left to the search. A parent change is seen at the next lookup.
TEST_F(ObjectTest, ResolvedEntriesAgreeWithTheChainSearch)
{
    LoadObjects(Parse(kFamily));
    const int32_t child = Object_Find("child"), base = Object_Find("target_base");
    const int32_t objects[] = {Object_Find("grand"), Object_Find("parent"), child, base, Object_Find("target")};
    for (int32_t index : objects)
        for (int32_t type = -1; type <= kEventTypeCount; ++type)
            for (int32_t number : {-1, 0, 1, 2, 3, 1000}) {
                SCOPED_TRACE(testing::Message() << Object_Name(index) << " " << type << "/" << number);
                const ResolvedEvent* entry = Object_Data(index)->ResolvedEntry(type, number);
                // Type runs from -1 to kEventTypeCount and number starts at -1, so both ends are
                // tried just outside the range. Number 1000 lies beyond the subtypes defined here
                // and still has to get an entry, one whose handler is null.
                const bool answers = type >= 0 && type < kEventTypeCount && type != kEventCollision && number >= 0;
                ASSERT_EQ(entry != nullptr, answers);
                // A null entry means that the table gives no answer and the chain has to be
                // searched; an entry with a null handler means that there is no handler.
                if (entry == nullptr)
                    continue;
                int32_t owner = -1;
                CEvent* searched = FindEventHandler(index, type, number, &owner);
                EXPECT_EQ(entry->handler, searched);
                // The owner is compared only when a handler was found, since it has no meaning
                // without one.
                if (searched != nullptr) {
                    EXPECT_EQ(entry->owner, owner);
                }
            }

    CObjectDef* c = Object_Data(child);
    // This lookup comes before the parent change, so an answer kept from the old parent would show
    // up in the next checks.
    ASSERT_NE(c->ResolvedEntry(kEventStep, 0)->handler, nullptr);
    ASSERT_TRUE(c->SetParent(base));
    EXPECT_EQ(c->ResolvedEntry(kEventStep, 0)->handler, nullptr) << "the step event came from the old parent";
    EXPECT_EQ(c->ResolvedEntry(kEventStep, 2)->handler, c->GetEvent(kEventStep, 2));
}

TEST_F(ObjectTest, BadEventArgumentsAreAFatalScriptErrorAndFindNothing)
{
    LoadObjects(Parse(kFamily));
    CObjectDef* c = Object_Data(Object_Find("child"));
    // The unary plus turns each lambda into a plain function pointer. Without it the two would
    // have different types and the braced list could not be looped over.
    for (auto lookup : {+[](CObjectDef* o) { return o->GetEvent(kEventStep, -1); },
                        +[](CObjectDef* o) { return o->GetInheritedEvent(15, 0); }}) {
        // Both globals outlast a lookup. The flag has to start false and the text pointer null, or
        // the second round would pass on what the first one left behind.
        g_ErrorsSuppressed = false;
        ReleaseErrorText(g_LastErrorText);
        g_LastErrorText = nullptr;
        EXPECT_EQ(lookup(c), nullptr);
        ASSERT_NE(g_LastErrorText, nullptr);
        EXPECT_NE(std::string(g_LastErrorText->text).find("Invalid event argument"), std::string::npos);
        EXPECT_TRUE(g_ErrorsSuppressed) << "fatal: the game ends after the frame";
    }
    // The lookups above left the flag true; it is cleared so that the last check speaks for
    // subtype 1000 alone.
    g_ErrorsSuppressed = false;
    EXPECT_EQ(c->GetEvent(kEventStep, 1000), nullptr) << "a subtype beyond the table is no event, not an error";
    EXPECT_FALSE(g_ErrorsSuppressed);
}

TEST_F(ObjectTest, MalformedEntriesAreRefusedWithTheReason)
{
    struct Case {
        const char* what;
        // Changes the parsed description before it is built, so the image is laid out as usual and
        // only its content is wrong.
        void (*spoil)(ObjectTest& t, gb::Game& game);
        const char* reason;
    };
    // The file has two objects, so a collision may name index 0 or 1, and 2 is the first one
    // refused.
    const Case cases[] = {
        {"a physics circle with one point",
         [](ObjectTest&, gb::Game& g) {
             g.objects[0].uses_physics = true;
             g.objects[0].shape = 0;
             g.objects[0].shape_points = {{1, 1}};
         },
         "object 0: its circle shape has 1 points, it needs 2"},
        {"a collision with an object beyond the table",
         [](ObjectTest&, gb::Game& g) { g.objects[0].events[0] = {4, 2, g.objects[0].events[0].code}; },
         "object 0: event type 4 has the subtype 2, outside 0 to 1"},
        {"parents that loop",
         [](ObjectTest&, gb::Game& g) {
             // The chain runs 0, 1, 0. Both objects are part of the loop, and the message names
             // object 0.
             g.objects[0].parent = 1;
             g.objects[1].parent = 0;
         },
         "object 0: its chain of parents comes back to it"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        gb::Game game = Parse("name bad\nobject a\n  event step\n    exit.i\n  end\nend\nobject b\nend\n");
        c.spoil(*this, game);
        Build(game);
        EXPECT_EQ(Refusal(), c.reason);
        TearDown();
        SetUp();
    }
}

TEST_F(ObjectTest, EntriesAndSubtypesOutsideTheirRangeAreRefused)
{
    Build(Parse("name bad\nobject a\n  event step\n    exit.i\n  end\nend\n"));
    // The first word of the payload is skipped; the next one holds the offset of object 0's entry.
    const uint32_t entry = Word(Chunk("OBJT").payload + 4);
    // The list offsets stand one word per event type. With kEventStep equal to 3 this reads the
    // word at entry + 80 + 4 + 12, which is entry + 96.
    const uint32_t stepList = Word(entry + 80 + 4 + 4 * kEventStep);
    const uint32_t event = Word(stepList + 4);
    // The subtype is the first word of the event. It is stored as 0xFFFFFFFD and must be read back
    // as signed -3, not as a huge index.
    Put(event, uint32_t(-3));
    EXPECT_EQ(Refusal(), "object 0: event type 3 has the subtype -3, outside 0 to 255");
    TearDown();
    SetUp();

    Build(Parse("name bad\nobject a\nend\n"));
    // The entry now starts 8 bytes before the end of the image: its offset is inside the file but
    // its fields are not, so checking the start alone would let it through.
    Put(Chunk("OBJT").payload + 4, uint32_t(image_.size() - 8));
    EXPECT_NE(Refusal().find("object 0: its entry at offset"), std::string::npos);
}

TEST_F(ObjectTest, TableOperations)
{
    gb::Game game;
    // Odd indexes share the name twin, which gives twenty objects of that name at 1, 3 and so on
    // up to 39.
    for (int i = 0; i < 40; ++i) {
        game.objects.emplace_back();
        game.objects.back().name = i % 2 ? "twin" : "o" + std::to_string(i);
    }
    LoadObjects(game);
    EXPECT_EQ(g_ObjectCount, 40);
    EXPECT_EQ(Object_Find("twin"), 1) << "the first in table order";
    EXPECT_EQ(Object_Find("nobody"), -1);
    // An index outside the table gives a placeholder text, not null.
    EXPECT_STREQ(Object_Name(77), "<undefined>");

    EXPECT_EQ(Object_Add(), 40);
    EXPECT_STREQ(Object_Name(40), "__newobject40");
    EXPECT_EQ(g_ObjectCount, 41);

    // An object in use stays; deleted, its index is never handed out again.
    CInstance* user = NewInstance(40);
    EXPECT_FALSE(Object_Delete(40));
    Delete(user);
    EXPECT_TRUE(Object_Delete(40));
    EXPECT_FALSE(Object_Exists(40));
    EXPECT_EQ(Object_Add(), 41);
}

TEST_F(ObjectTest, AnObjectWaitingForAnInstanceChangeIsNotDeleted)
{
    const int32_t a = NewObject(), b = NewObject();
    CInstance* instance = NewInstance(a);
    // ChangeObject only points the instance at b; ApplyObjectChange moves it between the lists.
    // Until then both objects are in use, each for a different reason.
    instance->ChangeObject(b);
    EXPECT_FALSE(Object_Delete(b)) << "the instance points at it, though its lists do not hold it yet";
    EXPECT_FALSE(Object_Delete(a)) << "its lists still hold the instance";
    instance->ApplyObjectChange();
    EXPECT_TRUE(Object_Delete(a));
}

TEST_F(ObjectTest, ChangingAParentMovesTheInstancesToTheNewAncestors)
{
    const int32_t oldParent = NewObject(), newParent = NewObject();
    // The chain is leaf, middle, oldParent, and the instance belongs to leaf. Moving middle has to
    // carry along the instances of objects below it, though leaf's own parent stays the same.
    const int32_t middle = NewObject(oldParent), leaf = NewObject(middle);
    CInstance* i = NewInstance(leaf);
    EXPECT_EQ(Object_Data(oldParent)->allInstances.Count(), 1);

    ASSERT_TRUE(Object_Data(middle)->SetParent(newParent));
    EXPECT_EQ(Object_Data(oldParent)->allInstances.Count(), 0);
    EXPECT_EQ(Object_Data(newParent)->allInstances.Count(), 1);
    EXPECT_TRUE(Object_Data(leaf)->IsDescendantOf(newParent));
    // Leaf is below middle, so this would make the chain middle, leaf, middle, and a climb along
    // it would never end.
    EXPECT_FALSE(Object_Data(middle)->SetParent(leaf)) << "a loop is refused";
    EXPECT_FALSE(Object_Data(middle)->SetParent(middle));
    Delete(i);
    EXPECT_EQ(Object_Data(newParent)->allInstances.Count(), 0);
}

TEST_F(ObjectTest, AnInstanceAListCannotTakeIsInNoneOfThem)
{
    const int32_t parent = NewObject(), child = NewObject(parent);
    // Each list takes nodes four at a time at first: the child's lists keep three free nodes,
    // the parent's list of all its instances is full.
    NewInstance(child);
    for (int i = 0; i < 3; ++i)
        NewInstance(parent);
    // The child's instance is in this list too, so 1 + 3 makes 4.
    ASSERT_EQ(Object_Data(parent)->allInstances.Count(), 4);
    auto* late = new CInstance(0, 0, 190000, child, false);
    MemoryManager::MarkThread(false);   // the test switch reaches the runner's threads only
    MemoryManager::RefuseAbove(8);      // the parent's next block of nodes
    bool refused = false;
    try {
        Object_Data(child)->AddInstance(late);   // off the main run a refusal throws
    } catch (const std::bad_alloc&) {
        refused = true;
    }
    // Lifted before the checks, because a failing check allocates memory for its message.
    MemoryManager::RefuseAbove(0);
    EXPECT_TRUE(refused);
    // The child's lists had room for the new instance and the parent's did not, so whatever was
    // already linked has to be taken out again: the counts are those from before the call.
    EXPECT_EQ(Object_Data(child)->directInstances.Count(), 1);
    EXPECT_EQ(Object_Data(child)->allInstances.Count(), 1);
    EXPECT_EQ(Object_Data(parent)->allInstances.Count(), 4);
    EXPECT_EQ(late->i_listed, 0);
    EXPECT_EQ(late->i_objectorder, 0);
    // Removing an instance that is in no list has to be harmless, as the caller may clean up after
    // a refused add.
    Object_Data(child)->RemoveInstance(late);
    delete late;
}
