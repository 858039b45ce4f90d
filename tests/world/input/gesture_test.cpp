// The gesture recogniser by frames: a fixed clock and 100 dots per inch, fingers set directly
// in the input state (devices 0 and 1), and a game whose gesture events note their subtype
// and the event map they see in event_data.
#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <string>
#include <vector>

#include "data/ds_map.h"
#include "data/ds_native.h"
#include "platform/input/input_state.h"
#include "script/value.h"
#include "vm/calls/arg_getters.h"
#include "vm/calls/builtin_table.h"
#include "world/events/async_dispatch.h"
#include "world/gamefile/chunk_table.h"
#include "world/events/event_list.h"
#include "world/input/gesture.h"
#include "world/gamefile/header.h"
#include "world/instances/instance.h"
#include "world/instance_support.h"
#include "world/instances/object.h"

namespace {

// One gesture event as the running instance saw it. The map is copied during the event because it
// does not outlast it: g_EventData is -1 again afterwards.
struct Note {
    int32_t instance;
    int32_t subtype;
    std::map<std::string, double> map;
};

std::vector<Note> s_notes;
int64_t s_now = 0;
// The built-ins are plain functions without a context argument, so Spawn reaches the running
// fixture's NewInstance through this pointer.
WorldTest* s_fixture = nullptr;

int64_t FixedNow() { return s_now; }
float FixedDpi() { return 100.0f; }

void NoteEvent(ScriptValue*, CInstance* self, CInstance*, int, ScriptValue* args)
{
    Note n{self ? self->i_id : -1, GetArgInt32(args, 0), {}};
    if (CDS_Map* map = DsMap_Get(g_EventData))
        map->ForEach([&](const CDS_MapEntry& e) { n.map[e.key.str && e.key.str->text ? e.key.str->text : ""] = e.value.real; });
    s_notes.push_back(n);
}

void Spawn(ScriptValue*, CInstance*, CInstance*, int, ScriptValue*) { s_fixture->NewInstance(1, 0, 0); }

void Register()
{
    Function_Add("test_note", NoteEvent, 1, 0);
    Function_Add("test_spawn", Spawn, 0, 0);
}

// Assembly text of one event that passes its subtype to test_note and drops the result. The extra
// code follows the note, so a spawning event is noted before the new instance exists.
std::string Event(int subtype, const std::string& extra = "")
{
    return "  event gesture " + std::to_string(subtype) + "\n    push.i " + std::to_string(subtype) +
           "\n    conv.i.v\n    call.i test_note 1\n    popz.v\n" + extra + "  end\n";
}

std::string AllGlobalEvents()
{
    std::string body;
    for (int k = 0; k <= 12; ++k)
        body += Event(64 + k);
    return body;
}

struct Finger {
    bool down;
    int32_t x, y;
};

class Gestures : public WorldTest {
protected:
    // The hook has to be in place before LoadObjects loads a game that calls the built-ins. The
    // clock and resolution in use are saved before they are replaced, and TearDown puts them back.
    void SetUp() override
    {
        WorldTest::SetUp();
        s_fixture = this;
        g_LoaderHooks.registerBuiltins = Register;
        IO_ResetState();
        s_notes.clear();
        s_now = 0;
        saved_ = g_GestureEnvironment;
        g_GestureEnvironment = {FixedNow, FixedDpi, FixedDpi};
        g_GestureSettings = {};
        g_GameHeader.version2 = true;
    }
    void TearDown() override
    {
        Gesture_Shutdown();
        g_GestureEnvironment = saved_;
        g_GestureSettings = {};
        g_GameHeader.version2 = false;
        s_notes.clear();
        WorldTest::TearDown();
    }
    // Body i becomes object index i, the number NewInstance and Object_Data take. The event lists
    // are built once the objects are loaded, and the version flag is set again so that the loaded
    // header does not decide it.
    void LoadObjects(const std::vector<std::string>& bodies)
    {
        std::string text = "name gestures\n";
        for (size_t i = 0; i < bodies.size(); ++i)
            text += "object obj_" + std::to_string(i) + "\n" + bodies[i] + "end\n";
        text += "room rm\nend\n";
        Build(text);
        ASSERT_TRUE(Load()) << Refusal();
        Object_BuildEventLists();
        g_GameHeader.version2 = true;
    }
    // One frame after dt microseconds with the fingers of devices 0 and 1.
    void Frame(int64_t dt, Finger f0, Finger f1 = {false, 0, 0})
    {
        // The clock moves before the recogniser runs, so dt is the time since the previous frame.
        // A lifted finger still has a position, which serves as the release point.
        s_now += dt;
        const Finger fingers[2] = {f0, f1};
        for (int d = 0; d < 2; ++d) {
            g_InputFrame.buttonDown[d][0] = fingers[d].down ? 1 : 0;
            g_InputFrame.deviceX[d] = fingers[d].x;
            g_InputFrame.deviceY[d] = fingers[d].y;
        }
        Gesture_Process();
    }
    std::vector<Note> Take()
    {
        std::vector<Note> notes = s_notes;
        s_notes.clear();
        return notes;
    }
    static std::vector<int32_t> Subtypes(const std::vector<Note>& notes)
    {
        std::vector<int32_t> out;
        for (const Note& n : notes)
            out.push_back(n.subtype);
        return out;
    }
    GestureEnvironment saved_ = {};
};

using Ints = std::vector<int32_t>;

// With counting on, each release sends a tap at once. With it off, the first release is silent and
// the second sends the double tap alone.
TEST_F(Gestures, TapsAndDoubleTapsWithAndWithoutCounting)
{
    LoadObjects({AllGlobalEvents()});
    NewInstance(0);
    struct Row {
        bool counting;
        Ints second;          // events at the second release
    };
    for (const Row& row : {Row{true, {64, 65}}, Row{false, {65}}}) {
        SCOPED_TRACE(row.counting);
        g_GestureSettings.tapCount = row.counting;
        Frame(0, {true, 40, 40});
        EXPECT_TRUE(Take().empty());
        Frame(16000, {false, 40, 40});
        const std::vector<Note> first = Take();
        if (row.counting) {
            ASSERT_EQ(Subtypes(first), Ints{64});
            EXPECT_EQ(first[0].map.at("tapcount"), 1);
            EXPECT_EQ(first[0].map.at("rawposX"), 40);
            EXPECT_EQ(first[0].map.at("touch"), 0);
        } else {
            EXPECT_TRUE(first.empty());
        }
        Frame(16000, {true, 41, 40});
        EXPECT_TRUE(Take().empty());
        Frame(16000, {false, 41, 40});
        const std::vector<Note> second = Take();
        ASSERT_EQ(Subtypes(second), row.second);
        if (row.counting)
            EXPECT_EQ(second[0].map.at("tapcount"), 2);
        // Ten frames of 20 ms with the finger up, 0.2 s in all, let the double-tap time run out.
        // This also keeps the next row's first press apart from these taps.
        for (int i = 0; i < 10; ++i)
            Frame(20000, {false, 41, 40});
        EXPECT_TRUE(Take().empty()) << "nothing after the double-tap time";
        EXPECT_EQ(g_EventData, -1);
    }
}

TEST_F(Gestures, HeldPressDragsAndAFastReleaseFlicks)
{
    LoadObjects({AllGlobalEvents()});
    NewInstance(0);
    Frame(0, {true, 10, 10});
    // Three frames of 50 ms bring the hold to 0.15 s; the fourth reaches 0.2 s, and time alone
    // starts the drag.
    for (int i = 0; i < 3; ++i)
        Frame(50000, {true, 10, 10});
    EXPECT_TRUE(Take().empty()) << "still undecided at 0.15 s";
    Frame(50000, {true, 10, 10});
    std::vector<Note> notes = Take();
    ASSERT_EQ(Subtypes(notes), Ints{66}) << "held past the drag time without moving";
    EXPECT_EQ(notes[0].map.at("diffX"), 0);
    const double gesture = notes[0].map.at("gesture");

    // Going from x = 10 to 30 gives a raw difference of 20, and the room difference is the same
    // because nothing scales the view here. The start position stays at 10.
    Frame(16000, {true, 30, 12});
    notes = Take();
    ASSERT_EQ(Subtypes(notes), Ints{67});
    EXPECT_EQ(notes[0].map.at("rawdiffX"), 20);
    EXPECT_EQ(notes[0].map.at("diffX"), 20);
    EXPECT_EQ(notes[0].map.at("rawstartposX"), 10);
    Frame(16000, {true, 30, 12});
    EXPECT_TRUE(Take().empty()) << "no dragging event without motion";

    // 50 pixels in 16 ms is half an inch at about 31 inches per second, so the release counts as a
    // flick. The drag end comes first, then the flick, both with the drag's gesture number.
    Frame(16000, {true, 80, 12});
    Take();
    Frame(16000, {false, 80, 12});
    notes = Take();
    ASSERT_EQ(Subtypes(notes), (Ints{68, 69}));
    EXPECT_EQ(notes[0].map.at("isflick"), 1);
    EXPECT_EQ(notes[0].map.at("gesture"), gesture);
    EXPECT_EQ(notes[1].map.at("gesture"), gesture);
}

TEST_F(Gestures, ASlowReleaseIsNoFlick)
{
    LoadObjects({AllGlobalEvents()});
    NewInstance(0);
    Frame(0, {true, 10, 10});
    Frame(200000, {true, 10, 10});
    // One pixel in half a second is 0.02 inch per second. The release then comes at the same
    // place, so the drag ends without a flick event.
    Frame(500000, {true, 11, 10});
    Take();
    Frame(16000, {false, 11, 10});
    const std::vector<Note> notes = Take();
    ASSERT_EQ(Subtypes(notes), Ints{68});
    EXPECT_EQ(notes[0].map.at("isflick"), 0);
}

// Keeps the subtypes from "from" to "to", both included, in their order. Two fingers can also tap
// and drag on their own, and those events would get in the way of the pinch and rotation checks.
std::vector<Note> Only(const std::vector<Note>& notes, int32_t from, int32_t to)
{
    std::vector<Note> out;
    for (const Note& n : notes)
        if (n.subtype >= from && n.subtype <= to)
            out.push_back(n);
    return out;
}

TEST_F(Gestures, PinchTowardsAStillFingerAndNoneForParallelMotion)
{
    LoadObjects({AllGlobalEvents()});
    NewInstance(0);
    Frame(0, {true, 100, 100}, {true, 200, 100});
    Frame(16000, {true, 100, 100}, {true, 192, 100});   // 0.08 inch: not yet
    // Now the finger is 20 pixels, 0.2 inch, from its start: enough to create the pinch, but the
    // start event waits for the next frame.
    Frame(16000, {true, 100, 100}, {true, 180, 100});
    EXPECT_TRUE(Only(Take(), 70, 76).empty()) << "created now, started next frame";
    Frame(16000, {true, 100, 100}, {true, 170, 100});
    std::vector<Note> notes = Only(Take(), 70, 76);
    ASSERT_EQ(Subtypes(notes), Ints{70});
    EXPECT_EQ(notes[0].map.at("rawmidpointX"), 135);
    EXPECT_EQ(notes[0].map.at("touch2"), 1);
    Frame(16000, {true, 100, 100}, {true, 160, 100});
    notes = Only(Take(), 70, 76);
    ASSERT_EQ(Subtypes(notes), Ints{71});
    // The distance went from 70 at the start event to 60. On this first step the previous frame is
    // also the start, so both scales agree; the 100 pixels at touch-down play no part.
    EXPECT_NEAR(notes[0].map.at("relativescale"), 60.0 / 70.0, 1e-5);
    EXPECT_NEAR(notes[0].map.at("absolutescale"), 60.0 / 70.0, 1e-5);
    Frame(16000, {true, 100, 100}, {false, 160, 100});
    EXPECT_EQ(Subtypes(Only(Take(), 70, 76)), Ints{73}) << "a lifted finger ends the pinch";

    Gesture_Shutdown();
    Frame(16000, {false, 0, 0});
    Frame(0, {true, 100, 100}, {true, 200, 100});
    for (int step = 1; step <= 5; ++step)
        Frame(16000, {true, 100 + 10 * step, 100}, {true, 200 + 10 * step, 100});
    EXPECT_TRUE(Only(Take(), 70, 76).empty()) << "fingers moving the same way make no pinch";
}

// The two fingers 400 pixels apart around (300, 300), their line at the angle in degrees.
void Turn(double degrees, Finger* f0, Finger* f1)
{
    // 57.295776 is the number of degrees in a radian. At 0 the fingers are at (300, 100) and (300,
    // 500), the second straight below the first as y grows downwards; positive angles move it to
    // the right.
    const double r = degrees / 57.295776, dx = 200 * std::sin(r), dy = 200 * std::cos(r);
    *f0 = {true, int32_t(std::lround(300 - dx)), int32_t(std::lround(300 - dy))};
    *f1 = {true, int32_t(std::lround(300 + dx)), int32_t(std::lround(300 + dy))};
}

TEST_F(Gestures, RotationAcrossTheDownwardDirectionInBothSenses)
{
    LoadObjects({AllGlobalEvents()});
    NewInstance(0);
    for (double sense : {1.0, -1.0}) {
        SCOPED_TRACE(sense);
        Finger a, b;
        // The loop below goes on from -3 to 15 degrees, passing 0 between its second and third
        // steps. An angle that wrapped there would show as a jump of nearly 360 instead of 2.
        Turn(-5 * sense, &a, &b);
        Frame(16000, a, b);
        // 2 degrees every 40 ms: 10 degrees in 0.2 s, then on across the downward direction.
        std::vector<Note> events;
        for (int i = 1; i <= 10; ++i) {
            Turn((-5 + 2 * i) * sense, &a, &b);
            Frame(40000, a, b);
            for (const Note& n : Only(Take(), 74, 76))
                events.push_back(n);
        }
        ASSERT_FALSE(events.empty());
        EXPECT_EQ(events[0].subtype, 74);
        double sum = 0;
        for (size_t i = 1; i < events.size(); ++i) {
            EXPECT_EQ(events[i].subtype, 75);
            // Rounding to whole pixels can shift the line by one pixel in 400, about 0.14 degrees,
            // in each of the two frames compared, which the 0.3 allows for.
            EXPECT_NEAR(events[i].map.at("relativeangle"), 2 * sense, 0.3) << "a small step at every frame";
            sum += events[i].map.at("relativeangle");
            EXPECT_NEAR(events[i].map.at("absoluteangle"), sum, 1e-3);
        }
        a.down = false;
        Frame(16000, a, b);
        const std::vector<Note> end = Only(Take(), 74, 76);
        ASSERT_EQ(Subtypes(end), Ints{76});
        EXPECT_NEAR(end[0].map.at("absoluteangle"), sum, 1e-3);
        Frame(16000, {false, 0, 0});
        Take();
    }
}

TEST_F(Gestures, InstancesUnderTheGestureAndOnesMadeDuringAnEvent)
{
    // obj_0 sits under the tap and spawns an obj_1 at its tap; obj_1 has the global tap and
    // double-tap events.
    LoadObjects({Event(0, "    call.i test_spawn 0\n    popz.v\n"), Event(64) + Event(65)});
    Object_Data(0)->spriteIndex = NewSprite({0, 0, 9, 9}, 0, 0);
    CInstance* under = NewInstance(0, 0, 0);
    NewInstance(0, 100, 100);     // not under the finger
    Frame(0, {true, 5, 5});
    Frame(16000, {false, 5, 5});
    Frame(16000, {true, 5, 5});
    ASSERT_EQ(Subtypes(Take()), Ints{0});
    // The first tap made one obj_1, too late to get that tap. This release notes 0 and makes
    // another; the older one alone takes the tap (64), then both take the double tap (65, 65).
    Frame(16000, {false, 5, 5});
    const std::vector<Note> notes = Take();
    ASSERT_EQ(Subtypes(notes), (Ints{0, 64, 65, 65}))
        << "the first spawned instance gets the second tap; both get the double tap";
    EXPECT_EQ(notes[0].instance, under->i_id);

    g_GameHeader.version2 = false;
    Frame(16000, {true, 5, 5});
    Frame(16000, {false, 5, 5});
    EXPECT_TRUE(Take().empty()) << "older games get no gesture events";
}

}  // namespace
