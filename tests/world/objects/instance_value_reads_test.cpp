// An object-globals game's reads and writes of instances' built-in variables through values
// (`list[i]["x"]`, `list[i]["x"] = v`, `list[i].x`) run their getters and setters and make no accessor or
// function object: the object table's live count stays where it was however many instances are
// read. A descriptor asked afterwards answers as it does for an instance whose accessors were
// made with it, with a getter of that instance's own.
#include <string>
#include <vector>

#include "objects/js_runtime.h"
#include "script/variable_names.h"
#include "vm/variables/builtin_variables.h"
#include "world/gamefile/chunk_link.h"
#include "world/gamefile/header.h"
#include "world/instances/instance.h"
#include "world/objects/js_support.h"
#include "world/variables/builtin_globals.h"

namespace {

constexpr int kCount = 300;

// Assembly of: sum = 0; for (i = 0; i < n; i++) BODY; then END. The body and the end find the
// key text KEY and list[i] (list[0] at the end) with Key() and Item().
std::string OverList(const std::string& body, const std::string& end)
{
    return ".locals i sum\n"
           "  push.i 0\n  pop.v.i local.i\n  push.i 0\n  pop.v.i local.sum\n"
           "next:\n  push.l.v local.i\n  push.v global.n\n  set.v.v lt\n  bf done\n" +
           body +
           "  push.l.v local.i\n  push.e 1\n  add.i.v\n  pop.v.v local.i\n  b next\n"
           "done:\n" +
           end;
}
std::string Key(const char* key) { return std::string("  push.s \"") + key + "\"\n  conv.s.v\n"; }
std::string Item() { return "  push.l.v local.i\n  conv.v.i\n  push.v global.list[]\n"; }
std::string First() { return "  push.i 0\n  push.v global.list[]\n"; }
const char* const kRead = "  pushv.v -10\n";
const char* const kWrite = "  pop.v.v -10.element\n";

// Entry 0: the sum of list[i]["x"] over i < n.
const std::string kSumX = OverList("  push.l.v local.sum\n" + Key("x") + Item() + kRead + "  add.v.v\n  pop.v.v local.sum\n",
                                   "  push.l.v local.sum\n  ret.v\n");

// Entry 1: list[i]["x"] = list[i]["x"] + 1 and list[i]["id"] = 0 (read-only: ignored) over
// i < n; answers list[0]["id"].
const std::string kBump = OverList(Key("x") + Item() + Key("x") + Item() + kRead + "  push.i 1\n  conv.i.v\n  add.v.v\n" +
                                       kWrite + Key("id") + Item() + "  push.i 0\n  conv.i.v\n" + kWrite,
                                   Key("id") + First() + kRead + "  ret.v\n");

// Entries 2 and 3: list[0]["hp"] (a variable it holds) and list[0]["missing"].
const std::string kReadHp = Key("hp") + First() + kRead + "  ret.v\n";
const std::string kReadMissing = Key("missing") + First() + kRead + "  ret.v\n";

// Entries 4 and 5: the sum of list[i].x, and list[i].x = list[i].x + 1, through the property
// form a compiled game's `inst.x` takes.
const std::string kSumXDot =
    OverList("  push.l.v local.sum\n" + Item() + "  push.v -9.x\n  add.v.v\n  pop.v.v local.sum\n",
             "  push.l.v local.sum\n  ret.v\n");
const std::string kBumpXDot = OverList(Item() + Item() + "  push.v -9.x\n  push.i 1\n  conv.i.v\n  add.v.v\n" +
                                           "  pop.v.v -9.x\n",
                                       "  push.i 0\n  conv.i.v\n  ret.v\n");

class InstanceValueReads : public JsInstanceTest {
protected:
    void SetUp() override
    {
        JsTest::SetUp();
        LoadWithInstances({kSumX, kBump, kReadHp, kReadMissing, kSumXDot, kBumpXDot});
    }
    // global.list[i] for each instance, global.n their count.
    static void List(const std::vector<CInstance*>& instances)
    {
        QNObjectBase* global = g_VariableNames.globalObject;
        ScriptValue* list = global->FindOrAddValue("list");
        for (size_t i = 0; i < instances.size(); ++i) {
            const ScriptValue v = JsObject(instances[i]);
            AssignValue(list, &v, int32_t(i));
        }
        global->AddReal("n", double(instances.size()), PROP_ENUMERABLE | PROP_WRITABLE | PROP_CONFIGURABLE);
    }

    // What Object.getOwnPropertyDescriptor(o, name) answers (its fields as text), and the
    // accessor a lookup of the name finds: its getter, and what running it for o gives.
    struct Descriptor {
        std::string fields;
        QNObjectBase* get = nullptr;
        std::string got;
    };
    Descriptor Describe(CInstance* o, const char* name)
    {
        Descriptor d;
        ScriptValue function = At("Object.getOwnPropertyDescriptor");
        ScriptValue args[2] = {JsObject(o), JsString(name)};
        ScriptValue descriptor;
        SetUndefined(descriptor);
        JS_CallValue(ObjectAt("Object"), &descriptor, &function, 2, args);
        d.fields = JsDescribe(descriptor);
        if (QNObjectBase* fields = JS_ObjectOf(&descriptor))
            for (const char* field : {"get", "set", "value", "writable", "enumerable", "configurable"}) {
                ScriptValue v;
                SetUnset(v);
                JS_Get(fields, &v, field);
                d.fields += std::string(" ") + field + "=" + JsDescribe(v);
                ReleaseValue(v);
            }
        ReleaseValue(descriptor);
        ReleaseValue(args[1]);
        ScriptValue found;
        JS_GetProperty(o, &found, name);
        if (JS_IsAccessorCell(&found)) {
            const ScriptValue* part = found.obj->FindSlotCell(0);
            d.get = part && ValueKind(*part) == VALUE_ACCESSOR ? part->obj : nullptr;
            ScriptValue got;
            SetUndefined(got);
            JS_CallGetter(o, &got, &found);
            d.got = JsDescribe(got);
            ReleaseValue(got);
        }
        return d;
    }

};

TEST_F(InstanceValueReads, ReadsAndWritesThroughValuesMakeNoObjects)
{
    CInstance* early = Make(-7);
    early->MakeObjectAccessors();   // as every instance was once made
    std::vector<CInstance*> read;
    double sum = 0;
    for (int i = 0; i < kCount; ++i) {
        read.push_back(Make(float(i)));
        sum += i;
    }
    List(read);
    const int32_t live = g_ObjectTable.count;

    EXPECT_EQ(Run(0).text, "number:" + std::to_string(int(sum)));
    // Writes through a key: x through its setter, id (read-only) ignored.
    const JsOutcome bumped = Run(1);
    EXPECT_EQ(bumped.thrown, "");
    EXPECT_EQ(bumped.text, "number:100002");
    EXPECT_EQ(Run(0).text, "number:" + std::to_string(int(sum) + kCount));
    // The same through the property form.
    EXPECT_EQ(Run(4).text, "number:" + std::to_string(int(sum) + kCount));
    EXPECT_EQ(Run(5).thrown, "");
    EXPECT_EQ(Run(4).text, "number:" + std::to_string(int(sum) + 2 * kCount));
    EXPECT_TRUE(errors_.empty()) << errors_.front();
    // Other names through a key, from an instance that still defers its accessors.
    ScriptValue four = JsNumber(4);
    AssignValue(read[0]->FindOrAddValue("hp"), &four, ARRAY_INDEX_NONE);
    EXPECT_EQ(Run(2).text, "number:4");
    EXPECT_EQ(Run(3).text, "undefined");
    EXPECT_EQ(g_ObjectTable.count, live);
    for (int i = 0; i < kCount; ++i) {
        EXPECT_TRUE(read[size_t(i)]->HasDeferred()) << i;
        EXPECT_EQ(read[size_t(i)]->i_x, float(i + 2)) << i;
        EXPECT_EQ(read[size_t(i)]->i_id, 100002 + i) << i;
    }

    // Descriptors asked afterwards: as the early instance's, each with a getter of its own.
    const Descriptor before = Describe(early, "x");
    ASSERT_NE(before.get, nullptr);
    EXPECT_EQ(before.got, "number:-7");
    const Descriptor first = Describe(read[3], "x");
    const Descriptor second = Describe(read[4], "x");
    EXPECT_EQ(first.fields, before.fields);
    EXPECT_EQ(second.fields, before.fields);
    EXPECT_EQ(first.got, "number:5");
    EXPECT_EQ(second.got, "number:6");
    EXPECT_NE(first.get, nullptr);
    EXPECT_NE(first.get, second.get);
    EXPECT_NE(first.get, before.get);
    EXPECT_EQ(Describe(read[3], "id").fields, Describe(early, "id").fields);
    // Made for the instances asked, and no other.
    for (int i = 0; i < kCount; ++i)
        EXPECT_EQ(read[size_t(i)]->HasDeferred(), i != 3 && i != 4) << i;

    // A frozen instance's x is still moved through a key by its setter.
    EXPECT_EQ(Call(JsObject(ObjectAt("Object")), "Object.freeze", {JsObject(read[5])}).thrown, "");
    EXPECT_FALSE(read[5]->IsExtensible());
    EXPECT_EQ(Run(1).thrown, "");
    EXPECT_EQ(read[5]->i_x, 8.0f);
    EXPECT_EQ(read[6]->i_x, 9.0f);
}

}  // namespace
