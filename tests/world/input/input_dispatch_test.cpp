// Keyboard and mouse event dispatch over a loaded game whose events note themselves through
// a test built-in, with instances on sprite doubles: key events per frame, the order of the
// button events, positional events only under the pointer, enter and leave once, and
// instances made during a pass.
#include <gtest/gtest.h>

#include "platform/input/input_state.h"
#include "script/value.h"
#include "vm/calls/arg_getters.h"
#include "vm/calls/builtin_table.h"
#include "world/gamefile/chunk_table.h"
#include "world/events/event_list.h"
#include "world/gamefile/header.h"
#include "world/input/input_dispatch.h"
#include "world/instances/instance.h"
#include "world/instance_support.h"
#include "world/instances/object.h"
#include "world/events/perform_event.h"

#include <cstring>
#include <string>
#include <vector>

namespace {

std::vector<std::string> s_notes;

// test_note(n): records "<instance id>:<n>" for the running instance.
void Note(ScriptValue*, CInstance* self, CInstance*, int argc, ScriptValue* args)
{
    s_notes.push_back(std::to_string(self ? self->i_id : -1) + ":" + std::to_string(argc > 0 ? GetArgInt32(args, 0) : -1));
}

void RegisterNote() { Function_Add("test_note", Note, 1, 0); }

// An event block that notes the number.
std::string NoteEvent(const std::string& event, int number)
{
    return "  event " + event + "\n    push.i " + std::to_string(number) + "\n    conv.i.v\n    call.i test_note 1\n"
           "    popz.v\n  end\n";
}

class InputDispatch : public WorldTest {
protected:
    // The hook has to be set before a game is loaded. Nothing polls the platform here, so the
    // input flags a test sets stay until it changes them, however often the handlers run.
    void SetUp() override
    {
        WorldTest::SetUp();
        g_LoaderHooks.registerBuiltins = RegisterNote;
        IO_ResetState();
        s_notes.clear();
    }
    void TearDown() override
    {
        s_notes.clear();
        WorldTest::TearDown();
    }
    // Loads the objects (obj_0, obj_1, ...) and rebuilds the event lists.
    void LoadObjects(const std::vector<std::string>& bodies)
    {
        std::string text = "name dispatch\n";
        for (size_t i = 0; i < bodies.size(); ++i)
            text += "object obj_" + std::to_string(i) + "\n" + bodies[i] + "end\n";
        text += "room rm\nend\n";
        Build(text);
        ASSERT_TRUE(Load()) << Refusal();
        Object_BuildEventLists();
    }
    std::vector<std::string> Take()
    {
        std::vector<std::string> notes = s_notes;
        s_notes.clear();
        return notes;
    }
};

using Notes = std::vector<std::string>;

// The noted numbers are event type * 1000 + subtype: 5 is held, 9 pressed and 10 released. Subtype
// 0 stands for no key and 1 for any key.
TEST_F(InputDispatch, KeyboardEventsPerFrame)
{
    LoadObjects({NoteEvent("keyboard 65", 5065) + NoteEvent("keypress 65", 9065) + NoteEvent("keyrelease 65", 10065) +
                 NoteEvent("keyboard 0", 5000) + NoteEvent("keypress 0", 9000) + NoteEvent("keyrelease 0", 10000) +
                 NoteEvent("keyboard 1", 5001) + NoteEvent("keyboard 7", 5007)});
    CInstance* a = NewInstance(0);
    const std::string id = std::to_string(a->i_id) + ":";

    HandleKeyboard();
    EXPECT_EQ(Take(), (Notes{id + "5000", id + "9000", id + "10000"})) << "a keyless frame";

    g_InputFrame.keyPressed[65] = g_InputFrame.keyDown[65] = 1;
    g_InputFrame.keyDown[7] = 1;   // codes below 8 send no per-key events
    // The held key brings the any-key event 5001 in place of 5000. The no-key release 10000 is
    // still sent because nothing was released, and the events of key 65 come before both.
    HandleKeyboard();
    EXPECT_EQ(Take(), (Notes{id + "5065", id + "9065", id + "5001", id + "10000"}));
    g_InputFrame.keyPressed[65] = 0;
    HandleKeyboard();
    EXPECT_EQ(Take(), (Notes{id + "5065", id + "5001", id + "9000", id + "10000"}));
    // Key 7 is still down, yet the next frame sends 5000 and not 5001: codes below 8 do not count
    // as a held key either.
    g_InputFrame.keyDown[65] = 0;
    g_InputFrame.keyReleased[65] = 1;
    HandleKeyboard();
    EXPECT_EQ(Take(), (Notes{id + "10065", id + "5000", id + "9000"}));
}

TEST_F(InputDispatch, LeftPressOrderInBothModes)
{
    std::string events;
    for (int subtype : {0, 3, 4, 7, 12, 13, 50, 53, 56})
        events += NoteEvent("mouse " + std::to_string(subtype), subtype);
    LoadObjects({events});
    Object_Data(0)->spriteIndex = NewSprite({0, 0, 9, 9}, 0, 0);
    NewInstance(0, 0, 0);
    auto subtypes = [&] {
        std::vector<std::string> out;
        for (const std::string& n : Take())
            out.push_back(n.substr(n.find(':') + 1));
        return out;
    };

    // The same input is handled twice. The older mode sends the held events 0 and 50 before the
    // pressed ones 4, 12 and 53; version 2 sends the pressed ones first.
    g_InputFrame.buttonPressed[0][0] = g_InputFrame.buttonDown[0][0] = 1;
    HandleMouseAt(5, 5);
    EXPECT_EQ(subtypes(), (Notes{"0", "50", "4", "12", "53"}));
    g_GameHeader.version2 = true;
    HandleMouseAt(5, 5);
    EXPECT_EQ(subtypes(), (Notes{"4", "12", "53", "0", "50"}));
    // The flag is global, and the release checks below belong to the older mode.
    g_GameHeader.version2 = false;

    g_InputFrame.buttonPressed[0][0] = g_InputFrame.buttonDown[0][0] = 0;
    g_InputFrame.buttonReleased[0][0] = 1;
    HandleMouseAt(50, 50);   // off the instance: the global events only
    EXPECT_EQ(subtypes(), (Notes{"13", "56"}));
    // Over the instance its own release event 7 joins the global 13 and 56, and so does 3, the
    // no-button event, since the button is no longer down.
    HandleMouseAt(5, 5);
    EXPECT_EQ(subtypes(), (Notes{"3", "7", "13", "56"}));
}

TEST_F(InputDispatch, EnterAndLeaveOnceAndOnlyUnderThePointer)
{
    LoadObjects({NoteEvent("mouse 10", 10) + NoteEvent("mouse 11", 11), NoteEvent("mouse 10", 10)});
    // The box covers 0 to 9 from the instance's position, so a is hit at x = 5, b at x = 105 and
    // neither at x = 50.
    Object_Data(0)->spriteIndex = NewSprite({0, 0, 9, 9}, 0, 0);
    Object_Data(1)->spriteIndex = Object_Data(0)->spriteIndex;
    CInstance* a = NewInstance(0, 0, 0);
    CInstance* b = NewInstance(1, 100, 0);
    const std::string ida = std::to_string(a->i_id) + ":", idb = std::to_string(b->i_id) + ":";

    Dispatch_MouseEnterLeave(50, 50);
    EXPECT_EQ(Take(), Notes{}) << "new instances start outside";
    Dispatch_MouseEnterLeave(5, 5);
    EXPECT_EQ(Take(), Notes{ida + "10"});
    Dispatch_MouseEnterLeave(6, 6);
    EXPECT_EQ(Take(), Notes{}) << "staying on it sends nothing";
    // Both instances change in one call, and b's enter is noted before a's leave although a was
    // made first.
    Dispatch_MouseEnterLeave(105, 5);
    EXPECT_EQ(Take(), (Notes{idb + "10", ida + "11"}));
    b->i_marked = true;
    // The previous call took the pointer off a, so coming back sends its enter event again.
    Dispatch_MouseEnterLeave(5, 5);
    EXPECT_EQ(Take(), Notes{ida + "10"}) << "marked instances are left alone";
}

// The pointer sits on the instance's own position, so the absence of 3 shows that an instance
// without a sprite is not hit, while the wheel event reaches it all the same. 60 stays silent
// because just the downward flag is set.
TEST_F(InputDispatch, WheelAndMissingSprites)
{
    LoadObjects({NoteEvent("mouse 60", 60) + NoteEvent("mouse 61", 61) + NoteEvent("mouse 3", 3)});
    CInstance* a = NewInstance(0, 0, 0);   // no sprite: never under the pointer
    g_InputFrame.wheelDown[0] = 1;
    HandleMouseAt(0, 0);
    EXPECT_EQ(Take(), Notes{std::to_string(a->i_id) + ":61"});
}

}  // namespace
