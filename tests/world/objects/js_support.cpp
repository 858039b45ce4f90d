// The object-runtime test harness: an object-globals game loaded through the loader's passes.
#include "world/objects/js_support.h"

#include <cmath>
#include <cstdio>
#include <sstream>

#include "gamebuild/assembler.h"
#include "gamebuild/gamefile.h"
#include "objects/js_runtime.h"
#include "vm/calls/builtin_table.h"
#include "vm/code/code.h"
#include "vm/run/gc.h"
#include "vm/run/interpreter.h"
#include "vm/links/runtime_link.h"
#include "vm/code/script.h"
#include "script/variable_names.h"
#include "vm/variables/variables.h"
#include "vm/debug/vm_error.h"
#include "world/gamefile/header.h"
#include "world/instances/instance.h"
#include "world/instances/object_runtime.h"
#include "world/variables/builtin_globals.h"
#include "vm/variables/builtin_variables.h"
#include "world/gamefile/chunk_link.h"

namespace {

// Lets a test assemble code, load it as a game, run it or call its functions, and compare the
// outcome as text. SetUp points this shared pointer at the fixture's errors_, because the error
// reporter is a plain function that gets no fixture. Load must come before Run, which picks an
// entry of the loaded program. Run and Call turn the value and the pending exception into a
// JsOutcome through JsDescribe and ThrownText. Exception state is global, so it is cleared before
// each run or call and again at teardown.
std::vector<std::string>* s_errors = nullptr;

void CaptureError(const char* message, bool)
{
    if (s_errors)
        s_errors->emplace_back(message);
}

// Seventeen significant digits tell any two different doubles apart: 7 gives "7", but 0.1 gives
// "0.10000000000000001". NaN is spelled out because the C library may print it with a sign.
std::string NumberText(double d)
{
    if (std::isnan(d))
        return "NaN";
    char text[64];
    std::snprintf(text, sizeof text, "%.17g", d);
    return text;
}

void ClearException()
{
    ReleaseValue(Exception_Value);
    Exception_Thrown = 0;
    Exception_Pending = 0;
    Exception_CatchContext = nullptr;
}

// Reads the pending exception without clearing it, so it has to run before ClearException. A
// thrown object gives its name and message, as in "TypeError: comparison failed"; a thrown
// primitive gives "value " and its description.
std::string ThrownText()
{
    QNObjectBase* error = JS_ObjectOf(&Exception_Value);
    if (!error)
        return "value " + JsDescribe(Exception_Value);
    ScriptValue name, message;
    SetUnset(name);
    SetUnset(message);
    JS_Get(error, &name, "name");
    JS_Get(error, &message, "message");
    std::string text = JsDescribe(name) + ": " + JsDescribe(message);
    ReleaseValue(name);
    ReleaseValue(message);
    return text;
}

// A call's outcome; what the call held is released and the exception state cleared.
JsOutcome Finished(int status, ScriptValue& result, ScriptValue& function, std::vector<ScriptValue>& args)
{
    // Both texts are built before anything is released, since they read the result and the
    // exception value.
    JsOutcome outcome{status == JS_FAILED ? "not a function" : JsDescribe(result), Exception_Thrown ? ThrownText() : ""};
    ReleaseValue(result);
    ReleaseValue(function);
    for (ScriptValue& a : args)
        ReleaseValue(a);
    ClearException();
    return outcome;
}

} // namespace

ScriptValue JsNumber(double d)
{
    ScriptValue v;
    SetReal(v, d);
    return v;
}

ScriptValue JsInt32(int32_t i)
{
    ScriptValue v;
    // Clears the full 64-bit payload first, so that no stray bits remain beside the 32-bit number.
    v.i64 = 0;
    v.i32 = i;
    v.flags = 0;
    v.kind = VALUE_INT32;
    return v;
}

ScriptValue JsString(const char* text)
{
    ScriptValue v;
    InitValueString(&v, text);
    return v;
}

ScriptValue JsBool(bool b)
{
    ScriptValue v;
    SetReal(v, b ? 1.0 : 0.0);
    // SetReal makes the value a number, so the kind is changed after it; the payload stays 1.0 or
    // 0.0, which JsDescribe tests.
    v.kind = VALUE_BOOL;
    return v;
}

ScriptValue JsUndefined()
{
    ScriptValue v;
    SetUndefined(v);
    return v;
}

ScriptValue JsNull()
{
    ScriptValue v;
    SetUndefined(v);
    v.kind = VALUE_NULL;
    return v;
}

ScriptValue JsObject(QNObjectBase* o)
{
    ScriptValue v;
    JS_SetObject(&v, o);
    return v;
}

// Uses up the references passed in: each value is released once its cell is filled, so the caller
// must not release them again.
ScriptValue JsArrayOf(std::vector<ScriptValue> values)
{
    ScriptValue array;
    SetUndefined(array);
    QNObjectBase* a = JS_NewArrayObject(&array, 0);
    QNObjectBase* store = JS_ElementStore(a);
    JS_ResizeStore(store, uint32_t(values.size()));
    for (size_t i = 0; i < values.size(); ++i) {
        if (ValueKind(values[i]) == VALUE_UNSET)
            SetUnset(store->slots[i]);   // a hole
        else
            JS_StoreElement(store, uint32_t(i), &values[i]);
        ReleaseValue(values[i]);
    }
    return array;
}

// Strings come out bare, without a kind prefix: the string "7" gives "7", while the number 7 gives
// "number:7" whether it is stored as a real or an integer.
std::string JsDescribe(const ScriptValue& v)
{
    switch (ValueKind(v)) {
    case VALUE_REAL:
    case VALUE_INT32:
    case VALUE_INT64: return "number:" + NumberText(JS_NumberOf(&v));
    case VALUE_STRING: return std::string(JS_TextOf(&v));
    case VALUE_BOOL: return v.real != 0.0 ? "true" : "false";
    case VALUE_UNDEFINED: return "undefined";
    case VALUE_NULL: return "null";
    case VALUE_UNSET: return "unset";
    case VALUE_OBJECT:
        if (!v.obj)
            return "object:none";
        return std::string(v.obj->IsFunction() ? "function:" : "object:") +
               (v.obj->className ? v.obj->className : "");
    default: return "kind:" + std::to_string(ValueKind(v));
    }
}

void JsTest::SetUp()
{
    s_errors = &errors_;
    g_ScriptErrorReporter = CaptureError;
    VM_Init();
    ObjectRuntime_Install();
    // The function table can outlive one test, so the runtime's functions are registered only when
    // a lookup does not find them.
    int32_t index;
    if (!Function_Find("@@NewObject@@", &index))
        JS_RegisterFunctions();
    ClearException();
}

void JsTest::TearDown()
{
    // The exception value may refer to a runtime object, so it is released before the objects are
    // freed.
    ClearException();
    GC_FreeAllObjects();
    Script_FreeAll();
    UnloadProgram(program_);
    QNObjectBase::FreePool();
    Variable_FreeGlobalFlags();
    g_ScriptErrorReporter = nullptr;
    s_errors = nullptr;
}

void JsTest::Load(const std::vector<std::string>& codes, const std::vector<int>& scripts)
{
    gb::Game game;
    game.header.flags = 0x8000;
    for (size_t i = 0; i < codes.size(); ++i)
        game.codes.push_back(gb::CodeEntry{"code_" + std::to_string(i), gb::assemble(codes[i])});
    for (size_t i = 0; i < scripts.size(); ++i)
        game.scripts.push_back(gb::Script{"scr_" + std::to_string(i), scripts[i]});
    const std::string problem = LoadProgram(program_, game);
    // A failed ASSERT returns from Load only; the calling test carries on unless it checks for the
    // failure.
    ASSERT_EQ(problem, "");
    Variable_InitGlobalFlags();
    gb::GameFile file(program_.image);
    if (const gb::ChunkInfo* scpt = file.find("SCPT")) {
        ASSERT_TRUE(Script_Load(program_.image.data() + scpt->payload, scpt->size));
        // Preparing an object-globals game runs every script once; what they report then is
        // not the test's.
        Script_Prepare(nullptr, 0);
        errors_.clear();
        ClearException();
    }
}

// Leaves a thrown exception pending after it returns; the next Run, Call or TearDown clears it.
JsOutcome JsTest::Run(int entry)
{
    ClearException();
    ScriptValue result;
    SetUndefined(result);
    Code_Execute(g_VariableNames.globalObject, g_VariableNames.globalObject, program_.codes.at(size_t(entry)),
                 &result, 0);
    JsOutcome outcome{JsDescribe(result), Exception_Thrown ? ThrownText() : ""};
    ReleaseValue(result);
    return outcome;
}

// Walks one property per dotted part, holding just the current value: "Math.PI" reads Math from
// the global object, then PI from Math. A part looked up on something that is no object gives
// unset, and an empty path gives the global object itself.
ScriptValue JsTest::At(const std::string& path)
{
    ScriptValue v = JsObject(g_VariableNames.globalObject);
    std::stringstream parts(path);
    std::string part;
    while (std::getline(parts, part, '.')) {
        QNObjectBase* o = JS_ObjectOf(&v);
        ScriptValue next;
        SetUnset(next);
        if (o)
            JS_Get(o, &next, part.c_str());
        ReleaseValue(v);
        v = next;
    }
    return v;
}

// The reference is released before returning, so the pointer is borrowed and good only while
// something else, such as the property it was read from, keeps the object alive.
QNObjectBase* JsTest::ObjectAt(const std::string& path)
{
    ScriptValue v = At(path);
    QNObjectBase* o = JS_ObjectOf(&v);
    ReleaseValue(v);
    return o;
}

// Releases the arguments through Finished, but self remains the caller's.
JsOutcome JsTest::Call(const ScriptValue& self, const std::string& path, std::vector<ScriptValue> args)
{
    ClearException();
    ScriptValue function = At(path);
    ScriptValue receiver = self;
    QNObjectBase* thisObject = JS_ObjectOf(&receiver);
    ScriptValue converted;
    SetUnset(converted);
    // A primitive this, such as a string, is converted to an object first; undefined skips that
    // and calls with no this object.
    if (!thisObject && ValueKind(receiver) != VALUE_UNDEFINED) {
        F_JS_ToObject(&converted, &receiver);
        thisObject = JS_ObjectOf(&converted);
    }
    ScriptValue result;
    SetReal(result, 0.0);
    const int status = JS_CallValue(thisObject, &result, &function, int(args.size()), args.data());
    return Finished(status, result, function, args);
}

JsOutcome JsTest::CallOnText(const ScriptValue& text, const std::string& path, std::vector<ScriptValue> args)
{
    ScriptValue function = At(path);
    QNObjectBase* object = JS_ObjectOf(&function);
    const ScriptTextMethodFn onText =
        object && object->IsFunction() ? g_ScriptRuntime.textMethod(static_cast<CScriptRef*>(object), &text) : nullptr;
    if (!onText) {
        // Call looks the path up again for itself, so this reference is dropped first.
        ReleaseValue(function);
        return Call(text, path, std::move(args));
    }
    ClearException();
    ScriptValue result;
    SetReal(result, 0.0);
    onText(&result, &text, int(args.size()), args.data());
    // The direct call returns no status, so JS_DONE is passed to have the result described.
    return Finished(JS_DONE, result, function, args);
}

// The call must leave exactly one value, because the popz.v after it drops one. Both paths unhook
// the try block. The prefix is pushed before the exception, so "caught " gives "caught TypeError:
// comparison failed".
std::string JsCatchAround(const std::string& call, const std::string& prefix)
{
    return R"(
  push.i -1
  conv.i.v
  push.i &catch
  conv.i.v
  call.i "@@try_hook@@" 2
  popz.v
)" + call + R"(
  popz.v
  call.i "@@try_unhook@@" 0
  popz.v
  push.s "nothing thrown"
  conv.s.v
  ret.v
catch:
  pop.v.v local.e
  call.i "@@try_unhook@@" 0
  popz.v
  call.i "@@finish_catch@@" 0
  popz.v
)" + prefix + R"(
  push.v local.e
  add.v.v 256
  ret.v
)";
}

void JsInstanceTest::LoadWithInstances(const std::vector<std::string>& codes)
{
    BuiltinVariables_Install();
    Variable_InitBuiltIns();
    Load(codes);
    // Saved after Load, so TearDown restores the flag as loading left it.
    savedObjectGlobals_ = g_GameHeader.objectGlobals;
    g_GameHeader.objectGlobals = true;
}

void JsInstanceTest::TearDown()
{
    // Instances are deleted while the runtime is still up, before the base TearDown frees its
    // objects and program.
    for (CInstance* i : made_)
        delete i;
    made_.clear();
    g_GameHeader.objectGlobals = savedObjectGlobals_;
    InstanceVariableCount = 0;
    JsTest::TearDown();
}

// The fixture owns the instance, so a test must not delete it. Ids follow the count made so far:
// 100001, then 100002.
CInstance* JsInstanceTest::Make(float x)
{
    made_.push_back(new CInstance(x, 0, 100001 + int32_t(made_.size()), -1, false));
    return made_.back();
}
