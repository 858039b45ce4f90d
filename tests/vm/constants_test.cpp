// The constant table: built-in constants by name, the rows that follow the game's version and
// the native-call switch, resources winning over constants, the game's own constants and the
// name rule.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "script/value.h"
#include "vm/variables/builtin_variables.h"
#include "vm/values/constants.h"

namespace {

std::vector<std::string> s_messages;
void KeepMessage(const char* text) { s_messages.emplace_back(text); }

class ConstantsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        s_messages.clear();
        Constant_Free();   // a game another test loaded leaves its table behind
        savedMessage_ = g_ShowMessage;
        g_ShowMessage = KeepMessage;
    }
    void TearDown() override
    {
        Constant_Free();
        g_ShowMessage = savedMessage_;
        for (auto& find : g_ConstantResourceFind)
            find = nullptr;
    }
    // The looked-up value as a real; NaN for another kind.
    static double Lookup(const char* name, bool* found = nullptr)
    {
        ScriptValue v;
        SetUndefined(v);
        const bool hit = Constant_Lookup(name, &v);
        if (found)
            *found = hit;
        const double d = ValueKind(v) == VALUE_REAL ? v.real : NAN;
        ReleaseValue(v);
        return d;
    }
    void (*savedMessage_)(const char*) = nullptr;
};

TEST_F(ConstantsTest, BuiltinsByName)
{
    Constant_InitBuiltins(false, false, false);
    struct Case {
        const char* name;
        double value;
    } const cases[] = {
        {"c_red", 255},          {"vk_f11", 128},        {"vk_f12", 129},
        {"self", -1},            {"local", -7},          {"pi", double(3.14159265358979323846f)},
        {"ev_clean_up", 12},     {"c_orange", 4235519},  {"buffer_text", 13},
        {"os_psp", 2},           {"dll_stdcall", 1},     {"ugc_match_ControllerBindings", 11},
        {"audio_3d", 2},         {"cr_size_all", -22},   {"noone", -4},
    };
    for (const Case& c : cases) {
        bool found = false;
        EXPECT_EQ(Lookup(c.name, &found), c.value) << c.name;
        EXPECT_TRUE(found) << c.name;
    }
    // 515 rows, of which 35 only in version-2 games and two only while native calls are allowed.
    EXPECT_EQ(g_Constants.count, 515 - 35);
}

// The version-2 rows and the native-call conventions follow the flags the table is built with.
TEST_F(ConstantsTest, RowsFollowTheGameVersionAndTheNativeCallSwitch)
{
    struct Case {
        bool version2, externalSwitch;
        int32_t count;
        bool gesture, psp, cdecl;
    } const cases[] = {
        {false, false, 480, false, true, true},
        {true, false, 514, true, false, true},
        {true, true, 512, true, false, false},
    };
    for (const Case& c : cases) {
        Constant_InitBuiltins(c.version2, c.externalSwitch, false);
        bool found = false;
        EXPECT_EQ(g_Constants.count, c.count);
        EXPECT_EQ(Lookup("ev_gesture", &found), c.gesture ? 13.0 : -1.0);
        EXPECT_EQ(found, c.gesture);
        Lookup("os_psp", &found);
        EXPECT_EQ(found, c.psp);
        Lookup("dll_cdecl", &found);
        EXPECT_EQ(found, c.cdecl);
        EXPECT_EQ(Lookup("ev_clean_up"), 12.0);
        Constant_Free();
    }
}

int32_t FindSprite(const char* name) { return std::strcmp(name, "c_red") == 0 ? 4 : -1; }
int32_t FindRoom(const char* name) { return std::strcmp(name, "c_red") == 0 ? 9 : -1; }

TEST_F(ConstantsTest, ResourcesWinAndCaseMattersOnlyForLookup)
{
    Constant_InitBuiltins(true, false, false);
    g_ConstantResourceFind[RESOURCE_ROOM] = FindRoom;
    EXPECT_EQ(Lookup("c_red"), 9.0);
    g_ConstantResourceFind[RESOURCE_SPRITE] = FindSprite;
    EXPECT_EQ(Lookup("c_red"), 4.0);   // sprites are asked first

    bool found = true;
    EXPECT_EQ(Lookup("VK_LEFT", &found), -1.0);
    EXPECT_FALSE(found);
    const ScriptValue* left = Constant_Find("VK_LEFT");
    ASSERT_NE(left, nullptr);
    EXPECT_EQ(left->real, 37.0);
    EXPECT_EQ(Constant_Find("vk_nothing"), nullptr);
    // The second registration of the audio names gives the same values.
    EXPECT_EQ(Lookup("audio_falloff_exponent_distance_clamped"), 6.0);
}

TEST_F(ConstantsTest, GameConstantsAreDefinedWithZero)
{
    Constant_InitBuiltins(true, false, false);
    const char* const names[] = {"MAX_SPEED", "c_red", "_a1", "2fast", "after_bad"};
    EXPECT_FALSE(Code_Constant_Prepare(5, names));
    EXPECT_EQ(Lookup("MAX_SPEED"), 0.0);
    EXPECT_EQ(Lookup("c_red"), 0.0);   // the newest entry of a name wins
    EXPECT_EQ(Lookup("_a1"), 0.0);
    bool found = true;
    Lookup("after_bad", &found);
    EXPECT_FALSE(found);   // definition stopped at the invalid name
    ASSERT_EQ(s_messages.size(), 1u);
    EXPECT_EQ(s_messages[0], "Constant name 2fast  is not valid.");
    EXPECT_TRUE(Code_Constant_Prepare(0, nullptr));

    const char* const invalid[] = {"", "a-b", "a b", "caf\xC3\xA9"};
    for (const char* name : invalid)
        EXPECT_FALSE(Constant_Define(name)) << name;
}

// A string value keeps its own reference while the table grows past its first capacity.
TEST_F(ConstantsTest, ValuesSurviveGrowth)
{
    ScriptValue text;
    InitValueString(&text, "kept");
    Constant_Add("text", &text);
    ReleaseValue(text);
    for (int i = 0; i < 2000; ++i)
        Constant_AddReal(("n" + std::to_string(i)).c_str(), i);
    ScriptValue out;
    SetUndefined(out);
    ASSERT_TRUE(Constant_Lookup("text", &out));
    ASSERT_EQ(ValueKind(out), uint32_t(VALUE_STRING));
    EXPECT_STREQ(out.str->text, "kept");
    ReleaseValue(out);
    EXPECT_EQ(Lookup("n1999"), 1999.0);
}

} // namespace
