/*
 * Calls built-ins by name through the function table and checks the kind of value that comes back.
 * SetUp fills the table and turns error dialogs off, and TearDown empties it again, so calls
 * belong between the two. Call is the base of Real and Text, which take a plain value out and
 * release the result. TearDown does not end a game, so a test that uses StartGame calls EndGame
 * itself.
 */
#include "builtins/builtin_call_support.h"

#include "assets/game_file.h"
#include "builtins/registration.h"
#include "vm/calls/builtin_table.h"
#include "vm/variables/builtin_variables.h"
#include "world/gamefile/loader.h"
#include "world/instances/object.h"
#include "world/run/game_flow.h"
#include "world/run/main_loop.h"
#include "world/variables/builtin_globals.h"

void BuiltinTest::SetUp()
{
    savedLink_ = g_ScriptErrorLink;
    g_ScriptErrorLink.dialogsOn = nullptr;
    Function_FreeTable();
    Builtins_Install();
    InitBSLFunctions();
}

void BuiltinTest::TearDown()
{
    Function_FreeTable();
    g_ScriptErrorLink = savedLink_;
}

testing::AssertionResult BuiltinTest::StartGame(std::vector<uint8_t>& image, void (*installs)())
{
    RunGlobals_Init();
    BuiltinVariables_Install();
    Variable_InitBuiltIns();
    if (installs != nullptr)
        installs();
    // Each stage runs only when the one before it succeeded. On failure gameStarted_ stays false,
    // so a later EndGame does nothing.
    if (!(Loader_FirstPass(image.data(), image.size()) && Loader_SecondPass() && Object_Prepare()))
        return testing::AssertionFailure() << GameFile_Error();
    Run_GameStart();
    gameStarted_ = true;
    return testing::AssertionSuccess();
}

void BuiltinTest::EndGame()
{
    if (!gameStarted_)
        return;
    Run_GameEnd();
    Loader_FreeGameData();
    gameStarted_ = false;
}

ScriptValue BuiltinTest::Call(const char* name, std::vector<ScriptValue> args, CInstance* self, CInstance* other)
{
    ScriptValue result;
    SetReal(result, 0);
    int32_t index = -1;
    EXPECT_TRUE(Function_Find(name, &index)) << name;
    BuiltinFn fn = nullptr;
    int32_t argCount = 0;
    Function_GetInfo(index, nullptr, &fn, &argCount, nullptr);
    if (fn == nullptr)
        return result;
    // A negative registered count accepts any number of arguments.
    if (argCount >= 0)
        EXPECT_EQ(size_t(argCount), args.size()) << name;
    // During the call the global names the running built-in, as a record in the table; restoring
    // it keeps nested calls correct.
    BuiltinFunction* const saved = g_CurrentFunction;
    g_CurrentFunction = &g_BuiltinFunctions[index];
    fn(&result, self, other, int(args.size()), args.data());
    g_CurrentFunction = saved;
    for (ScriptValue& v : args)
        ReleaseValue(v);
    return result;
}

double BuiltinTest::Real(const char* name, std::vector<ScriptValue> args, CInstance* self)
{
    ScriptValue result = Call(name, std::move(args), self);
    EXPECT_EQ(ValueKind(result), uint32_t(VALUE_REAL)) << name;
    const double d = ValueKind(result) == VALUE_REAL ? result.real : -12345;
    ReleaseValue(result);
    return d;
}

std::string BuiltinTest::Text(const char* name, std::vector<ScriptValue> args)
{
    ScriptValue result = Call(name, std::move(args));
    EXPECT_EQ(ValueKind(result), uint32_t(VALUE_STRING)) << name;
    // The text is copied before the release, which may free it.
    std::string text = ValueKind(result) == VALUE_STRING && result.str && result.str->text ? result.str->text : "";
    ReleaseValue(result);
    return text;
}

ScriptValue BuiltinTest::R(double d)
{
    ScriptValue v;
    SetReal(v, d);
    return v;
}

ScriptValue BuiltinTest::S(const std::string& s)
{
    ScriptValue v;
    InitValueString(&v, s.c_str());
    return v;
}
