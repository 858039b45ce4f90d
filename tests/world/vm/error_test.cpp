// Runtime error reports: the report layout with and without line information, the display
// (error form, last error, debug output, aborting), exit statuses, the game that returns to its
// caller, and errors met while the debugger evaluates an expression.
#include "world/vm/script_support.h"

#include <cstring>

#include "core/memory/memory.h"

#include "vm/code/code.h"
#include "vm/debug/error_report.h"
#include "vm/run/interpreter.h"
#include "vm/code/script.h"
#include "vm/debug/vm_debug.h"
#include "vm/debug/vm_error.h"

namespace {

std::vector<std::string> s_reports;
std::vector<int32_t> s_rooms;
std::vector<std::pair<std::string, bool>> s_forms;

void BuildReport(const char* message, bool)
{
    char* report = ScriptError_BuildReport(message, true);
    s_reports.emplace_back(report);
    MemoryManager::Free(report);
}

void StepEvent(int32_t* type, int32_t* object, int32_t* number)
{
    *type = 3;
    *object = 1;
    *number = 0;
}
const char* EventName(int32_t type, int32_t number) { return type == 3 && number == 0 ? " Step Event0" : "?"; }
void RequestRoom(int32_t code) { s_rooms.push_back(code); }
bool Yes() { return true; }
bool ShowForm(const char* text, bool allowIgnore)
{
    s_forms.emplace_back(text, allowIgnore);
    return false;   // "Ignore"
}

class ErrorTest : public ScriptTest {
protected:
    void SetUp() override
    {
        ScriptTest::SetUp();
        savedLink_ = g_ScriptErrorLink;
        s_reports.clear();
        s_rooms.clear();
        s_forms.clear();
        g_ScriptErrorLink.currentEvent = StepEvent;
        g_ScriptErrorLink.eventName = EventName;
        g_ScriptErrorLink.requestRoom = RequestRoom;
    }
    void TearDown() override
    {
        g_ScriptErrorLink = savedLink_;
        g_ErrorsSuppressed = false;
        g_ErrorOccurred = false;
        g_DebugEvaluating = false;
        ReleaseErrorText(g_LastErrorText);
        g_LastErrorText = nullptr;
        ScriptTest::TearDown();
    }
    // Runs the first event with its errors reported in full, in the debugger's loop if asked.
    void RunReported(bool debuggerLoop)
    {
        g_ScriptErrorReporter = BuildReport;
        g_VMDebug.serverExists = debuggerLoop;
        ScriptValue r = RunEvent(0);
        g_VMDebug.serverExists = false;
        ReleaseValue(r);
    }
    ScriptErrorLink savedLink_;
};

std::string Rule(char c) { return std::string(92, c) + "\n"; }

// The script fails calling a script that does not exist; the event code calls it.
const TestScript kFail = {"scr_fail", "push.d 1\nconv.d.v\npop.v.v global.a\ncall.i #100009 0\npopz.v\n"};
const char* const kFailSource = "a = 1;\nscr_missing();\n";
const char* const kEventSource = "// the step event\n#line bsl_Object_obj_one_Step_4 1\nscore = 0;\nscr_fail();\n";

// Source texts and line tables of code entries 0 (the script) and 1 (the event).
std::vector<uint8_t> s_failLines, s_eventLines;
bool DebugInfo(int32_t entry, const char** source, const uint8_t** lines, int32_t* bytes)
{
    const std::vector<uint8_t>* table = entry == 0 ? &s_failLines : entry == 1 ? &s_eventLines : nullptr;
    if (!table)
        return false;
    *source = entry == 0 ? kFailSource : kEventSource;
    *lines = table->data();
    *bytes = int32_t(table->size());
    return true;
}

std::vector<uint8_t> LineTable(const std::vector<std::pair<int32_t, int32_t>>& entries)
{
    std::vector<uint8_t> bytes(entries.size() * 8);
    for (size_t i = 0; i < entries.size(); ++i) {
        std::memcpy(&bytes[i * 8], &entries[i].first, 4);
        std::memcpy(&bytes[i * 8 + 4], &entries[i].second, 4);
    }
    return bytes;
}

TEST_F(ErrorTest, ReportWithLineInformation)
{
    // The script: "a = 1;" up to offset 24, the call from there (character 7). The event:
    // "score = 0;" (character 52), the call of scr_fail from offset 24 (character 63).
    s_failLines = LineTable({{0, 0}, {24, 7}});
    s_eventLines = LineTable({{0, 52}, {24, 63}});
    ASSERT_TRUE(LoadScripts({kFail}, {"push.d 0\nconv.d.v\npop.v.v global.score\ncall.i #scr_fail 0\npopz.v\n"}));
    const auto loaderDebugInfo = g_GameCode.debugInfo;
    g_GameCode.debugInfo = DebugInfo;
    ASSERT_TRUE(Script_Prepare(nullptr, 0));
    CCode event(1);
    g_GameCode.debugInfo = loaderDebugInfo;
    g_ScriptErrorReporter = BuildReport;
    ScriptValue r;
    SetUndefined(r);
    Code_Execute(nullptr, nullptr, &event, &r, 0);
    ReleaseValue(r);

    ASSERT_EQ(s_reports.size(), 1u);
    const std::string expected = Rule('#') +
                                 "FATAL ERROR in\naction number 4\nof  Step Event0\nfor object obj_one:\n\n\n"
                                 "call to non-existent script\n\n"
                                 " at bsl_Script_scr_fail (line 2) - scr_missing();\n" +
                                 Rule('#') + Rule('-') +
                                 "stack frame is\nbsl_Script_scr_fail (line 2)\n"
                                 "called from - bsl_Object_obj_one_Step_4 (line 2) - scr_fail();\n";
    EXPECT_EQ(s_reports[0], expected);
}

TEST_F(ErrorTest, ReportWithoutLineInformationAcrossNestedRuns)
{
    ASSERT_TRUE(LoadScripts({kFail}, {
                                         "push.d 2\nconv.d.v\ncall.i test_run 1\npopz.v\n",
                                         "call.i #scr_fail 0\npopz.v\n",
                                     }));
    g_ScriptErrorReporter = BuildReport;
    ScriptValue r = RunEvent(0);
    ReleaseValue(r);
    ASSERT_EQ(s_reports.size(), 1u);
    const std::string expected = Rule('#') +
                                 "FATAL ERROR in\naction number 1\nof  Step Event0\nfor object obj_one:\n\n\n"
                                 "call to non-existent script\n\n"
                                 "at bsl_Script_scr_fail\n" +
                                 Rule('#') + Rule('-') +
                                 "stack frame is\nbsl_Script_scr_fail (line -1)\n"
                                 "event_1\n"
                                 "called from - event_0 (line -1) - <unknown source line>\n";
    EXPECT_EQ(s_reports[0], expected);

    // With no code running only the header stands between the rules.
    char* bare = ScriptError_BuildReport("plain", false);
    EXPECT_EQ(std::string(bare),
              Rule('#') + "ERROR in\naction number 1\nof  Step Event0\nfor object obj_one:\n\n\nplain\n" + Rule('#'));
    MemoryManager::Free(bare);
}

// The offset an error names is the failing instruction's, whatever ran before it: a taken
// branch forward or back, a built-in call, a script call that returned, a failure inside the
// called script; and the same in the debugger's loop.
TEST_F(ErrorTest, OffsetsNameTheFailingInstruction)
{
    struct Case {
        const char* code;
        const char* expected;
    };
    const Case cases[] = {
        {"push.d 1\npopz.d\nbreak.e.e\n", "at offset 16 of event_0"},
        {"b over\npush.d 1\npopz.d\nover:\nbreak.e.e\n", "at offset 20 of event_0"},
        {"b second\nfirst:\nbreak.e.e\nexit.i\nsecond:\nb first\n", "at offset 4 of event_0"},
        {"push.d 1\nconv.d.v\npush.d 2\nconv.d.v\npush.d 3\nconv.d.v\ncall.i test_sum3 3\npopz.v\n"
         "break.e.e\n",
         "at offset 60 of event_0"},
        {"call.i #scr_one 0\npopz.v\nbreak.e.e\n", "at offset 12 of event_0"},
        {"push.d 1\npopz.d\ncall.i #scr_two 0\npopz.v\n", "at offset 20 of bsl_Script_scr_two"},
    };
    for (int debug = 0; debug < 2; ++debug) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.code) + (debug ? " (debugger's loop)" : ""));
            ASSERT_TRUE(LoadScripts({{"scr_one", "push.d 1\nconv.d.v\nret.v\n"},
                                     {"scr_two", "b over\npush.d 1\npopz.d\nover:\nbreak.e.e\n"}},
                                    {c.code}));
            RunReported(debug == 1);
            ASSERT_EQ(s_reports.size(), 1u);
            EXPECT_NE(s_reports[0].find(std::string("Break instruction ") + c.expected + " where no breakpoint is set"),
                      std::string::npos)
                << s_reports[0];
            TearDown();
            SetUp();
        }
    }
}

// Code that would pop past the start of its stack is refused when the game loads, naming the
// instruction that would, whether it runs in a straight line from the run's start, after a
// branch, after a built-in call or in a called script.
TEST_F(ErrorTest, CodePoppingPastItsStartIsRefusedAtThatInstruction)
{
    std::string pops;
    for (int i = 0; i < 12; ++i)
        pops += "popz.v\n";
    std::string spill;
    for (int i = 0; i < 40; ++i)
        spill += "popz.d\n";
    const std::vector<TestScript> none, spilling = {{"spill", spill + "push.d 0\nconv.d.v\nret.v\n"}};
    struct Case {
        const char* event;
        const std::vector<TestScript>& scripts;
        const char* refusal;
    };
    const Case cases[] = {
        {"push.d 1\npopz.d\n", none, "code entry 0 (event_0): the instruction at offset 16"},
        {"b over\npush.d 1\npopz.d\nover:\n", none, "code entry 0 (event_0): the instruction at offset 20"},
        {"push.d 1\nconv.d.v\npush.d 2\nconv.d.v\npush.d 3\nconv.d.v\ncall.i test_sum3 3\n", none,
         "code entry 0 (event_0): the instruction at offset 60"},
        {"push.d 1\nconv.d.v\ncall.i #spill 0\n", spilling,
         "code entry 0 (bsl_Script_spill): the instruction at offset 0"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.event);
        gb::Game game;
        for (size_t i = 0; i < c.scripts.size(); ++i) {
            game.codes.push_back(gb::CodeEntry{"bsl_Script_" + c.scripts[i].name,
                                               AssembleWithScripts(c.scripts[i].code, c.scripts)});
            game.scripts.push_back(gb::Script{c.scripts[i].name, int32_t(i)});
        }
        game.codes.push_back(gb::CodeEntry{"event_0", AssembleWithScripts(c.event + pops, c.scripts)});
        EXPECT_EQ(LoadProgram(program_, game), std::string(c.refusal) + " reads past the start of the run's stack");
        UnloadProgram(program_);
    }
}

void OutsideEvents(int32_t* type, int32_t* object, int32_t* number)
{
    *type = -1;
    *object = -1;
    *number = -1;
}
const char* NoEventName(int32_t, int32_t) { return nullptr; }

// Outside any event (room creation code) the event type is -1, as during a shader's
// compilation: the shader form is used only while a shader is being compiled.
TEST_F(ErrorTest, EventTypeMinusOneNamesAShaderOnlyDuringItsCompilation)
{
    g_ScriptErrorLink.currentEvent = OutsideEvents;
    g_ScriptErrorLink.eventName = NoEventName;
    char* report = ScriptError_BuildReport("bad", true);
    EXPECT_EQ(std::string(report), Rule('#') +
                                       "FATAL ERROR in\naction number 1\nof <Unknown Event>\n"
                                       "for object <undefined>:\n\n\nbad\n" +
                                       Rule('#'));
    MemoryManager::Free(report);

    const char* savedName = g_ErrorShaderName;
    g_ErrorShaderName = "sh_glow";
    report = ScriptError_BuildReport("bad", true);
    g_ErrorShaderName = savedName;
    EXPECT_EQ(std::string(report), Rule('#') + "FATAL ERROR in Vertex Shader compilation\n\nShaderName: sh_glow\n\n\nbad\n\n" +
                                       Rule('#'));
    MemoryManager::Free(report);
}

// A shown error is printed, kept as the last error and, with the form on, offered with
// "Ignore"; an aborting one ends the game after the frame and silences every later error.
TEST_F(ErrorTest, ShowErrorDisplaysOnceAndAborts)
{
    g_ScriptErrorLink.showErrorForm = ShowForm;
    g_ScriptErrorLink.dialogsOn = Yes;
    testing::internal::CaptureStdout();
    ShowError("first\tline\nsecond", false);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "ERROR!!! :: first\tline\nsecond\n");
    ASSERT_EQ(s_forms.size(), 1u);
    EXPECT_EQ(s_forms[0].first, "\r\n" + std::string(43, '_') + "\r\nfirst       line\r\nsecond\r\n");
    EXPECT_TRUE(s_forms[0].second);
    EXPECT_TRUE(s_rooms.empty());   // ignored
    EXPECT_STREQ(g_LastErrorText->text, "first\tline\nsecond");

    g_ScriptErrorLink.errorsAbort = Yes;
    testing::internal::CaptureStdout();
    ShowError("second error", false);
    ShowError("third error", true);
    testing::internal::GetCapturedStdout();
    ASSERT_EQ(s_forms.size(), 2u);
    EXPECT_FALSE(s_forms[1].second);
    EXPECT_EQ(s_rooms, std::vector<int32_t>{-400});
    EXPECT_STREQ(g_LastErrorText->text, "second error");

    // With the form off the error is still printed and kept.
    TearDown();
    SetUp();
    testing::internal::CaptureStdout();
    ShowError("quiet", true);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "ERROR!!! :: quiet\n");
    EXPECT_TRUE(s_forms.empty());
    EXPECT_STREQ(g_LastErrorText->text, "quiet");
}

TEST_F(ErrorTest, MessagesAreCutAt1023Characters)
{
    g_ScriptErrorReporter = [](const char* message, bool) { s_reports.emplace_back(message); };
    const std::string longText(3000, 'm');
    RuntimeError("%s", longText.c_str());
    ASSERT_EQ(s_reports.size(), 1u);
    EXPECT_EQ(s_reports[0], longText.substr(0, 1023));
}

// A game started by another game ends after the frame instead of exiting, and returns.
TEST_F(ErrorTest, ReturningGamesEndInsteadOfExiting)
{
    g_ScriptErrorLink.returnToCaller = Yes;
    g_ScriptErrorReporter = nullptr;
    testing::internal::CaptureStdout();
    RuntimeError("first %d", 1);
    VM_Error(nullptr, "second");
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_NE(out.find("ERROR!!! :: " + Rule('#') + "FATAL ERROR in\n"), std::string::npos);
    EXPECT_EQ(out.find("second"), std::string::npos);   // errors after an abort are not shown
    EXPECT_EQ(s_rooms, (std::vector<int32_t>{-400, -100, -100}));
    EXPECT_NE(std::strstr(g_LastErrorText->text, "first 1"), nullptr);
}

TEST_F(ErrorTest, ErrorsEndTheProcessWithTheirStatus)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    g_ScriptErrorReporter = nullptr;
    EXPECT_EXIT(RuntimeError("fatal %s", "runtime"), testing::ExitedWithCode(1), "");
    EXPECT_EXIT(VM_Error(nullptr, "fatal vm"), testing::ExitedWithCode(255), "");
}

// While the debugger evaluates an expression nothing is shown: a runtime error marks the error
// pending and the code goes on; an execution error stops the code, unwinding its script frames,
// and the run takes no result from what its stack held.
TEST_F(ErrorTest, DebuggerEvaluationsStopQuietly)
{
    const TestScript nested = {"nested", "push.d 8\nconv.d.v\ncall.i #scr_fail 0\nret.v\n"};
    ASSERT_TRUE(LoadScripts({kFail, nested},
                            {
                                "push.d 5\nconv.d.v\ncall.i #nested 0\nret.v\n",
                                "call.i test_undefined 0\ncall.i test_int32 1\nret.v\n",
                            }));
    g_ScriptErrorReporter = nullptr;
    g_DebugEvaluating = true;
    testing::internal::CaptureStdout();
    ScriptValue r;
    SetReal(r, 77);
    Code_Execute(nullptr, nullptr, codes_[2], &r, 0);
    EXPECT_TRUE(g_ErrorPending);
    EXPECT_EQ(r.real, 77.0);
    EXPECT_EQ(VM_StackChunksInUse(), 0);

    ScriptValue converted = RunEvent(1);
    EXPECT_TRUE(g_ErrorPending);
    EXPECT_EQ(converted.real, 0.0);   // the getter's neutral value; the code went on
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    EXPECT_EQ(g_LastErrorText, nullptr);
    EXPECT_TRUE(s_rooms.empty());
}

// A run an execution error stopped two calls deep leaves nothing behind
// for the runs after it: they take their results, and no stack chunk stays in use.
TEST_F(ErrorTest, ARunStoppedInsideCallsLeavesNothingForTheNextRun)
{
    const TestScript nested = {"nested", "push.d 8\nconv.d.v\ncall.i #scr_fail 0\nret.v\n"};
    ASSERT_TRUE(LoadScripts({kFail, nested},
                            {
                                "push.d 5\nconv.d.v\ncall.i #nested 0\npopz.v\npush.d 6\nconv.d.v\n",
                                "push.d 9\nconv.d.v\n",
                            }));
    g_ScriptErrorReporter = nullptr;
    g_DebugEvaluating = true;
    testing::internal::CaptureStdout();
    for (int round = 0; round < 2; ++round) {
        ScriptValue r;
        SetReal(r, 77);
        Code_Execute(nullptr, nullptr, codes_[2], &r, 0);
        EXPECT_EQ(r.real, 77.0);
        EXPECT_EQ(RunEvent(1).real, 9.0);
        EXPECT_EQ(VM_StackChunksInUse(), 0);
    }
    testing::internal::GetCapturedStdout();
}

} // namespace
