// Test programs for the interpreter. Assembly texts become a game file through the game tools;
// the file is then loaded as the game loader does it (variable and function references linked
// through their chains, local names, string constants and code entries registered, a global
// object made), and its code runs through the real dispatch loop.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "gamebuild/game.h"
#include "script/object_base.h"
#include "script/value.h"
#include "vm/values/value_save.h"
#include "world/vm/program_loader.h"

class CCode;

// A stand-in for the game world's instances: an object with instance slots, an object index
// and an id, found through the interpreter's world link.
struct TestInstance {
    QNObjectBase* object;
    int32_t objectIndex;
    int32_t id;
    bool active;
};

class VmTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;
    // Links the interpreter to the test's own instances; runs at set-up and again after every
    // load (loading resets the object table, which links the interpreter to the real rooms).
    virtual void InstallWorld();

    // Builds a game whose code entries are the given assembly texts (entry i is code index i)
    // and loads it. header flags 0x8000 makes an object-globals game.
    void Load(const std::vector<std::string>& codes, uint32_t headerFlags = 0);
    void LoadGame(const gb::Game& game);

    // Runs code entry i for self and other; the result starts undefined.
    ScriptValue Run(int entry, QNObjectBase* self = nullptr, QNObjectBase* other = nullptr);
    double RunReal(int entry, QNObjectBase* self = nullptr);

    // An instance of an object with a fresh id (100001, 100002 ...).
    QNObjectBase* NewInstance(int32_t objectIndex);
    // A user variable of an object by name (instance slots), or null when it has no cell.
    ScriptValue* InstanceVar(QNObjectBase* o, const char* name);
    ScriptValue* GlobalVar(const char* name);
    // Puts an object into a global the test's code names (the global holds it as the test's
    // code would leave it: kind object, no reference taken).
    void SetGlobalObject(const char* name, QNObjectBase* object);

    // Runtime errors reported while the test ran, in order.
    std::vector<std::string>& Errors();

    // Runs code entry 0 of text through the prepared handlers, then through the debugger's loop
    // (which dispatches every instruction on its own), with a fresh set-up after each run, for a
    // self and (withOther) an other instance: the result, the cells of the named variables of
    // self, other and global, and the error reports must agree. With fusedAt >= 0 the prepared
    // run must have given instruction fusedAt a fused handler, not a plain push of a variable
    // (which would make the agreement say nothing).
    void ExpectBothWaysAgree(const std::string& text, const std::vector<const char*>& names = {},
                             bool withOther = true, uint32_t headerFlags = 0, int fusedAt = -1);

    LoadedProgram program_;
    std::vector<CCode*>& codes_ = program_.codes;
};

// Helpers for values in expectations.
std::string TextOf(const ScriptValue& v);
// A variable's cell as text: kind, flags and what it holds (an array's elements too); "none"
// for no cell.
std::string CellText(const ScriptValue* cell);
// CellText with the payload's bits too for the kinds that hold no pointer (a NaN's bits, a
// bool's value, the rest of an int32's word): what two runs' results are compared by.
std::string OutcomeText(const ScriptValue* cell);
ScriptValue RealValue(double d);
ScriptValue StringValue(const char* text);

// Test built-ins, registered once: test_sum3 (the sum of three reals), test_<getter> for each
// argument getter (its result as a value), test_run (runs the code entry given as argument 0
// and returns its result), test_undefined and test_given20 (20 arguments: the count given,
// negative when the twentieth is undefined).
// Test built-in variables, registered for every test: the instance variable x (held per
// object by the test), the global score (read and write) and the read-only room_first.
extern std::vector<CCode*>* g_TestCodes;
extern double g_TestScore;
extern int g_TestCount;   // calls of test_count

// Marks a test instance deactivated (found by id, skipped by all and by object).
void DeactivateInstance(QNObjectBase* o);

// A binary buffer of the save format held in memory: items written in order, read back in
// order.
class MemoryValueBuffer : public IValueBuffer {
public:
    ~MemoryValueBuffer() override;
    void Write(int type, const ScriptValue* value) override;
    void Read(int type, ScriptValue* out) override;
    // Each byte an item of type 1 (u8).
    void WriteRaw(const void* bytes, int32_t count) override;
    // Eight bytes counted for every item not yet read.
    int64_t BytesLeft() const override { return int64_t(items.size() - next) * 8; }
    std::vector<std::pair<int, ScriptValue>> items;
    size_t next = 0;
};
