// Built-in variables through assembled code: the registration order and ids, the instance
// setters with their side effects (motion, alarms, flags, depth, image, physics refusals), and
// the global ones (arguments, room tables, room speed, score, lives and health with their
// events, captions, the last character).
#include "world/vm/vm_support.h"

#include <cmath>
#include <cstring>
#include <limits>

#include "core/system/timing.h"
#include "gamebuild/assembler.h"
#include "gamebuild/builtin_vars.h"
#include "gamebuild/description.h"
#include "objects/js_runtime.h"
#include "world/variables/builtin_globals.h"
#include "vm/links/builtin_globals_link.h"
#include "vm/variables/builtin_variables.h"
#include "vm/code/code.h"
#include "vm/debug/error_report.h"
#include "vm/run/interpreter.h"
#include "world/gamefile/header.h"
#include "world/instances/instance.h"
#include "world/instances/instance_pending.h"
#include "world/run/main_loop.h"
#include "world/instances/object.h"
#include "world/rooms/room.h"
#include "world/rooms/room_links.h"

namespace {

// obj_a (object 0) counts its no-more-lives and no-more-health events through test_count.
const char* const kObjectGame = R"(
object obj_a
  event other 6
    call.i test_count 0
    popz.v
  end
  event other 9
    call.i test_count 0
    popz.v
  end
end
)";

// Runs assembled codes and direct getter or setter calls against a bare room. A test that runs
// code calls LoadCodes first, then Make for its instances, then Exec or RunReal with an entry
// number. Much of the state touched is process-wide, so TearDown puts it back for the next test.
class BuiltinVars : public VmTest {
protected:
    void SetUp() override
    {
        VmTest::SetUp();
        BuiltinVariables_Install();
        Variable_InitBuiltIns();
        // The whole link is copied before its dialogsOn member is cleared, so TearDown can restore
        // it in one assignment.
        savedLink_ = g_ScriptErrorLink;
        g_ScriptErrorLink.dialogsOn = nullptr;
        room_ = new CRoom();
        Room_InstallInstanceLinks();
        RoomChangeRequest = kRoomNone;
        g_RunGlobals.score = 0;
        g_RunGlobals.lives = 0;
        g_RunGlobals.health = 0;
    }

    void TearDown() override
    {
        // Instances leave the room's lists before they are deleted, so the room holds no dangling
        // pointers when it is deleted itself.
        for (CInstance* i : instances_) {
            room_->UnlinkInstance(i);
            delete i;
        }
        // The list can still point at the instances just deleted, as after the depth test, so it
        // must be emptied before another test uses it.
        g_DepthChanges.Clear();
        g_CurrentRoom = nullptr;
        delete room_;
        // The captions are counted strings held by globals. Setting them to null after the release
        // keeps a later setter or TearDown from releasing them a second time.
        for (RefCountedString** caption : {&g_RunGlobals.scoreCaption, &g_RunGlobals.livesCaption})
            if (*caption != nullptr) {
                ReleaseString(*caption);
                *caption = nullptr;
            }
        ReleaseErrorText(g_LastErrorText);
        g_LastErrorText = nullptr;
        g_ErrorsSuppressed = false;
        g_ErrorOccurred = false;
        g_ScriptErrorLink = savedLink_;
        VmTest::TearDown();
    }

    // The codes become entries 0, 1 ... after obj_a's events.
    void LoadCodes(const std::vector<std::string>& codes)
    {
        gb::Game game = gb::parse_description(kObjectGame);
        // Taken before the test's codes are appended, so it counts the entries that the object
        // text produced. A test's code n is therefore entry first_ + n.
        first_ = int(game.codes.size());
        for (size_t i = 0; i < codes.size(); ++i)
            game.codes.push_back(gb::CodeEntry{"code_" + std::to_string(i), gb::assemble(codes[i])});
        LoadGame(game);
        ASSERT_TRUE(Object_Prepare());
        // Loading forgets the running room.
        g_CurrentRoom = room_;
    }

    // An instance of obj_a on the room's active list.
    CInstance* Make(float x = 0, float y = 0)
    {
        // Ids follow the order of creation: the first instance gets 100001, the second 100002. The
        // fixture owns the instances and deletes them in TearDown.
        auto* i = new CInstance(x, y, 100001 + int32_t(instances_.size()), 0, false);
        room_->AddToActiveList(i);
        instances_.push_back(i);
        return i;
    }

    void Exec(int code, CInstance* self)
    {
        // The instance serves as both self and other. It may be null, as in the tests that write
        // room and global variables.
        ScriptValue r = Run(first_ + code, self, self);
        ReleaseValue(r);
    }

    // Runs a code with the arguments as the running script's.
    ScriptValue RunWithArguments(int code, std::vector<ScriptValue> args)
    {
        ScriptValue result;
        SetUndefined(result);
        VM_ExecCode(codes_.at(size_t(first_ + code)), nullptr, nullptr, &result, nullptr, int32_t(args.size()),
                    args.data(), 0, nullptr);
        // The running code can read and write the arguments, so they are released after it has
        // returned.
        for (ScriptValue& a : args)
            ReleaseValue(a);
        return result;
    }

    // What the built-in's getter gives.
    ScriptValue Read(const char* name, CInstance* self = nullptr, int32_t index = ARRAY_INDEX_NONE)
    {
        ScriptValue out;
        SetUnset(out);
        const int32_t id = Variable_FindBuiltIn(name);
        EXPECT_GE(id, 0) << name;
        // Calls the getter straight from the table, without bytecode, so a test can also pass a
        // null instance or an index of its own choice. ARRAY_INDEX_NONE stands for a read without
        // an index.
        EXPECT_TRUE(g_BuiltinVariables[id].getter(self, index, &out)) << name;
        return out;
    }
    double ReadReal(const char* name, CInstance* self = nullptr, int32_t index = ARRAY_INDEX_NONE)
    {
        ScriptValue v = Read(name, self, index);
        // Checking the kind first keeps an undefined or text result from being compared as if it
        // were a number.
        EXPECT_EQ(ValueKind(v), uint32_t(VALUE_REAL)) << name;
        return v.real;
    }
    std::string ReadText(const char* name)
    {
        ScriptValue v = Read(name);
        std::string text = TextOf(v);
        ReleaseValue(v);
        return text;
    }
    bool Write(const char* name, CInstance* self, const ScriptValue& value, int32_t index = ARRAY_INDEX_NONE)
    {
        const int32_t id = Variable_FindBuiltIn(name);
        EXPECT_TRUE(g_BuiltinVariables[id].settable) << name;
        // The setter's own answer is returned, so the caller decides whether a refusal is
        // expected.
        return g_BuiltinVariables[id].setter(self, index, &value);
    }

    std::string LastError() const
    {
        // No error and an error without text both give the empty string, so a test can compare
        // with "" to show that nothing was reported.
        return g_LastErrorText != nullptr && g_LastErrorText->text != nullptr ? g_LastErrorText->text : "";
    }

    // Owned by the fixture and made current again by LoadCodes; deleted after its instances.
    CRoom* room_ = nullptr;
    std::vector<CInstance*> instances_;
    int first_ = 0;
    ScriptErrorLink savedLink_;
};

bool Contains(const std::string& text, const char* part) { return text.find(part) != std::string::npos; }

// An id is the position in the registration table, so a variable inserted in the middle shifts the
// ids after it. Ids 0 to 85 form the instance part and 86 to 203 the global part, 204 in all;
// argument0 to argument15 take the sixteen ids from 88 to 103.
TEST_F(BuiltinVars, RegisteredInTheirFixedOrder)
{
    EXPECT_EQ(Variable_FindBuiltIn("x"), 0);
    EXPECT_EQ(Variable_FindBuiltIn("alarm"), 15);
    EXPECT_EQ(Variable_FindBuiltIn("phy_rotation"), 54);
    EXPECT_EQ(Variable_FindBuiltIn("layer"), 85);
    EXPECT_EQ(Variable_FirstGlobalBuiltIn, 86);
    EXPECT_EQ(Variable_FindBuiltIn("argument_relative"), 86);
    EXPECT_EQ(Variable_FindBuiltIn("argument0"), 88);
    EXPECT_EQ(Variable_FindBuiltIn("argument15"), 103);
    EXPECT_EQ(Variable_FindBuiltIn("argument_count"), 104);
    EXPECT_EQ(Variable_FindBuiltIn("font_texture_page_size"), 203);
    // Every name is one the game tools link as a built-in; the platform variables come later.
    ASSERT_EQ(g_BuiltinVariableCount, 204);
    for (int32_t i = 0; i < g_BuiltinVariableCount; ++i)
        EXPECT_TRUE(gb::is_builtin_variable(Variable_GetBuiltInName(i))) << Variable_GetBuiltInName(i);
    // Read-only ones refuse writes; the writable ones named by the tables accept them.
    for (const char* name : {"id", "object_index", "bbox_left", "image_number", "instance_count", "fps", "phy_mass"})
        EXPECT_FALSE(g_BuiltinVariables[Variable_FindBuiltIn(name)].settable) << name;
    for (const char* name : {"x", "alarm", "depth", "room_speed", "argument", "argument15", "phy_active", "layer"})
        EXPECT_TRUE(g_BuiltinVariables[Variable_FindBuiltIn(name)].settable) << name;
}

// Which built-ins read an instance is the registry's to say: exactly the instance built-ins whose
// getter fails without an instance (async_load, event_data, iap_data, display_aa, delta_time
// and webgl_enabled answer for the game, and have no setter); every global built-in reads none.
// The name list that decides which built-ins an instance lists as its own accessors names none
// that reads an instance, so every such built-in is one of an instance's accessors.
TEST_F(BuiltinVars, TheRegistrySaysWhichReadAnInstance)
{
    std::vector<std::string> game;
    for (int32_t i = 0; i < g_BuiltinVariableCount; ++i) {
        const BuiltinVariable& v = g_BuiltinVariables[i];
        const bool reads = Variable_BuiltInReadsInstance(i);
        if (i >= Variable_FirstGlobalBuiltIn) {
            EXPECT_FALSE(reads) << v.name;
        } else {
            ScriptValue out;
            SetUnset(out);
            // The getter is called with a null instance and its answer compared with the registry.
            // A new instance getter must therefore return false on null rather than read through
            // it.
            EXPECT_EQ(reads, !v.getter(nullptr, ARRAY_INDEX_NONE, &out)) << v.name;
            ReleaseValue(out);
            if (!reads) {
                game.push_back(v.name);
                EXPECT_FALSE(v.settable) << v.name;
            }
        }
        if (Variable_IsGlobalBuiltIn(v.name))
            EXPECT_FALSE(reads) << v.name;
    }
    EXPECT_EQ(game, (std::vector<std::string>{"async_load", "event_data", "iap_data", "display_aa", "delta_time",
                                              "webgl_enabled"}));
    // Ids just outside the table, -1 and the count itself, must answer false instead of indexing
    // it.
    EXPECT_FALSE(Variable_BuiltInReadsInstance(-1));
    EXPECT_FALSE(Variable_BuiltInReadsInstance(g_BuiltinVariableCount));
}

// One row of the setter table: setup prepares a new instance, code runs with it as self, and check
// reads the fields directly, so a faulty getter cannot hide a faulty setter.
struct SetterCase {
    const char* what;
    const char* code;                   // writes on self
    void (*setup)(CInstance*);
    void (*check)(const CInstance*);
};

// Speed 4 at direction 90 really means hspeed 0 and vspeed -4, so a 99 found afterwards shows that
// the setter left the components alone.
void Moving(CInstance* i)
{
    i->i_speed = 4;
    i->i_direction = 90;
    i->i_hspeed = 99;   // inconsistent on purpose: shows whether the components were recomputed
    i->i_vspeed = 99;
}
// Leaves the instance as constructed; the hspeed and vspeed rows rely on the other component being
// zero.
void Still(CInstance*) {}

TEST_F(BuiltinVars, InstanceSettersAndTheirSideEffects)
{
    const SetterCase cases[] = {
        {"direction -30 wraps to 330 and sets the components", "push.d -30\npop.v.d self.direction\n", Moving,
         [](const CInstance* i) {
             // -30 + 360 = 330. With speed 4, hspeed is 4 * cos 330 = 3.4641 and vspeed is -4 *
             // sin 330 = 2, positive because y grows downwards.
             EXPECT_EQ(i->i_direction, 330.0f);
             EXPECT_NEAR(i->i_hspeed, 3.4641016f, 1e-5);
             EXPECT_EQ(i->i_vspeed, 2.0f);
         }},
        {"direction 720 is 0", "push.i 720\npop.v.i self.direction\n", Moving,
         [](const CInstance* i) {
             EXPECT_EQ(i->i_direction, 0.0f);
             EXPECT_EQ(i->i_hspeed, 4.0f);
             EXPECT_EQ(i->i_vspeed, 0.0f);
         }},
        {"the same direction still recomputes", "push.i 90\npop.v.i self.direction\n", Moving,
         [](const CInstance* i) {
             // Writing the same direction must not return early, whereas the row for an unchanged
             // speed expects exactly that and keeps its 99.
             EXPECT_EQ(i->i_hspeed, 0.0f);
             EXPECT_EQ(i->i_vspeed, -4.0f);
         }},
        {"the same speed changes nothing", "push.i 4\npop.v.i self.speed\n", Moving,
         [](const CInstance* i) { EXPECT_EQ(i->i_hspeed, 99.0f); }},
        {"hspeed 3 gives direction 0 and speed 3", "push.i 3\npop.v.i self.hspeed\n", Still,
         [](const CInstance* i) {
             EXPECT_EQ(i->i_direction, 0.0f);
             EXPECT_EQ(i->i_speed, 3.0f);
         }},
        {"vspeed 2 gives direction 270", "push.i 2\npop.v.i self.vspeed\n", Still,
         [](const CInstance* i) {
             // A positive vspeed points down the room, which is 270 degrees, and with hspeed 0 the
             // speed is 2.
             EXPECT_EQ(i->i_direction, 270.0f);
             EXPECT_EQ(i->i_speed, 2.0f);
         }},
        {"alarm[12] is alarm 0", "push.i 7\npush.i.i 12\npop.v.i self.alarm[]\npush.i 3\npush.i.i 11\npop.v.i self.alarm[]\n",
         Still,
         [](const CInstance* i) {
             // The value is pushed before the index. Index 12 is past the last alarm and falls
             // back to element 0, while 11 is still in range and keeps its own slot.
             EXPECT_EQ(i->i_timer[0], 7);
             EXPECT_EQ(i->i_timer[11], 3);
         }},
        {"solid -1 is solid, timeline_running -1 stops", "push.i -1\npop.v.i self.solid\npush.i -1\npop.v.i self.timeline_running\n",
         [](CInstance* i) { i->i_timelinerunning = true; },
         [](const CInstance* i) {
             // The same -1 counts as true for solid and false for timeline_running, so these two
             // setters cannot share one conversion to bool.
             EXPECT_TRUE(i->i_solid);
             EXPECT_FALSE(i->i_timelinerunning);
         }},
        {"image_single -1 starts the animation", "push.i -1\npop.v.i self.image_single\n",
         [](CInstance* i) {
             i->i_imagespeed = 0;
             i->i_imageindex = 2;
         },
         [](const CInstance* i) {
             // Setup stopped the animation on frame 2: a negative value restores speed 1 but must
             // leave the frame where it was.
             EXPECT_EQ(i->i_imagespeed, 1.0f);
             EXPECT_EQ(i->i_imageindex, 2.0f);
         }},
        {"image_single 3 shows frame 3", "push.i 3\npop.v.i self.image_single\n", Still,
         [](const CInstance* i) {
             EXPECT_EQ(i->i_imagespeed, 0.0f);
             EXPECT_EQ(i->i_imageindex, 3.0f);
         }},
        {"image_blend -1 keeps all 32 bits", "push.i -1\npop.v.i self.image_blend\n", Still,
         [](const CInstance* i) { EXPECT_EQ(uint32_t(i->i_imageblend), 0xFFFFFFFFu); }},
        {"x = x queues nothing", "push.v self.x\npop.v.v self.x\n", [](CInstance* i) { i->i_bboxdirty = false; },
         [](const CInstance* i) { EXPECT_FALSE(i->i_bboxdirty); }},
        {"x = x + 1 marks the box", "push.v self.x\npush.i 1\nadd.i.v\npop.v.v self.x\n",
         [](CInstance* i) { i->i_bboxdirty = false; },
         [](const CInstance* i) {
             // Setup cleared the flag, so it can only have been set by the write that moved x from
             // 0 to 1. The row before shows that writing an equal x leaves it clear.
             EXPECT_TRUE(i->i_bboxdirty);
             EXPECT_EQ(i->i_x, 1.0f);
         }},
        {"path_position is clamped", "push.i 5\npop.v.i self.path_position\n", Still,
         [](const CInstance* i) { EXPECT_EQ(i->i_pathposition, 1.0f); }},
    };
    // Codes are added in table order, so row n runs code n in the loop below.
    std::vector<std::string> codes;
    for (const SetterCase& c : cases)
        codes.push_back(c.code);
    LoadCodes(codes);
    for (size_t n = 0; n < std::size(cases); ++n) {
        SCOPED_TRACE(cases[n].what);
        // Each row gets a new instance, so no row sees fields changed by an earlier one.
        CInstance* i = Make();
        cases[n].setup(i);
        Exec(int(n), i);
        cases[n].check(i);
    }
    EXPECT_TRUE(Errors().empty()) << Errors()[0];
}

TEST_F(BuiltinVars, InstanceGettersReadTheirTables)
{
    LoadCodes({"push.i.i 12\npush.v self.alarm[]\nret.v\n", "push.v self.image_single\nret.v\n"});
    CInstance* i = Make();
    i->i_timer[0] = 5;
    // Reading falls back like writing: index 12 gives alarm 0, here 5.
    EXPECT_EQ(RunReal(first_ + 0, i), 5.0);
    i->i_imagespeed = 0.5f;
    // image_single is worked out from the animation speed: with speed 0.5 it reads -1, and with
    // speed 0 it reads the current frame, 3 below.
    EXPECT_EQ(RunReal(first_ + 1, i), -1.0);
    i->i_imagespeed = 0;
    i->i_imageindex = 3;
    EXPECT_EQ(RunReal(first_ + 1, i), 3.0);
    // Values without an instance behind them, and a body that is not there.
    EXPECT_EQ(ReadReal("async_load"), -1.0);
    EXPECT_EQ(ReadReal("webgl_enabled"), 1.0);
    ScriptValue mass = Read("phy_mass", i);
    EXPECT_EQ(ValueKind(mass), uint32_t(VALUE_UNDEFINED));
    // No layer manager: no layer has the id, so the instance is on none.
    EXPECT_TRUE(Write("layer", i, RealValue(5)));
    EXPECT_EQ(ReadReal("layer", i), -1.0);
    // Instance variables of something that is not an instance fail instead of reading it.
    ScriptValue out;
    SetUnset(out);
    EXPECT_FALSE(g_BuiltinVariables[Variable_FindBuiltIn("x")].getter(nullptr, ARRAY_INDEX_NONE, &out));
}

TEST_F(BuiltinVars, DirectionThatIsNoNumberBecomesZero)
{
    LoadCodes({});
    CInstance* i = Make();
    // 1e300 is a finite double but lies far beyond the float range, so a test for infinity or NaN
    // on the double alone would let it through.
    for (double d : {std::numeric_limits<double>::infinity(), -std::numeric_limits<double>::infinity(),
                     std::numeric_limits<double>::quiet_NaN(), 1e300}) {
        i->i_speed = 2;
        EXPECT_TRUE(Write("direction", i, RealValue(d)));
        EXPECT_EQ(i->i_direction, 0.0f) << d;
        // With direction 0 the whole speed of 2 goes into hspeed, so the components were computed
        // from the replaced direction and not from the bad input.
        EXPECT_EQ(i->i_hspeed, 2.0f) << d;
    }
    // -1e-9 + 360 rounds to exactly 360 as a float. The direction has to stay below 360, so the
    // expected result is 0.
    EXPECT_TRUE(Write("direction", i, RealValue(-1e-9)));
    EXPECT_EQ(i->i_direction, 0.0f);
}

TEST_F(BuiltinVars, DepthEntersTheChangeListOnce)
{
    LoadCodes({"push.i 5\npop.v.i self.depth\npush.i 5\npop.v.i self.depth\npush.i 6\npop.v.i self.depth\n",
               "push.v self.depth\npop.v.v self.depth\n"});
    CInstance* a = Make();
    CInstance* b = Make();
    // Writes 5, 5 and 6 in one run: the field holds the newest value, yet the instance is listed
    // once, however often its depth changed.
    Exec(0, a);
    EXPECT_EQ(a->i_depth, 6.0f);
    EXPECT_EQ(g_DepthChanges.count, 1);
    EXPECT_TRUE(g_DepthChanges.Contains(a));
    // Writing b's own depth back is no change, so the count stays at the 1 that a left.
    Exec(1, b);
    EXPECT_EQ(g_DepthChanges.count, 1);
}

TEST_F(BuiltinVars, PhysicsWritesNeedAWorldThenABody)
{
    LoadCodes({"push.i 1\npop.v.i self.phy_position_x\n", "push.i 1\npop.v.i self.phy_rotation\n"});
    CInstance* i = Make();
    Exec(0, i);
    // A refused write reports twice: the setter gives its reason first, then the failed assignment
    // is reported as "Variable set failed".
    ASSERT_EQ(Errors().size(), 2u);
    EXPECT_EQ(Errors()[0], "Can not set any physics properties as physics has not been in this room.");
    EXPECT_TRUE(Contains(Errors()[1], "Variable set failed"));
    Errors().clear();
    // Nothing has added a physics world since the first run, yet phy_rotation reports the object's
    // missing physics instead of the room's.
    Exec(1, i);
    ASSERT_EQ(Errors().size(), 2u);
    EXPECT_EQ(Errors()[0],
              "Can not set the physics property for object \"obj_a\", as physics have not been enabled for this "
              "object.");
}

TEST_F(BuiltinVars, ArgumentsOfTheRunningScript)
{
    LoadCodes({
        "push.v self.argument5\nret.v\n",
        "push.i.i 20\npush.v self.argument[]\nret.v\n",
        "push.i 5\npush.i.i 20\npop.v.i self.argument[]\npush.v self.argument0\nret.v\n",
        "push.i 9\npop.v.i self.argument3\npush.v self.argument_count\nret.v\n",
        "push.i 1\npush.i.i 2\npop.v.i self.argument1[]\npush.i.i 2\npush.v self.argument1[]\nret.v\n",
    });
    // argumentN past the count reads undefined, quietly.
    ScriptValue r = RunWithArguments(0, {RealValue(1), RealValue(2), RealValue(3)});
    EXPECT_EQ(ValueKind(r), uint32_t(VALUE_UNDEFINED));
    EXPECT_EQ(LastError(), "");
    // argument[20] reads argument 20 of 21.
    std::vector<ScriptValue> many;
    // Argument n holds n * 10, so reading argument 20 must give 200; a fallback to argument 0
    // would give 0.
    for (int n = 0; n < 21; ++n)
        many.push_back(RealValue(n * 10));
    r = RunWithArguments(1, many);
    EXPECT_EQ(r.real, 200.0);
    // argument[20] = 5 writes argument 0.
    r = RunWithArguments(2, {RealValue(1)});
    // Reading and writing differ: index 20 with one argument given is written to argument 0, which
    // the code then reads back as 5.
    EXPECT_EQ(r.real, 5.0);
    // argumentN writes through the packed index into an array argument.
    r = RunWithArguments(4, {RealValue(0), RealValue(0)});
    // Argument 1 came in as the number 0; the write to its element 2 turns it into an array, and
    // reading that element gives the 1 back.
    EXPECT_EQ(r.real, 1.0);
    EXPECT_EQ(LastError(), "");
    // Writing an argument the script was not given is refused with the missing-argument error,
    // and nothing past the arguments is written.
    r = RunWithArguments(3, {RealValue(1), RealValue(2)});
    // The refused write does not stop the code: it goes on to return argument_count, which is
    // still 2.
    EXPECT_EQ(r.real, 2.0);
    EXPECT_TRUE(Contains(LastError(), "illegal access of argument, argument is not provided to script"));
    // Both error checks look for the same phrase, so the old text must go before the next run;
    // otherwise the second check could pass on the first error.
    g_ErrorsSuppressed = false;
    ReleaseErrorText(g_LastErrorText);
    g_LastErrorText = nullptr;
    // With no arguments at all, even the fallback to argument 0 has nothing to write to and is
    // refused.
    r = RunWithArguments(2, {});
    EXPECT_TRUE(Contains(LastError(), "illegal access of argument"));
}

TEST_F(BuiltinVars, RoomTablesUseElementZeroOutsideTheirRange)
{
    LoadCodes({
        "push.d 10.5\npop.v.d self.view_wport\npush.d 11.5\npush.i.i 3\npop.v.d self.view_wport[]\n",
        "push.d 4.5\npush.i.i 9\npop.v.d self.background_x[]\npush.v self.background_x\nret.v\n",
        "push.v self.instance_count\nconv.v.i\npush.v self.instance_id[]\nret.v\n",
    });
    Exec(0, nullptr);
    // Halves go to the even neighbour: 10.5 becomes 10 and 11.5 becomes 12. The write without an
    // index lands in view 0.
    EXPECT_EQ(room_->views[0].portW, 10);
    EXPECT_EQ(room_->views[3].portW, 12);
    // Index 9 is outside the background table, so the value goes to background 0, where the plain
    // read finds it.
    EXPECT_EQ(RunReal(first_ + 1, nullptr), 4.5);
    EXPECT_EQ(room_->backgrounds[0].x, 4.5f);
    CInstance* a = Make();
    Make();
    // With two instances the code reads instance_id[2], one past the last. This table does not
    // fall back to element 0 but gives -4, as it does for -1 below.
    EXPECT_EQ(RunReal(first_ + 2, nullptr), -4.0);
    EXPECT_EQ(ReadReal("instance_id", nullptr, 0), double(a->i_id));
    EXPECT_EQ(ReadReal("instance_id", nullptr, -1), -4.0);
}

TEST_F(BuiltinVars, RoomSpeedRefusesSpeedsBelowOne)
{
    LoadCodes({"push.d 0.4\npop.v.d self.room_speed\n", "push.d 0.6\npop.v.d self.room_speed\n"});
    room_->speed = 30;
    // 0.4 rounds to 0 and is refused, so the room keeps its 30. The detailed reason goes to the
    // last error text, and the error list gets just the failed assignment.
    Exec(0, nullptr);
    EXPECT_EQ(room_->speed, 30);
    EXPECT_TRUE(Contains(LastError(), "Trying to set the room speed to a value <= 0."));
    ASSERT_EQ(Errors().size(), 1u);
    EXPECT_TRUE(Contains(Errors()[0], "Variable set failed"));
    // 0.6 rounds to 1 and passes; the room keeps the truncated 0.
    Exec(1, nullptr);
    EXPECT_EQ(room_->speed, 0);
    // Version-2 games set the game speed.
    g_GameHeader.version2 = true;
    EXPECT_TRUE(Write("room_speed", nullptr, RealValue(45)));
    EXPECT_EQ(ReadReal("room_speed"), 45.0);
    // The timer and the header flag are globals that TearDown does not reset, so they are put back
    // here.
    g_GameTimer.SetFPS(0);
    g_GameHeader.version2 = false;
}

TEST_F(BuiltinVars, LivesAndHealthEventsFireWhenTheyRunOut)
{
    LoadCodes({"push.i 0\npop.v.i self.lives\n", "push.i -1\npop.v.i self.lives\n", "push.i 0\npop.v.i self.health\n",
               "push.d 0.2\npop.v.d self.health\n", "push.d 2.5\npop.v.d self.score\n"});
    // The events need an instance of obj_a to run on; without one g_TestCount would stay 0 in
    // every step.
    Make();
    // before and health are the values held ahead of the write, and events is the number of event
    // runs expected. An event needs a crossing from above zero to zero or below: lives going from
    // 0 to -1 were already gone, and health at 0.2 is still left.
    struct Step {
        int code;
        int before;
        double health;
        int events;
    } steps[] = {
        {0, 1, 0, 1},   // lives 1 -> 0
        {1, 0, 0, 0},   // lives 0 -> -1
        {2, 0, 5, 1},   // health 5 -> 0
        {3, 0, 0.5, 0}, // health 0.5 -> 0.2
    };
    for (const Step& s : steps) {
        // The start values are written to the globals directly, because going through the setters
        // could fire the events being counted.
        g_RunGlobals.lives = s.before;
        g_RunGlobals.health = s.health;
        g_TestCount = 0;
        Exec(s.code, nullptr);
        EXPECT_EQ(g_TestCount, s.events) << "code " << s.code;
    }
    Exec(4, nullptr);
    // The score is a whole number: 2.5 is kept as 2, so rounding halves upwards would fail here.
    EXPECT_EQ(g_RunGlobals.score, 2);
}

TEST_F(BuiltinVars, TextsAndConvertedPayloads)
{
    LoadCodes({"push.i 3\npop.v.i self.caption_score\n", "push.s \"Points\"\npop.v.s self.caption_lives\n",
               "push.i 1\npop.v.i self.error_occurred\n", "push.i 5\npop.v.i self.transition_kind\n"});
    Exec(0, nullptr);
    // A number written to a caption leaves it empty; it is not turned into the text "3".
    EXPECT_EQ(ReadText("caption_score"), "");
    Exec(1, nullptr);
    EXPECT_EQ(ReadText("caption_lives"), "Points");
    // The setters convert like every other one: an integer 1 is 1, not its raw bits.
    Exec(2, nullptr);
    EXPECT_EQ(ReadReal("error_occurred"), 1.0);
    Exec(3, nullptr);
    // The 5 written to transition_kind is not kept: the variable still reads 0.
    EXPECT_EQ(ReadReal("transition_kind"), 0.0);
    for (const char* directory : {"working_directory", "program_directory", "temp_directory", "game_save_id"}) {
        const std::string text = ReadText(directory);
        // An assertion that ends the test, because back() on an empty string is undefined.
        ASSERT_FALSE(text.empty()) << directory;
        EXPECT_EQ(text.back(), '/') << directory;
    }
    EXPECT_EQ(ReadReal("font_texture_page_size"), 1024.0);
}

// Has static storage so that the lambda in the next test can write it without a capture.
int32_t s_lastChar = 0;

TEST_F(BuiltinVars, LastCharacterTakesTheFirstByteAsSigned)
{
    // The whole link table is saved, since the replaced function would otherwise stay in place for
    // later tests.
    const BuiltinVarLink saved = g_BuiltinVarLink;
    g_BuiltinVarLink.setLastChar = [](int32_t c) { s_lastChar = c; };
    LoadCodes({"push.s \"\xC3\xA9t\xC3\xA9\"\npop.v.s self.keyboard_lastchar\n", "push.i 5\npop.v.i self.keyboard_lastchar\n"});
    Exec(0, nullptr);
    // The text starts with byte 0xC3, which is 195, or 195 - 256 = -61 as a signed byte. The bytes
    // after it are ignored.
    EXPECT_EQ(s_lastChar, -61);
    // 99 is a marker: writing the number 5 must not reach setLastChar, so the marker has to
    // survive.
    s_lastChar = 99;
    Exec(1, nullptr);
    EXPECT_EQ(s_lastChar, 99);
    g_BuiltinVarLink = saved;
}

}  // namespace
