/*
 * Runs built-ins by name against freshly emptied tables and collects the errors they report. SetUp
 * puts RecordForm into the global error link, RecordForm hands known messages to OnError, and
 * OnError fills the two globals that Missing and LastError return and reset. SetUp clears both
 * globals as well, so a test doesn't inherit reports from the one before. Printed, ListItems and
 * the header's Num and Text all reach a built-in through Call.
 */
#include "ds_support.h"

#include "data/ds_native.h"
#include "data/ds_tables.h"
#include "data/ds_value.h"
#include "vm/calls/builtin_table.h"
#include "vm/debug/error_report.h"

namespace {

int g_MissingCount = 0;
std::string g_LastError;

void OnError(const char* message, bool)
{
    g_LastError = message;
    if (g_LastError == "Data structure with index does not exist.")
        ++g_MissingCount;
}

}  // namespace

// The reports reach the test through the error link's form: every ReportScriptError message
// is shown once, and the form is replaced by a recorder.
static bool RecordForm(const char* text, bool)
{
    // The shown text may hold more than the message, so the match is by substring, but the bare
    // fixed message is passed on because OnError compares for equality. A text matching none of
    // the four is dropped.
    std::string t = text;
    for (const char* m : {"Data structure with index does not exist.", "Invalid list index for value",
                          "Invalid map index for value", "Unable to use same map for replace"})
        if (t.find(m) != std::string::npos)
            OnError(m, false);
    return false;
}

// Overwrites the kind word directly, with no conversion, for kinds the constructors can't make,
// such as int32 or undefined.
Val Val::Kind(uint32_t kind, int64_t payload)
{
    Val r;
    r.v.i64 = payload;
    r.v.flags = 0;
    r.v.kind = kind;
    return r;
}

void DsTest::SetUp()
{
    Function_FreeTable();
    Function_Data_Structures_Init();
    Ds_FreeAll();
    Ds_SetPrecision(1e-08);
    g_ScriptErrorLink.dialogsOn = []() { return true; };
    g_ScriptErrorLink.showErrorForm = RecordForm;
    g_ErrorsSuppressed = false;
    g_MissingCount = 0;
    g_LastError.clear();
}

void DsTest::TearDown()
{
    Ds_FreeAll();
    Function_FreeTable();
    g_ScriptErrorLink.dialogsOn = nullptr;
    g_ScriptErrorLink.showErrorForm = nullptr;
}

Val DsTest::Call(const char* name, std::vector<Val> args)
{
    int32_t index = -1;
    EXPECT_TRUE(Function_Find(name, &index)) << name;
    BuiltinFn fn = nullptr;
    Function_GetInfo(index, nullptr, &fn, nullptr, nullptr);
    std::vector<ScriptValue> raw;
    // args lives until Call returns, so strings and arrays it owns outlast the built-in's use of
    // raw.
    for (Val& a : args)
        raw.push_back(a.v);
    Val result;
    fn(&result.v, nullptr, nullptr, int(raw.size()), raw.data());
    return result;
}

std::string DsTest::Printed(const char* name, std::vector<Val> args)
{
    testing::internal::CaptureStdout();
    Call(name, std::move(args));
    std::fflush(stdout);
    return testing::internal::GetCapturedStdout();
}

int DsTest::Missing()
{
    const int n = g_MissingCount;
    g_MissingCount = 0;
    return n;
}

std::string DsTest::LastError()
{
    std::string e = g_LastError;
    g_LastError.clear();
    return e;
}

std::vector<Val> ListItems(DsTest& t, int list)
{
    std::vector<Val> items;
    const int n = int(t.Num("ds_list_size", {list}));
    for (int i = 0; i < n; ++i)
        items.push_back(t.Call("ds_list_find_value", {list, i}));
    return items;
}
