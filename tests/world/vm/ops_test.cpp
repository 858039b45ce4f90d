// The operator instructions through the real dispatch loop. One table of cases: an instruction
// with its mode and its operands (raw stack entries or variables of any kind), and the result
// entry it must leave (width, type and value) or the reports it must make. Below the operands
// lies a known 16-byte value, so the top 16 bytes after the run show exactly how wide the
// result entry is and that nothing else on the stack moved.
#include "world/vm/vm_support.h"

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>

#include "vm/values/js_convert.h"
#include "script/script_ref.h"
#include "vm/ops/op_handlers.h"
#include "vm/links/runtime_link.h"
#include "vm/run/string_entries.h"
#include "world/vm/ops_cases.h"

namespace {

// ---- the harness ----

std::vector<std::string>* s_reports = nullptr;

void RecordTypeError(const char* message)
{
    s_reports->push_back(std::string("TypeError: ") + message);
}

void RecordReferenceError(const char* message)
{
    s_reports->push_back(std::string("ReferenceError: ") + message);
}

std::string Head(const char* form)
{
    const char* space = std::strchr(form, ' ');
    return space ? std::string(form, size_t(space - form)) : std::string(form);
}

std::string Rest(const char* form)
{
    const char* space = std::strchr(form, ' ');
    return space ? std::string(space + 1) : std::string();
}

// The type suffix an operand form stands for.
std::string Suffix(const char* form)
{
    const std::string h = Head(form);
    return h == "s0" ? "s" : h;
}

std::vector<std::string> Lines(const char* text)
{
    std::vector<std::string> out;
    std::string line;
    for (const char* p = text; *p; ++p) {
        if (*p == '\n') {
            out.push_back(line);
            line.clear();
        } else {
            line += *p;
        }
    }
    if (!line.empty())
        out.push_back(line);
    return out;
}

// A number form: a value, "nan", "nanbits", "-0" or "bits:HEX"; checks a double against it.
void ExpectReal(double actual, const std::string& want)
{
    uint64_t bits;
    std::memcpy(&bits, &actual, 8);
    if (want == "?")
        return;
    if (want == "nanbits") {
        EXPECT_EQ(bits, JS_NAN_BITS);
    } else if (want.rfind("bits:", 0) == 0) {
        EXPECT_EQ(bits, std::strtoull(want.c_str() + 5, nullptr, 16));
    } else if (want == "nan") {
        EXPECT_TRUE(std::isnan(actual)) << actual;
    } else {
        const double expected = std::strtod(want.c_str(), nullptr);
        EXPECT_EQ(actual, expected);
        EXPECT_EQ(std::signbit(actual), std::signbit(expected)) << actual;
    }
}

void ExpectInteger(int64_t actual, const std::string& want)
{
    if (want != "?") {
        EXPECT_EQ(actual, std::strtoll(want.c_str(), nullptr, 10));
    }
}

std::string HolderText(const RefCountedString* s)
{
    return s && s->text ? s->text : "";
}

void ExpectHolder(const RefCountedString* s, const std::string& want)
{
    if (want == "?")
        return;
    EXPECT_EQ(HolderText(s), want);
    if (s && s->text) {
        EXPECT_EQ(s->length, int32_t(std::strlen(s->text)));
    }
}

class OpsTest : public VmTest {
protected:
    void SetUp() override
    {
        VmTest::SetUp();
        savedRuntime_ = g_ScriptRuntime;
        s_reports = &Errors();
        g_ScriptRuntime.throwTypeError = RecordTypeError;
        g_ScriptRuntime.throwReferenceError = RecordReferenceError;
    }
    void TearDown() override
    {
        g_ScriptRuntime = savedRuntime_;
        VmTest::TearDown();
    }

    // The instruction text of a case.
    static std::string Instruction(const OpCase& c)
    {
        std::string text = c.op;
        if (text.find('.') == std::string::npos) {
            text += "." + Suffix(c.right);
            if (c.left)
                text += "." + Suffix(c.left);
        }
        if (*c.mode)
            text += std::string(" ") + c.mode;
        return text;
    }

    // The push of an operand into the variable 'name' when it is a variable.
    static std::string PushOf(const char* form, const char* name)
    {
        const std::string h = Head(form);
        if (h == "v")
            return std::string("push.v global.") + name + "\n";
        if (h == "s")
            return "push.s \"" + Rest(form) + "\"\n";
        if (h == "s0")
            return "push.ds -1\n";   // a block string the code has none of: a null holder
        if (h == "u" || h == "ds")
            return "";
        return "push." + h + " " + Rest(form) + "\n";
    }

    // Gives the variable 'name' the value of a "v KIND ARG" form.
    void SetVariable(const char* form, const char* name)
    {
        if (Head(form) != "v")
            return;
        const std::string rest = Rest(form);
        const std::string kind = Head(rest.c_str());
        const std::string arg = Rest(rest.c_str());
        ScriptValue* cell = GlobalVar(name);
        ASSERT_NE(cell, nullptr);
        ScriptValue v;
        v.i64 = 0;
        v.flags = 0;
        if (kind == "real") {
            SetReal(v, arg == "-0" ? -0.0 : std::strtod(arg.c_str(), nullptr));
        } else if (kind == "int32") {
            v.i32 = int32_t(std::strtol(arg.c_str(), nullptr, 10));
            v.kind = VALUE_INT32;
        } else if (kind == "int64") {
            v.i64 = std::strtoll(arg.c_str(), nullptr, 10);
            v.kind = VALUE_INT64;
        } else if (kind == "bool") {
            v.real = std::strtod(arg.c_str(), nullptr);
            v.kind = VALUE_BOOL;
        } else if (kind == "string") {
            InitValueString(&v, arg.c_str());
        } else if (kind == "nullstr") {
            v.str = nullptr;
            v.kind = VALUE_STRING;
        } else if (kind == "arrayA" || kind == "arrayB") {
            ScriptValue& array = kind == "arrayA" ? arrayA_ : arrayB_;
            if (ValueKind(array) != VALUE_ARRAY) {
                ScriptValue one = RealValue(1);
                AssignValue(&array, &one, 0);
            }
            CopyValue(v, array);
        } else if (kind == "ptr") {
            v.ptr = &pointee_;
            v.kind = VALUE_PTR;
        } else if (kind == "undefined") {
            SetUndefined(v);
        } else if (kind == "null") {
            v.kind = VALUE_NULL;
        } else if (kind == "object") {
            v.obj = object_;
            v.kind = VALUE_OBJECT;
        } else if (kind == "bad") {
            v.kind = 0x40000000u;
        } else {
            ASSERT_EQ(kind, "unset") << "unknown variable form " << form;
            return;
        }
        AssignCopy(*cell, v);
        ReleaseValue(v);
    }

    // A plain object with the property p, whose prototype has q.
    void MakeObjects()
    {
        proto_ = QNObjectBase::Alloc(0, VALUE_UNSET, false);
        proto_->AddReal("q", 2, 7);
        object_ = QNObjectBase::Alloc(0, VALUE_UNSET, false);
        object_->AddReal("p", 1, 7);
        object_->prototype = proto_;
    }

    void FreeObjects()
    {
        QNObjectBase::Free(object_);
        QNObjectBase::Free(proto_);
        ReleaseValue(arrayA_);
        ReleaseValue(arrayB_);
    }

    // The instruction after which the result entry of a shape becomes a value of the variable r
    // (the stack check lets a run end only with a value on top): numbers and strings through
    // their conversion (a bool entry's bits as an int32's), a variable as it is.
    static std::string TakeResult(const std::string& shape)
    {
        if (shape == "none")
            return "";
        const std::string conv = shape == "b" ? "conv.i.v\n" : shape == "v" ? "" : "conv." + shape + ".v\n";
        return conv + "pop.v.v global.r\n";
    }

    // A JavaScript-style compare, logical not or conversion to a bool, which pushes a 4-byte bool
    // entry when it succeeds.
    static bool PushesBool(const OpCase& c)
    {
        const std::string op = c.op, mode = c.mode;
        return (op == "set" && mode.rfind("js_", 0) == 0) ||
               ((op == "not" || op.rfind("conv.", 0) == 0) && mode == "256");
    }

    void RunCase(const OpCase& c)
    {
        const std::string shape = Head(c.want);
        const std::string value = Rest(c.want);
        // Where one of those fails and pushes nothing, the conversion meant for its bool takes the
        // pad's low word (0) instead and leaves the pad cut: the run hands back no result.
        const bool failedBool = shape == "none" && PushesBool(c);
        std::string program = "push.v global.pad\n";
        if (c.left)
            program += PushOf(c.left, "a");
        program += PushOf(c.right, "b");
        program += Instruction(c) + "\n" + TakeResult(failedBool ? "b" : shape);
        Load({program});
        MakeObjects();
        SetUndefined(arrayA_);
        SetUndefined(arrayB_);
        const ScriptValue pad = RealValue(2.5);
        AssignCopy(*GlobalVar("pad"), pad);
        if (c.left)
            SetVariable(c.left, "a");
        SetVariable(c.right, "b");
        const uint32_t liveEntries = g_StringEntries.live;

        // The operands and the result entry are gone from above the pad: the entry was of the
        // shape's width (the code's check refuses a conversion of an entry of another width).
        ScriptValue top = Run(0);
        if (failedBool)
            EXPECT_EQ(top.kind, uint32_t(VALUE_UNDEFINED)) << "a bool entry was left on the stack";
        else
            EXPECT_EQ(std::memcmp(&top, &pad, 16), 0) << "more or less than the result entry was left on the stack";
        ReleaseValue(top);
        ScriptValue* r = shape == "none" ? nullptr : GlobalVar("r");
        if (shape == "d") {
            EXPECT_EQ(r->kind, uint32_t(VALUE_REAL));
            ExpectReal(r->real, value);
        } else if (shape == "l") {
            EXPECT_EQ(r->kind, uint32_t(VALUE_INT64));
            ExpectInteger(r->i64, value);
        } else if (shape == "i" || shape == "b") {
            EXPECT_EQ(r->kind, uint32_t(VALUE_REAL));
            ExpectInteger(int32_t(r->real), value);
        } else if (shape == "f") {
            if (value != "?") {
                EXPECT_EQ(float(r->real), std::strtof(value.c_str(), nullptr));
            }
        } else if (shape == "s") {
            EXPECT_EQ(r->kind, uint32_t(VALUE_STRING));
            ExpectHolder(r->str, value);
        } else if (shape == "v") {
            const std::string kind = Head(value.c_str());
            const std::string x = Rest(value.c_str());
            if (kind == "real") {
                EXPECT_EQ(r->kind, uint32_t(VALUE_REAL));
                ExpectReal(r->real, x);
            } else if (kind == "bool") {
                EXPECT_EQ(r->kind, uint32_t(VALUE_BOOL));
                ExpectReal(r->real, x);
            } else if (kind == "int32") {
                EXPECT_EQ(r->kind, uint32_t(VALUE_INT32));
                ExpectInteger(r->i32, x);
            } else if (kind == "int64") {
                EXPECT_EQ(r->kind, uint32_t(VALUE_INT64));
                ExpectInteger(r->i64, x);
            } else if (kind == "string") {
                EXPECT_EQ(r->kind, uint32_t(VALUE_STRING));
                if (r->kind == VALUE_STRING)
                    ExpectHolder(r->str, x);
            } else if (kind == "undefined") {
                EXPECT_EQ(r->kind, uint32_t(VALUE_UNDEFINED));
            } else {
                EXPECT_EQ(kind, "?");
            }
        }
        if (r) {
            ReleaseValue(*r);
            SetUndefined(*r);
        }

        // Reports, leaving out the read of a never-set variable that pushing one makes.
        std::vector<std::string> reports;
        for (const std::string& e : Errors())
            if (e.find("not set before reading it.") == std::string::npos)
                reports.push_back(e);
        std::vector<std::string> expected = Lines(c.errors);
        if (!expected.empty() && expected.back() == "*") {
            expected.pop_back();
            if (reports.size() > expected.size())
                reports.resize(expected.size());
        }
        EXPECT_EQ(reports, expected);

        // Every operand the instruction consumed was released.
        EXPECT_EQ(g_StringEntries.live, liveEntries);
        for (const char* name : {"a", "b"}) {
            const ScriptValue* v = GlobalVar(name);
            if (v && ValueKind(*v) == VALUE_STRING && v->str) {
                EXPECT_EQ(v->str->refCount, 1) << "variable " << name;
            }
        }
        FreeObjects();
    }

    ScriptRuntimeLink savedRuntime_;
    QNObjectBase* object_ = nullptr;
    QNObjectBase* proto_ = nullptr;
    ScriptValue arrayA_;
    ScriptValue arrayB_;
    int pointee_ = 0;
};

TEST_F(OpsTest, CaseTable)
{
    for (const OpCase& c : kCases) {
        SCOPED_TRACE(Instruction(c) + "  left: " + (c.left ? c.left : "-") + "  right: " + c.right);
        RunCase(c);
        TearDown();
        SetUp();
    }
}

// The epsilon is one shared setting: raising it widens equality, lowering it narrows it.
TEST_F(OpsTest, EpsilonIsShared)
{
    const double saved = g_MathEpsilon;
    g_MathEpsilon = 0.5;
    RunCase({"set", "eq", "d 1", "d 1.4", "b 1", ""});
    TearDown();
    SetUp();
    g_MathEpsilon = 0.00000000001;
    RunCase({"set", "eq", "d 1", "d 1.000009", "b 0", ""});
    g_MathEpsilon = saved;
}

// Stands in for the object runtime's function calls: a function object with a native
// implementation is called with this and no arguments.
int CallNative(QNObjectBase* self, ScriptValue* result, const ScriptValue* function, int, ScriptValue*)
{
    auto* ref = static_cast<CScriptRef*>(function->obj);
    if (!ref->native)
        return 1;
    ref->native(result, reinterpret_cast<CInstance*>(self), nullptr, 0, nullptr);
    return 0;
}

void ReturnFour(ScriptValue* r, CInstance*, CInstance*, int, ScriptValue*) { SetReal(*r, 4); }
void ReturnObject(ScriptValue* r, CInstance* self, CInstance*, int, ScriptValue*)
{
    r->obj = reinterpret_cast<QNObjectBase*>(self);
    r->kind = VALUE_OBJECT;
}
void ReturnSevenText(ScriptValue* r, CInstance*, CInstance*, int, ScriptValue*) { SetValueString(r, "7"); }

// Objects become primitives through valueOf, then toString: valueOf first for a number.
TEST_F(OpsTest, ObjectsConvertThroughTheirMethods)
{
    struct Method {
        const char* name;
        ScriptRefNativeFn fn;
    };
    struct ObjectCase {
        std::vector<Method> methods;
        const char* op;
        const char* mode;
        const char* want;
        const char* errors;
    };
    const ObjectCase cases[] = {
        {{{"valueOf", ReturnFour}}, "add", "256", "v real 5", ""},
        {{{"valueOf", ReturnFour}}, "set", "js_eq", "b 0", ""},
        {{{"valueOf", ReturnObject}, {"toString", ReturnSevenText}}, "sub", "256", "v real 6", ""},
        {{{"valueOf", ReturnObject}, {"toString", ReturnSevenText}}, "add", "256", "v string 71", ""},
        {{{"valueOf", ReturnObject}, {"toString", ReturnObject}}, "sub", "256", "none",
         "TypeError: Could not convert left-hand-side of subtraction operator to a number"},
    };
    g_ScriptRuntime.callValue = CallNative;
    for (const ObjectCase& c : cases) {
        SCOPED_TRACE(std::string(c.op) + " " + c.mode + " -> " + c.want);
        const std::string want = c.want;
        // A run ends with a value on top: the compare's bool entry becomes one.
        Load({std::string("push.v global.pad\npush.v global.a\npush.d 1\n") + c.op + ".d.v " + c.mode + "\n" +
              (want == "b 0" ? "conv.i.v\n" : "")});
        ScriptValue pad = RealValue(2.5);
        AssignCopy(*GlobalVar("pad"), pad);
        QNObjectBase* o = QNObjectBase::Alloc(0, VALUE_UNSET, false);
        std::vector<CScriptRef*> functions;
        for (const Method& m : c.methods) {
            auto* f = new CScriptRef(0, VALUE_UNSET);
            f->native = m.fn;
            o->AddObject(m.name, f, 7);
            functions.push_back(f);
        }
        ScriptValue* a = GlobalVar("a");
        a->obj = o;
        a->kind = VALUE_OBJECT;

        ScriptValue top = Run(0);
        if (want == "none") {
            EXPECT_EQ(std::memcmp(&top, &pad, 16), 0);
        } else if (want == "b 0") {
            EXPECT_EQ(top.kind, uint32_t(VALUE_REAL));
            EXPECT_EQ(top.real, 0.0);   // 4 == 1 is false
        } else if (want == "v real 5") {
            EXPECT_EQ(top.kind, uint32_t(VALUE_REAL));
            EXPECT_EQ(top.real, 5.0);
        } else if (want == "v real 6") {
            EXPECT_EQ(top.kind, uint32_t(VALUE_REAL));
            EXPECT_EQ(top.real, 6.0);
        } else {
            EXPECT_EQ(TextOf(top), "71");
            ReleaseValue(top);
        }
        std::vector<std::string> expected = Lines(c.errors);
        EXPECT_EQ(Errors(), expected);

        for (CScriptRef* f : functions)
            QNObjectBase::Free(f);
        QNObjectBase::Free(o);
        TearDown();
        SetUp();
        g_ScriptRuntime.callValue = CallNative;
    }
}

} // namespace
