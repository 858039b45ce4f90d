// Ascending instance_find (with instance_number at every step), instance_id_get and ds_map
// find_next / find_previous loops in this process, on a game made by our tools, each with a change in the middle of the loop: every
// answer is the one a walk from the start gives at that moment.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "assets/game_file.h"
#include "builtins/builtin_call_support.h"
#include "data/ds_map.h"
#include "data/ds_native.h"
#include "data/ds_value.h"
#include "gamebuild/description.h"
#include "vm/variables/builtin_variables.h"
#include "world/game_run_support.h"
#include "world/variables/builtin_globals.h"
#include "world/collision/collision_query.h"
#include "world/gamefile/loader.h"
#include "world/instances/instance.h"
#include "world/instances/iterator.h"
#include "world/instances/object.h"
#include "world/run/frame_step.h"
#include "world/run/game_flow.h"
#include "world/run/main_loop.h"
#include "world/rooms/room.h"

namespace {

// Checks that loops over instances and over map keys stay right when something changes halfway
// through. Each test runs a table of cases: it asks the built-in function for the next answer,
// makes the case's change at one chosen step, and compares each answer with a plain walk done at
// the same moment. The walks keep no position between calls, so they serve as the reference for
// functions that might. Object indexes follow the order of the objects in kDescription, and the
// cases rely on the instance ids that a freshly started game hands out.
constexpr int32_t kObjA = 0;   // obj_b's parent
constexpr int32_t kObjB = 1;
constexpr int32_t kObjC = 2;

// a0 to a3, then b0, b1 (children of obj_a), then c0, c1: ids 100001 to 100008.
const char* kDescription = "name find_loops\n"
                           "object obj_a\nend\n"
                           "object obj_b\n  parent obj_a\nend\n"
                           "object obj_c\nend\n"
                           "room rm_main\n  size 640 480\n"
                           "  instance obj_a 0 0\n  instance obj_a 10 0\n  instance obj_a 20 0\n  instance obj_a 30 0\n"
                           "  instance obj_b 40 0\n  instance obj_b 50 0\n"
                           "  instance obj_c 60 0\n  instance obj_c 70 0\nend\n";

// SetUp can be run again within one test after TearDown, which is how the instance cases each get
// an untouched room with the same ids. The order is fixed: the base fixture stands before the game
// starts, and the game ends before the base fixture goes.
class FindLoops : public BuiltinTest {
protected:
    void SetUp() override
    {
        BuiltinTest::SetUp();
        image_ = gb::make_game(kDescription);
        ASSERT_TRUE(StartGame(image_));
    }
    void TearDown() override
    {
        EndGame();
        // The precision cases leave 2 behind, which would change key equality for whatever runs
        // next in this process.
        Ds_SetPrecision(1e-08);
        BuiltinTest::TearDown();
    }

    ScratchHome home_;
    // Held by the fixture so that the bytes stay in place from StartGame to EndGame; a restart
    // replaces them only after the former game has ended.
    std::vector<uint8_t> image_;
};

CInstance* ById(int32_t id) { return Instance_Find(id); }

// What a walk from the start gives: the n-th live instance of the target, and the n-th of the
// active list (instance_number's walk is Command_InstanceNumber).
double WalkFind(int32_t target, int32_t n)
{
    InstanceIterator it;
    it.Init(target, nullptr, nullptr, false);
    for (CInstance* i = it.Current(); i != nullptr; i = it.Current()) {
        it.Next();
        // The order of the tests matters: n goes down only for an instance that is neither marked
        // nor deactivated. With n = 1 and a0 marked, a0 leaves n at 1, a1 brings it to 0 and a2 is
        // returned.
        if (!i->i_marked && !i->i_deactivated && n-- == 0)
            return i->i_id;
    }
    // The answer for an index past the last live instance.
    return -4;
}

double WalkIdGet(int32_t n)
{
    // Unlike WalkFind, this looks at neither i_marked nor i_deactivated: whatever is linked in the
    // active list counts, which is why one case destroys an instance and then runs a step.
    CInstance* i = g_CurrentRoom->activeHead;
    while (i != nullptr && n-- > 0)
        i = i->i_next;
    return i != nullptr ? i->i_id : -4;
}

struct InstanceCase {
    const char* name;
    int32_t target;        // an object, -3 all, or 1000 for instance_id_get
    int32_t changeAfter;   // the index after whose answer the change is made
    std::function<void(BuiltinTest&)> change;
};

TEST_F(FindLoops, InstanceLoopsAnswerAsTheWalkAfterAChange)
{
    // The self instance is looked up by id at the time of the call, so it belongs to the game now
    // running; selfId 0 means a call without one.
    auto call = [this](const char* name, std::vector<ScriptValue> args, int32_t selfId = 0) {
        ScriptValue r = Call(name, std::move(args), selfId != 0 ? ById(selfId) : nullptr);
        ReleaseValue(r);
    };
    const std::vector<InstanceCase> cases = {
        // a0 found at 0; with a0 destroyed the walk gives a2 for index 1.
        {"destroy the found one", kObjA, 0, [&](BuiltinTest&) { call("instance_destroy", {R(100001)}); }},
        {"destroy one ahead", kObjA, 1, [&](BuiltinTest&) { call("instance_destroy", {R(100004)}); }},
        {"deactivate one behind", kObjA, 2, [&](BuiltinTest&) { call("instance_deactivate_object", {R(100002)}); }},
        {"deactivate, step, activate", kObjA, 1,
         [&](BuiltinTest&) {
             call("instance_deactivate_object", {R(100001)});
             DoAStep();
             call("instance_activate_object", {R(100001)});
         }},
        {"change one behind to another object", kObjA, 2,
         [&](BuiltinTest&) { call("instance_change", {R(kObjC), R(0)}, 100001); }},
        {"change one of another object to this one", kObjC, 0,
         [&](BuiltinTest&) { call("instance_change", {R(kObjC), R(0)}, 100002); }},
        {"change, then step", kObjA, 1,
         [&](BuiltinTest&) {
             // obj_b is a child of obj_a, so the changed instance still belongs to the loop's
             // target, though under another object.
             call("instance_change", {R(kObjB), R(0)}, 100001);
             DoAStep();
         }},
        {"create one", kObjA, 3, [&](BuiltinTest&) { call("instance_create_depth", {R(5), R(5), R(0), R(kObjB)}); }},
        {"all: destroy the found one", -3, 1, [&](BuiltinTest&) { call("instance_destroy", {R(100002)}); }},
        {"all: create at the head", -3, 2, [&](BuiltinTest&) { call("instance_create_depth", {R(1), R(1), R(-100), R(kObjC)}); }},
        {"id_get: destroy and step", 1000, 2,
         [&](BuiltinTest&) {
             call("instance_destroy", {R(100001)});
             DoAStep();
         }},
        {"id_get: create at the head", 1000, 3, [&](BuiltinTest&) { call("instance_create_depth", {R(1), R(1), R(-100), R(kObjC)}); }},
    };
    for (const InstanceCase& c : cases) {
        SCOPED_TRACE(c.name);
        // The game from the fixture's own SetUp, or from the case before, must end first; the last
        // game is left for the fixture's own TearDown.
        TearDown();
        SetUp();
        // The room starts with 8 instances and a case adds at most one, so 14 indexes also run
        // past the end, where -4 is expected.
        for (int32_t i = 0; i < 14; ++i) {
            const bool idGet = c.target == 1000;
            const double got = idGet ? Real("instance_id_get", {R(i)}) : Real("instance_find", {R(c.target), R(i)});
            EXPECT_EQ(got, idGet ? WalkIdGet(i) : WalkFind(c.target, i)) << "index " << i;
            if (!idGet) {
                EXPECT_EQ(Real("instance_number", {R(c.target)}), Command_InstanceNumber(c.target)) << "index " << i;
            }
            // The change comes after this index has been answered, so index i + 1 is the first to
            // see it.
            if (i == c.changeAfter)
                c.change(*this);
        }
    }
}

// A key as text: its kind and value.
std::string KeyText(const ScriptValue* key)
{
    if (key == nullptr)
        return "none";
    // The prefixes keep a text "3" apart from the number 3.
    switch (ValueKind(*key)) {
    case VALUE_STRING: return std::string("s:") + (key->str && key->str->text ? key->str->text : "");
    case VALUE_REAL: {
        char text[64];
        // 17 significant digits tell any two different doubles apart, so 100001 and 100001 + 1e-9
        // give different texts even where Ds_Equal takes them as equal; minus zero prints as -0.
        std::snprintf(text, sizeof text, "r:%.17g", key->real);
        return text;
    }
    case VALUE_UNDEFINED: return "none";
    default: return "kind " + std::to_string(ValueKind(*key));
    }
}

// The walk of the iteration order: the key after (or before) the first one equal to the key.
std::string WalkNext(const CDS_Map* map, const ScriptValue& key, bool forward)
{
    std::vector<const ScriptValue*> keys;
    map->ForEach([&](const CDS_MapEntry& e) { keys.push_back(&e.key); });
    // The search stops at the first equal key, which need not be the key asked about. At a
    // precision of 2, asking from 100002 gives the neighbour of 100001 if that comes earlier. A
    // key no longer in the map gives "none".
    for (size_t i = 0; i < keys.size(); ++i)
        if (Ds_Equal(&key, keys[i])) {
            if (forward)
                return i + 1 < keys.size() ? KeyText(keys[i + 1]) : "none";
            return i > 0 ? KeyText(keys[i - 1]) : "none";
        }
    return "none";
}

struct MapCase {
    const char* name;
    std::vector<double> reals;          // the keys, with "k0" to "k5" as texts before them
    bool forward;
    int changeAfter;                    // the step after which the change is made
    std::function<void(BuiltinTest&, double map, const ScriptValue& key)> change;
};

TEST_F(FindLoops, MapLoopsAnswerAsTheWalkAfterAChange)
{
    auto call = [this](const char* name, std::vector<ScriptValue> args) {
        ScriptValue r = Call(name, std::move(args));
        ReleaseValue(r);
    };
    auto copy = [](const ScriptValue& key) {
        ScriptValue v;
        SetUndefined(v);
        AssignCopy(v, key);
        return v;
    };
    // 2 and 3, like 100001 and 100002, are 1 apart and become equal at a precision of 2; 0 is
    // there for the minus zero case.
    const std::vector<double> whole = {3, 7, 100001, 100002, 2, 0, -5};
    const std::vector<MapCase> cases = {
        {"add a key", whole, true, 3, [&](BuiltinTest&, double m, const ScriptValue&) { call("ds_map_add", {R(m), R(8), R(1)}); }},
        {"delete the current key", whole, true, 4,
         [&](BuiltinTest&, double m, const ScriptValue& key) { call("ds_map_delete", {R(m), copy(key)}); }},
        {"delete every text", whole, true, 2,
         [&](BuiltinTest&, double m, const ScriptValue&) {
             for (const char* k : {"k0", "k1", "k2", "k3", "k4", "k5"})
                 call("ds_map_delete", {R(m), S(k)});
         }},
        {"replace a value and a key", whole, true, 5,
         [&](BuiltinTest&, double m, const ScriptValue&) {
             call("ds_map_replace", {R(m), R(7), S("seven")});
             call("ds_map_set", {R(m), R(3), R(1)});
         }},
        // Whole numbers within the precision of each other: the walk stops at the first.
        {"precision of 2", whole, true, 3, [&](BuiltinTest&, double, const ScriptValue&) { call("ds_set_precision", {R(2)}); }},
        {"a key near another", whole, true, 6,
         [&](BuiltinTest&, double m, const ScriptValue&) { call("ds_map_add", {R(m), R(100001 + 1e-9), R(1)}); }},
        {"minus zero beside zero", whole, true, 1,
         [&](BuiltinTest&, double m, const ScriptValue&) { call("ds_map_add", {R(m), R(-0.0), R(1)}); }},
        {"fractions from the start", {0.5, 1.5, 1.5 + 1e-9, 2, 3}, true, 2,
         [&](BuiltinTest&, double m, const ScriptValue&) { call("ds_map_delete", {R(m), R(1.5)}); }},
        {"backwards: add and delete", whole, false, 3,
         [&](BuiltinTest&, double m, const ScriptValue& key) {
             call("ds_map_add", {R(m), S("k9"), R(1)});
             call("ds_map_delete", {R(m), copy(key)});
         }},
        {"backwards: precision of 2", whole, false, 4,
         [&](BuiltinTest&, double, const ScriptValue&) { call("ds_set_precision", {R(2)}); }},
    };
    for (const MapCase& c : cases) {
        SCOPED_TRACE(c.name);
        Ds_SetPrecision(1e-08);
        const double m = Real("ds_map_create", {});
        for (const char* k : {"k0", "k1", "k2", "k3", "k4", "k5"})
            call("ds_map_add", {R(m), S(k), R(1)});
        for (double k : c.reals)
            call("ds_map_add", {R(m), R(k), R(1)});
        const CDS_Map* map = DsMap_Get(int32_t(m));
        ASSERT_NE(map, nullptr);
        ScriptValue key = Call(c.forward ? "ds_map_find_first" : "ds_map_find_last", {R(m)});
        int visited = 0;
        // At a precision of 2 a step can resume from an earlier equal key and so go round in a
        // circle; the limit of 40, against at most 13 starting keys, ends such a loop.
        for (int step = 0; step < 40 && ValueKind(key) != VALUE_UNDEFINED; ++step) {
            if (step == c.changeAfter)
                c.change(*this, m, key);
            // Taken after the change and just before the call, so both answers describe the same
            // state of the map.
            const std::string expected = WalkNext(map, key, c.forward);
            // The call gets a copy because the loop still needs key for the message and releases
            // it itself.
            ScriptValue next = Call(c.forward ? "ds_map_find_next" : "ds_map_find_previous", {R(m), copy(key)});
            EXPECT_EQ(KeyText(&next), expected) << "after " << KeyText(&key);
            ReleaseValue(key);
            // The loop takes over next without a copy, so next must not be released here as well.
            key = next;
            ++visited;
        }
        ReleaseValue(key);
        // Proves that the change was reached: with changeAfter 4 it happens in the fifth round, so
        // visited is at least 5, even if deleting the current key ends the loop there.
        EXPECT_GT(visited, c.changeAfter);
        call("ds_map_destroy", {R(m)});
    }
}

}  // namespace
