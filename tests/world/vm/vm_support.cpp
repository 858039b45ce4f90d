// The loader-like set-up of test programs and the stand-in world of the interpreter tests.
#include "world/vm/vm_support.h"

#include <cstdio>
#include <cstring>

#include "gamebuild/assembler.h"
#include "vm/calls/arg_getters.h"
#include "vm/calls/builtin_table.h"
#include "vm/variables/builtin_variables.h"
#include "vm/code/bytecode.h"
#include "vm/code/code.h"
#include "vm/run/handlers.h"
#include "vm/run/interpreter.h"
#include "vm/links/runtime_link.h"
#include "script/variable_names.h"
#include "vm/variables/variables.h"
#include "vm/debug/vm_debug.h"
#include "vm/debug/vm_error.h"
#include "vm/links/world_link.h"

namespace {

// Gives interpreter tests a small world to run in: a list of instances, a log of reported errors
// and a few built-in functions and variables with predictable results. The interpreter reaches
// them through plain function pointers that carry no test object, so the state sits in file-level
// variables that set-up clears for each test. A test loads its program first, then creates
// instances, whose size depends on that program, then runs code entries and reads cells or errors.
// Tear-down unloads the program and frees the listed instances.
std::vector<std::string> s_errors;
std::vector<TestInstance> s_instances;
std::vector<std::string> s_objectNames = {"obj_zero", "obj_one", "obj_two"};

void CaptureError(const char* message, bool)
{
    s_errors.emplace_back(message);
}

QNObjectBase* FirstActive()
{
    for (const TestInstance& t : s_instances)
        if (t.active)
            return t.object;
    return nullptr;
}

QNObjectBase* FirstOfObject(int32_t objectIndex)
{
    for (const TestInstance& t : s_instances)
        if (t.active && t.objectIndex == objectIndex)
            return t.object;
    return nullptr;
}

// Walks the live list while calling out, so visit must not create instances: growing the vector
// would invalidate the loop. The result counts the visited instances, 0 when none match.
int32_t ForEachOfObject(int32_t objectIndex, void (*visit)(QNObjectBase*, void*), void* data)
{
    int32_t n = 0;
    for (const TestInstance& t : s_instances)
        if (t.active && t.objectIndex == objectIndex) {
            visit(t.object, data);
            ++n;
        }
    return n;
}

QNObjectBase* FindById(int32_t id)
{
    for (const TestInstance& t : s_instances)
        if (t.id == id)
            return t.object;
    return nullptr;
}

const char* ObjectName(int32_t index)
{
    // With three names, 0 to 2 give text while -1 and 3 give null. The pointer belongs to the
    // string in the list and is not the caller's to free.
    return index >= 0 && size_t(index) < s_objectNames.size() ? s_objectNames[size_t(index)].c_str() : nullptr;
}

int32_t ObjectIndexOf(QNObjectBase* o)
{
    for (const TestInstance& t : s_instances)
        if (t.object == o)
            return t.objectIndex;
    return -1;
}

// Values of x by object address, kept outside the objects. Set-up clears the list because a later
// test's instance may get an address used before.
std::vector<std::pair<QNObjectBase*, double>> s_x;

// ---- test built-in functions ----

void TestSum3(ScriptValue* r, CInstance*, CInstance*, int, ScriptValue* a)
{
    SetReal(*r, GetArgReal(a, 0) + GetArgReal(a, 1) + GetArgReal(a, 2));
}
void TestInt32(ScriptValue* r, CInstance*, CInstance*, int, ScriptValue* a) { SetReal(*r, GetArgInt32(a, 0)); }
void TestUInt32(ScriptValue* r, CInstance*, CInstance*, int, ScriptValue* a) { SetReal(*r, GetArgUInt32(a, 0)); }
void TestInt64(ScriptValue* r, CInstance*, CInstance*, int, ScriptValue* a)
{
    // Payload and kind are written directly because a trip through a real would round large
    // values: 9007199254740993 would come back as 9007199254740992.
    r->i64 = GetArgInt64(a, 0);
    r->kind = VALUE_INT64;
}
void TestReal(ScriptValue* r, CInstance*, CInstance*, int, ScriptValue* a) { SetReal(*r, GetArgReal(a, 0)); }
void TestFloat(ScriptValue* r, CInstance*, CInstance*, int, ScriptValue* a) { SetReal(*r, GetArgFloat(a, 0)); }
void TestBool(ScriptValue* r, CInstance*, CInstance*, int, ScriptValue* a) { SetReal(*r, GetArgBool(a, 0) ? 1 : 0); }
void TestPtrOrNumber(ScriptValue* r, CInstance*, CInstance*, int, ScriptValue* a)
{
    SetReal(*r, double(GetArgPtrOrNumber(a, 0)));
}
void TestPointer(ScriptValue* r, CInstance*, CInstance*, int, ScriptValue* a)
{
    // Reduced to 1 or 0, since an address differs from run to run and could not be expected by a
    // test.
    SetReal(*r, GetArgPointer(a, 0) ? 1 : 0);
}
void TestString(ScriptValue* r, CInstance*, CInstance*, int, ScriptValue* a)
{
    const char* text = GetArgString(a, 0);
    if (text)
        SetValueString(r, text);
    else
        SetUndefined(*r);
}
void TestRun(ScriptValue* r, CInstance* self, CInstance* other, int, ScriptValue* a)
{
    // Starts a nested execution that writes straight into this call's result. An index outside the
    // loaded entries makes at() throw.
    Code_Execute(reinterpret_cast<QNObjectBase*>(self), reinterpret_cast<QNObjectBase*>(other),
                 g_TestCodes->at(size_t(GetArgInt32(a, 0))), r, 0);
}
void TestUndefined(ScriptValue* r, CInstance*, CInstance*, int, ScriptValue*) { SetUndefined(*r); }
// The count it was given, negated when its last registered argument is undefined.
void TestGiven(ScriptValue* r, CInstance*, CInstance*, int argc, ScriptValue* a)
{
    // Slot 19 is read whatever argc says, so the call must supply all 20 slots. With 3 given and
    // the last undefined the result is -3.
    SetReal(*r, ValueKind(a[19]) == VALUE_UNDEFINED ? -argc : argc);
}
// Increments before returning, so the first call after a reset gives 1. Code that stores the
// result thereby records the order in which it ran.
void TestCount(ScriptValue* r, CInstance*, CInstance*, int, ScriptValue*) { SetReal(*r, ++g_TestCount); }

void RegisterTestFunctions()
{
    int32_t index;
    // One name stands for the whole set: once it is found, nothing below is added again by later
    // set-ups.
    if (Function_Find("test_sum3", &index))
        return;
    Function_Add("test_sum3", TestSum3, 3, 0);
    Function_Add("test_int32", TestInt32, 1, 0);
    Function_Add("test_uint32", TestUInt32, 1, 0);
    Function_Add("test_int64", TestInt64, 1, 0);
    Function_Add("test_real", TestReal, 1, 0);
    Function_Add("test_float", TestFloat, 1, 0);
    Function_Add("test_bool", TestBool, 1, 0);
    Function_Add("test_ptrornumber", TestPtrOrNumber, 1, 0);
    Function_Add("test_pointer", TestPointer, 1, 0);
    Function_Add("test_string", TestString, 1, 0);
    Function_Add("test_run", TestRun, 1, 0);
    Function_Add("test_undefined", TestUndefined, 0, 0);
    Function_Add("test_count", TestCount, 0, 0);
    Function_Add("test_given20", TestGiven, 20, 0);
}

// ---- test built-in variables ----

bool GetX(CInstance* self, int32_t, ScriptValue* out)
{
    for (auto& [o, x] : s_x)
        if (o == reinterpret_cast<QNObjectBase*>(self)) {
            SetReal(*out, x);
            return true;
        }
    // An instance whose x was never written reads as 0. A null self also gets 0 in out, but the
    // false result reports that there was no instance to read.
    SetReal(*out, 0);
    return self != nullptr;
}
bool SetX(CInstance* self, int32_t, const ScriptValue* value)
{
    if (!self)
        return false;
    // GetValueReal takes a non-const pointer, so it is given a local copy and not the caller's
    // value.
    ScriptValue copy = *value;
    double x = GetValueReal(&copy);
    for (auto& [o, v] : s_x)
        if (o == reinterpret_cast<QNObjectBase*>(self)) {
            v = x;
            return true;
        }
    s_x.emplace_back(reinterpret_cast<QNObjectBase*>(self), x);
    return true;
}
bool GetScore(CInstance*, int32_t, ScriptValue* out)
{
    SetReal(*out, g_TestScore);
    return true;
}
bool SetScore(CInstance*, int32_t, const ScriptValue* value)
{
    ScriptValue copy = *value;
    g_TestScore = GetValueReal(&copy);
    return true;
}
bool GetRoomFirst(CInstance*, int32_t, ScriptValue* out)
{
    SetReal(*out, 0);
    return true;
}

void RegisterTestVariables()
{
    Variable_FreeBuiltIns();
    Variable_AddBuiltIn("x", GetX, SetX);
    // The position of this line sets the boundary: x, added before it, counts as an instance
    // variable, and those added after it as globals.
    Variable_FirstGlobalBuiltIn = g_BuiltinVariableCount;
    Variable_AddBuiltIn("score", GetScore, SetScore);
    Variable_AddBuiltIn("room_first", GetRoomFirst, nullptr);
}

} // namespace

std::vector<CCode*>* g_TestCodes = nullptr;
double g_TestScore = 0;
int g_TestCount = 0;

void DeactivateInstance(QNObjectBase* o)
{
    // The entry stays in the list, so tear-down still frees the object.
    for (TestInstance& t : s_instances)
        if (t.object == o)
            t.active = false;
}

MemoryValueBuffer::~MemoryValueBuffer()
{
    for (auto& item : items)
        ReleaseValue(item.second);
}

void MemoryValueBuffer::Write(int type, const ScriptValue* value)
{
    ScriptValue copy;
    CopyValue(copy, *value);
    // The item takes over the copy made above, which is why it is not released here; the
    // destructor does that.
    items.emplace_back(type, copy);
}

void MemoryValueBuffer::WriteRaw(const void* bytes, int32_t count)
{
    // Going through uint8_t keeps bytes unsigned: 0x80 is stored as 128, not -128.
    for (int32_t i = 0; i < count; ++i)
        items.emplace_back(1, RealValue(static_cast<const uint8_t*>(bytes)[i]));
}

void MemoryValueBuffer::Read(int type, ScriptValue* out)
{
    // Drops what out held before, so the caller must pass an initialised value.
    ReleaseValue(*out);
    // Reading past the end gives the real 0 without failing the test, and next stays put, so
    // BytesLeft remains 0 and does not wrap.
    if (next >= items.size()) {
        SetReal(*out, 0);
        return;
    }
    // A wrong type fails the test but the item is still handed over, so the following reads stay
    // in step.
    EXPECT_EQ(items[next].first, type) << "item " << next;
    CopyValue(*out, items[next++].second);
}

ScriptValue RealValue(double d)
{
    ScriptValue v;
    SetReal(v, d);
    return v;
}

ScriptValue StringValue(const char* text)
{
    ScriptValue v;
    InitValueString(&v, text);
    return v;
}

std::string TextOf(const ScriptValue& v)
{
    // Another kind gives a marker text and not a read of the wrong payload; a string value with no
    // text gives the empty string.
    if (ValueKind(v) != VALUE_STRING)
        return "<not a string>";
    return v.str && v.str->text ? v.str->text : "";
}

std::string CellText(const ScriptValue* cell)
{
    if (!cell)
        return "none";
    // The prefix takes at most 33 characters and the number appended below at most 32 bytes with
    // its terminator, so 96 is enough.
    char bits[96];
    // Prints the raw kind field, while the branches below go by ValueKind, so cells that differ
    // only in the raw field still give different texts.
    std::snprintf(bits, sizeof bits, "kind %u flags %u ", cell->kind, cell->flags);
    if (ValueKind(*cell) == VALUE_STRING)
        return bits + TextOf(*cell);
    if (ValueKind(*cell) == VALUE_ARRAY) {
        std::string text = bits + std::string("array refs ");
        if (!cell->arr)
            return text + "none";
        const RefCountedArray* a = cell->arr;
        // Says "owned" only when the array's owner is this very cell, so a cell that merely shares
        // the array reads differently from its owner.
        text += std::to_string(a->refCount) + (a->owner == cell ? " owned" : "");
        for (int32_t r = 0; r < a->rowCount; ++r) {
            text += " [";
            for (int32_t c = 0; c < a->rows[r].length; ++c)
                text += " " + CellText(&a->rows[r].items[c]);
            text += " ]";
        }
        return text;
    }
    // Seventeen significant digits tell any two different finite doubles apart, so equal text
    // means equal numbers.
    if (ValueKind(*cell) == VALUE_REAL)
        std::snprintf(bits + std::strlen(bits), 32, "%.17g", cell->real);
    else if (ValueKind(*cell) == VALUE_INT64)
        std::snprintf(bits + std::strlen(bits), 32, "%lld", static_cast<long long>(cell->i64));
    else if (ValueKind(*cell) == VALUE_INT32)
        std::snprintf(bits + std::strlen(bits), 32, "%d", cell->i32);
    return bits;
}

std::string OutcomeText(const ScriptValue* cell)
{
    std::string text = CellText(cell);
    if (!cell)
        return text;
    switch (ValueKind(*cell)) {
    case VALUE_REAL:
    case VALUE_INT32:
    case VALUE_INT64:
    case VALUE_BOOL:
    case VALUE_UNDEFINED:
    case VALUE_NULL:
    case VALUE_UNSET:
        text += " bits " + std::to_string(cell->i64);
        break;
    // Kinds that may hold a pointer get no bits, as addresses would differ between two runs that
    // otherwise agree.
    default:
        break;
    }
    return text;
}

void VmTest::InstallWorld()
{
    // Resetting first drops links a derived fixture added. An override should therefore call this
    // version before setting its own.
    g_VMWorld = {};
    g_VMWorld.firstActive = FirstActive;
    g_VMWorld.firstOfObject = FirstOfObject;
    g_VMWorld.forEachOfObject = ForEachOfObject;
    g_VMWorld.findById = FindById;
    g_VMWorld.objectName = ObjectName;
    g_VMWorld.objectIndexOf = ObjectIndexOf;
}

void VmTest::SetUp()
{
    s_errors.clear();
    s_instances.clear();
    // Set before VM_Init and the registrations, so an error reported by them is captured too.
    g_ScriptErrorReporter = CaptureError;
    InstallWorld();
    VM_Init();
    RegisterTestFunctions();
    RegisterTestVariables();
    s_x.clear();
    g_TestScore = 0;
    g_TestCount = 0;
    g_TestCodes = &codes_;
}

void VmTest::TearDown()
{
    UnloadProgram(program_);
    Variable_FreeGlobalFlags();
    // Frees deactivated instances as well, but only those from NewInstance; an object a test
    // allocates itself is the test's to free.
    for (TestInstance& t : s_instances)
        QNObjectBase::Free(t.object);
    s_instances.clear();
    g_ScriptErrorReporter = nullptr;
}

std::vector<std::string>& VmTest::Errors()
{
    return s_errors;
}

void VmTest::Load(const std::vector<std::string>& texts, uint32_t headerFlags)
{
    gb::Game game;
    game.header.flags = headerFlags;
    for (size_t i = 0; i < texts.size(); ++i)
        game.codes.push_back(gb::CodeEntry{"code_" + std::to_string(i), gb::assemble(texts[i])});
    LoadGame(game);
}

void VmTest::LoadGame(const gb::Game& game)
{
    UnloadProgram(program_);
    const std::string problem = LoadProgram(program_, game);
    InstallWorld();
    // A failed assertion returns from this function only, so the calling test goes on with its
    // program not properly loaded.
    ASSERT_EQ(problem, "");
    // What game preparation does before any code runs.
    Variable_InitGlobalFlags();
}

void VmTest::ExpectBothWaysAgree(const std::string& text, const std::vector<const char*>& names, bool withOther,
                                 uint32_t headerFlags, int fusedAt)
{
    SCOPED_TRACE(text);
    std::vector<std::string> outcomes[2];
    for (int plain = 0; plain < 2; ++plain) {
        Load({text}, headerFlags);
        g_VMDebug.serverExists = plain == 1;
        QNObjectBase* self = NewInstance(0);
        QNObjectBase* other = withOther ? NewInstance(0) : nullptr;
        ScriptValue r = Run(0, self, other);
        // Switched back at once, so the flag affects nothing but the run itself.
        g_VMDebug.serverExists = false;
        // Looks only at the prepared run, and before tear-down unloads the bytecode. fusedAt
        // counts instructions, not bytes; offsets turns it into a position in the code.
        if (plain == 0 && fusedAt >= 0) {
            const VMBuffer* b = codes_[0]->bytecode;
            const VMHandler h = b->handlers[fusedAt];
            const uint8_t* at = b->bytecode + b->offsets[fusedAt];
            uint32_t w;
            std::memcpy(&w, at, 4);
            // A short push has several possible handlers, so it counts as plain when its handler
            // is the one VarShort_Choose picks for this same instruction.
            const bool shortPush = VarShort_Applies(w, at + 4) && h == VarShort_Choose(w, at + 4);
            EXPECT_TRUE(!shortPush && h != DoPushVarShort && h != DoPushLocal && h != DoPushGlobal)
                << "instruction " << fusedAt << " kept a plain push";
        }
        std::vector<std::string>& out = outcomes[plain];
        out.push_back("result " + OutcomeText(&r));
        for (const char* name : names) {
            // Cells are turned into text now because the objects holding them are freed before the
            // two outcomes are compared.
            out.push_back(std::string("self.") + name + " " + CellText(InstanceVar(self, name)));
            if (other)
                out.push_back(std::string("other.") + name + " " + CellText(InstanceVar(other, name)));
            out.push_back(std::string("global.") + name + " " + CellText(GlobalVar(name)));
        }
        for (const std::string& e : Errors())
            out.push_back(e);
        ReleaseValue(r);
        // Both runs must start alike: error log, test counter, score, x values and instance ids
        // all begin again. The fixture is left set up but with no program loaded.
        TearDown();
        SetUp();
    }
    EXPECT_EQ(outcomes[0], outcomes[1]);
}

ScriptValue VmTest::Run(int entry, QNObjectBase* self, QNObjectBase* other)
{
    ScriptValue result;
    SetUndefined(result);
    // The caller owns the result and must release it.
    Code_Execute(self, other, codes_.at(size_t(entry)), &result, 0);
    return result;
}

double VmTest::RunReal(int entry, QNObjectBase* self)
{
    ScriptValue r = Run(entry, self);
    // Does not stop on a wrong kind: the test is marked failed and the payload is still returned
    // as a real.
    EXPECT_EQ(ValueKind(r), uint32_t(VALUE_REAL));
    double d = r.real;
    ReleaseValue(r);
    return d;
}

QNObjectBase* VmTest::NewInstance(int32_t objectIndex)
{
    int32_t slots = Variable_InstanceNameCount();
    // Sized by the names known now, so the program must be loaded first. A program without
    // instance variables still gets one slot.
    QNObjectBase* o = QNObjectBase::Alloc(uint32_t(slots > 0 ? slots : 1), VALUE_UNSET, false);
    // The id uses the list size before the push, giving 100001 and then 100002. Entries are not
    // removed during a test, so ids do not repeat.
    s_instances.push_back({o, objectIndex, 100001 + int32_t(s_instances.size()), true});
    return o;
}

ScriptValue* VmTest::InstanceVar(QNObjectBase* o, const char* name)
{
    int32_t slot = Variable_FindInstanceSlot(name);
    return slot < 0 ? nullptr : Variable_Cell(o, slot);
}

ScriptValue* VmTest::GlobalVar(const char* name)
{
    int32_t id = Variable_Find(name, VARIABLE_WHERE_GLOBAL);
    // Global ids start at 100000 and the rest is the slot: 100003 is slot 3 of the global object.
    // A lower result means there is no such global.
    return id < 100000 ? nullptr : Variable_Cell(g_VariableNames.globalObject, id - 100000);
}

void VmTest::SetGlobalObject(const char* name, QNObjectBase* object)
{
    ScriptValue* cell = GlobalVar(name);
    ASSERT_NE(cell, nullptr) << "no global " << name;
    // Overwrites the cell without releasing its old value, so it should hold nothing that needs
    // releasing. The object must outlive the code's use of the global.
    cell->kind = VALUE_OBJECT;
    cell->obj = object;
}
