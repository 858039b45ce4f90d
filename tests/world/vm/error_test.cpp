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

// A report whose buffer is refused for want of memory is not made; the bare message is shown,
// never an empty text.
TEST_F(ErrorTest, AReportWithoutMemoryShowsTheMessage)
{
    MemoryManager::MarkThread(false);   // the test switch reaches the runner's threads only
    MemoryManager::RefuseAbove(1024);
    testing::internal::CaptureStdout();
    char* report = ScriptError_BuildReport("plain", false);
    ReportScriptError("plain", false);
    const std::string said = testing::internal::GetCapturedStdout();
    MemoryManager::RefuseAbove(0);
    EXPECT_EQ(report, nullptr);
    EXPECT_NE(said.find("ERROR!!! :: plain\n"), std::string::npos) << said;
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

// Code that would pop past the start of its stack is refused when it first runs, with a runtime
// error naming the unit and the instruction that would, whether it runs in a straight line from
// the run's start, after a branch, after a built-in call or in a called script; the game loads,
// and the code around a refused script goes on (the call gives the real 0).
TEST_F(ErrorTest, CodePoppingPastItsStartIsRefusedAtThatInstruction)
{
    std::string pops;
    for (int i = 0; i < 12; ++i)
        pops += "popz.v\n";
    std::string spill;
    for (int i = 0; i < 40; ++i)
        spill += "popz.d\n";
    struct Case {
        std::string event;
        const char* refusal;
    };
    const Case cases[] = {
        {"push.d 1\npopz.d\n" + pops, "Malformed code event_0: the instruction at offset 16"},
        {"b over\npush.d 1\npopz.d\nover:\n" + pops, "Malformed code event_0: the instruction at offset 20"},
        {"push.d 1\nconv.d.v\npush.d 2\nconv.d.v\npush.d 3\nconv.d.v\ncall.i test_sum3 3\n" + pops,
         "Malformed code event_0: the instruction at offset 60"},
        {"call.i #spill 0\npopz.v\npush.d 7\nconv.d.v\npop.v.v global.after\n",
         "Malformed code bsl_Script_spill: the instruction at offset 0"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.event);
        ASSERT_TRUE(LoadScripts({{"spill", spill + "push.d 0\nconv.d.v\nret.v\n"}}, {c.event}));
        RunReported(false);
        ASSERT_EQ(s_reports.size(), 1u);
        EXPECT_NE(s_reports[0].find(std::string(c.refusal) + " reads past the start of the run's stack"),
                  std::string::npos)
            << s_reports[0];
        TearDown();
        SetUp();
    }
}

} // namespace
