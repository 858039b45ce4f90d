// Object-globals test programs for the object runtime: assembly texts become the code entries
// of a game made by our tools, loaded as the game loader does it (so JS_Init builds the
// built-in objects on the global object), and built-ins reached from the global object are
// called the way native code calls them.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "script/value.h"
#include "world/vm/program_loader.h"

class CInstance;
class QNObjectBase;

// The outcome of a call: the value, or the kind ("TypeError" ...) and message of what it threw.
struct JsOutcome {
    std::string text;       // the value as text: "number:1.5", "string:abc", "bool:true" ...
    std::string thrown;     // "" or "Kind: message"
};

class JsTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // Loads an object-globals game whose code entries are the assembly texts (entry i is code
    // index i); scripts named scr_0, scr_1 ... wrap the entries listed in scripts.
    void Load(const std::vector<std::string>& codes = {}, const std::vector<int>& scripts = {});
    // Runs code entry i with the global object as self; its result as text, or what it threw.
    JsOutcome Run(int entry);

    // The value at a dotted path from the global object, read with [[Get]] ("Math.PI").
    ScriptValue At(const std::string& path);
    QNObjectBase* ObjectAt(const std::string& path);
    // Calls the function at path with this and the arguments.
    JsOutcome Call(const ScriptValue& self, const std::string& path, std::vector<ScriptValue> args = {});
    // Calls the function at path on a primitive string as call.v does: through the runtime's
    // text form of the method when it has one (no String object made), else as Call does.
    JsOutcome CallOnText(const ScriptValue& text, const std::string& path, std::vector<ScriptValue> args = {});

    std::vector<std::string> errors_;
    LoadedProgram program_;
};

// A JsTest whose instances the test makes itself (deleted after it), with the built-in
// variables installed and the header's object-globals flag set while it runs.
class JsInstanceTest : public JsTest {
protected:
    // Installs the built-in variables and loads the code entries (JsTest::Load).
    void LoadWithInstances(const std::vector<std::string>& codes = {});
    void TearDown() override;
    // A new instance at (x, 0), ids from 100001 in the order made.
    CInstance* Make(float x);

    std::vector<CInstance*> made_;
    bool savedObjectGlobals_ = false;
};

// Values for arguments (each made fresh; strings own a reference).
ScriptValue JsNumber(double d);
ScriptValue JsInt32(int32_t i);
ScriptValue JsString(const char* text);
ScriptValue JsBool(bool b);
ScriptValue JsUndefined();
ScriptValue JsNull();
ScriptValue JsObject(QNObjectBase* o);
// An Array of the values, each cell holding its own reference; an unset value leaves a hole.
ScriptValue JsArrayOf(std::vector<ScriptValue> values);
// The text form used by JsOutcome.
std::string JsDescribe(const ScriptValue& v);
// Assembly of try { CALL } catch (e) { return PREFIX + e } return "nothing thrown": call is
// the code of a call that leaves one value, prefix the code that pushes the prefix.
std::string JsCatchAround(const std::string& call, const std::string& prefix);
