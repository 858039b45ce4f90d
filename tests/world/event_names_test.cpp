// Display names of events and keys as error reports print them, at the edges of their tables.
#include <gtest/gtest.h>

#include <string>

#include "world/events/perform_event.h"

namespace {

struct NameCase {
    int32_t type, number;
    const char* name;
};

TEST(EventNames, EdgesOfTheTables)
{
    // Expected names are matched to the character, so the leading space and closed-up digit of "
    // Step Event2" count. Subtypes are offset per group: other event 25 is user event 25 - 10 =
    // 15, and 47 is view 47 - 40 = 7. Type 7 has two prefixes, so its unnamed numbers differ too:
    // 59 falls under "Other Event" and 64 under "Async Event".
    const NameCase cases[] = {
        {0, 0, "Create Event"},
        {2, 11, "Alarm Event for alarm 11"},
        {3, 2, " Step Event2"},
        {5, 65, "Keyboard Event for A-key Key"},
        {6, 20, "Mouse Event for <unknown>"},
        {6, 21, "Mouse Event for Joystick 1 Button 1"},
        {6, 34, "Mouse Event for Joystick 2 Down"},
        {6, 43, "Mouse Event for Joystick 2 Button 8"},
        {6, 58, "Mouse Event for Glob Middle Released"},
        {6, 61, "Mouse Event for Mouse Wheel Down"},
        {6, -1, "Mouse Event for <unknown>"},
        {7, 25, "Other Event: User Defined 15"},
        {7, 47, "Other Event: Outside View 7"},
        {7, 59, "Other Event: <unknown>"},
        {7, 64, "Async Event: <unknown>"},
        {7, 72, "Async Event: Save-Load"},
        {7, 76, "Async Event: <unknown>"},
        {9, 96, "Key Press Event for Keypad-0 Key"},
        {10, 13, "Key Release Event for <Enter> Key"},
        {12, 0, "<Unknown Event>"},
        {14, 0, "PreCreate Event"},
    };
    for (const NameCase& c : cases)
        EXPECT_EQ(std::string(Event_GetName(c.type, c.number)), c.name) << c.type << "," << c.number;
}

TEST(EventNames, KeyNames)
{
    EXPECT_EQ(std::string(Event_GetKeyName(122)), "F11");
    EXPECT_EQ(std::string(Event_GetKeyName(128)), "<unknown>");
    EXPECT_EQ(std::string(Event_GetKeyName(48)), "0-key");
    // 108 is a gap inside the named codes, since 122 above it still has a name.
    EXPECT_EQ(std::string(Event_GetKeyName(108)), "<unknown>");
    // A negative code must get the fallback name as well, not be used as an index.
    EXPECT_EQ(std::string(Event_GetKeyName(-5)), "<unknown>");
}

}  // namespace
