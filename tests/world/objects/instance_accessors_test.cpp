// The built-in accessors of object-globals instances, made when first reached: an instance is
// made without them; reading one through the object runtime gives each instance accessor and
// function objects of its own, calling the native getter with the instance as this; a
// redefinition is the instance's alone; the property map ends as it would have with the
// accessors made with the instance; a refused making loses nothing; a copy shares its source's;
// a gone instance has none; a load restores the variables as properties and keeps the accessors;
// a save, a load and a list of names leave accessors not made yet unmade.
#include <algorithm>
#include <string>
#include <thread>
#include <vector>

#include "builtins/misc/misc_families.h"
#include "core/memory/memory.h"
#include "data/buffer.h"

#include "objects/js_runtime.h"
#include "script/variable_names.h"
#include "vm/calls/builtin_table.h"
#include "vm/variables/builtin_variables.h"
#include "world/gamefile/chunk_link.h"
#include "world/gamefile/header.h"
#include "world/instances/instance.h"
#include "world/objects/js_support.h"
#include "world/variables/builtin_globals.h"

namespace {

class InstanceAccessors : public JsInstanceTest {
protected:
    void SetUp() override
    {
        JsTest::SetUp();
        LoadWithInstances();
    }
    // The accessor object a property lookup finds, or null.
    static QNObjectBase* AccessorOf(QNObjectBase* o, const char* name)
    {
        ScriptValue found;
        JS_GetProperty(o, &found, name);
        return JS_IsAccessorCell(&found) ? found.obj : nullptr;
    }
    static QNObjectBase* GetterOf(QNObjectBase* accessor)
    {
        const ScriptValue* part = accessor ? accessor->FindSlotCell(0) : nullptr;
        return part && ValueKind(*part) == VALUE_ACCESSOR ? part->obj : nullptr;
    }
    static std::string Read(QNObjectBase* o, const char* name)
    {
        ScriptValue v;
        SetUnset(v);
        JS_Get(o, &v, name);
        std::string text = JsDescribe(v);
        ReleaseValue(v);
        return text;
    }
    static void SetUser(QNObjectBase* o, const char* name, double value)
    {
        ScriptValue v = JsNumber(value);
        AssignValue(o->FindOrAddValue(name), &v, ARRAY_INDEX_NONE);
    }
    // The map's keys in entry order (what every walk over it follows).
    static std::vector<int32_t> Layout(const QNObjectBase* o)
    {
        std::vector<int32_t> keys;
        if (const PropertyMap* map = o->propertyMap())
            for (int i = 0; i < map->Capacity(); ++i)
                keys.push_back(map->EntryAt(i).hash != 0 ? map->EntryAt(i).key : -1);
        return keys;
    }
};

TEST_F(InstanceAccessors, EachInstanceGetsObjectsOfItsOwnWhenReached)
{
    const int32_t live = g_ObjectTable.count;
    CInstance* a = Make(10);
    CInstance* b = Make(20);
    // Made without accessor or function objects.
    EXPECT_EQ(g_ObjectTable.count, live + 2);
    ASSERT_TRUE(a->HasDeferred());
    EXPECT_EQ(a->propertyMap(), nullptr);

    // Read through the object runtime: the native getter runs with the instance as this.
    EXPECT_EQ(Read(a, "x"), "number:10");
    EXPECT_EQ(Read(b, "x"), "number:20");
    QNObjectBase* accessorA = AccessorOf(a, "x");
    QNObjectBase* accessorB = AccessorOf(b, "x");
    ASSERT_NE(accessorA, nullptr);
    ASSERT_NE(accessorB, nullptr);
    EXPECT_NE(accessorA, accessorB);
    QNObjectBase* getterA = GetterOf(accessorA);
    QNObjectBase* getterB = GetterOf(accessorB);
    ASSERT_NE(getterA, nullptr);
    EXPECT_NE(getterA, getterB);
    EXPECT_FALSE(a->HasDeferred());

    // A property written on one instance's getter is that getter's alone.
    getterA->AddReal("tag", 1, PROP_ENUMERABLE);
    EXPECT_EQ(Read(getterA, "tag"), "number:1");
    EXPECT_EQ(Read(getterB, "tag"), "unset");

    // A built-in accessor is the instance's own property and not configurable: redefining it
    // as a value is refused, and it still reads the variable.
    ScriptValue three = JsNumber(3);
    three.flags = PROP_ENUMERABLE | PROP_WRITABLE | PROP_CONFIGURABLE;
    EXPECT_EQ(JS_DefineOwnProperty(a, "x", &three, false), 0);
    EXPECT_EQ(Read(a, "x"), "number:10");
    EXPECT_EQ(AccessorOf(a, "x"), accessorA);
    EXPECT_EQ(Read(b, "x"), "number:20");
    // A store by name, as the interpreter's element store makes it, reaches the native setter.
    ScriptValue five = JsNumber(5);
    ScriptValue* cell = b->FindValue("x");
    ASSERT_TRUE(cell && JS_IsAccessorCell(cell));
    JS_CallSetter(b, &five, cell);
    EXPECT_EQ(b->i_x, 5.0f);
}

TEST_F(InstanceAccessors, TheMapEndsAsIfTheAccessorsCameWithTheInstance)
{
    // Enough names that slots meet at one home position of the map, taken out of order, so
    // that where each lands depends on the order the properties came in.
    CInstance* early = Make(0);
    for (int i = 0; i < 1200; ++i)
        Variable_FindOrAddSlot(early, ("u" + std::to_string(i)).c_str());
    std::vector<std::string> names;
    for (int i = 0; i < 150; ++i)
        names.push_back("u" + std::to_string(i * 487 % 1200));
    early->MakeObjectAccessors();   // as every instance was made before
    CInstance* late = Make(0);
    for (size_t i = 0; i < names.size(); ++i) {
        SetUser(early, names[i].c_str(), double(i));
        SetUser(late, names[i].c_str(), double(i));
    }
    ASSERT_TRUE(late->HasDeferred());
    // The walk of a name list makes them; the layout and the names' order are the same.
    CPropertyIterator* it = JS_NewPropertyIterator(late, 0, false, false, nullptr);
    JS_FreePropertyIterator(it);
    EXPECT_FALSE(late->HasDeferred());
    EXPECT_EQ(Layout(late), Layout(early));
    EXPECT_EQ(Read(late, names[3].c_str()), "number:3");
    EXPECT_EQ(Read(late, "y"), "number:0");
}

// Making them is refused where the map cannot grow to hold them (the size switch, on a thread
// of the runner's own): the instance keeps its variables and its map, and a later lookup with
// memory to spare makes them as if nothing had happened.
TEST_F(InstanceAccessors, ARefusedMakingKeepsTheVariablesAndTriesAgain)
{
    CInstance* early = Make(6);
    early->MakeObjectAccessors();
    CInstance* late = Make(6);
    for (const char* name : {"hp", "mp", "speed_bonus"}) {
        SetUser(early, name, 4);
        SetUser(late, name, 4);
    }
    std::string refused;
    std::thread([&] {
        MemoryManager::MarkThread(false);
        MemoryManager::RefuseAbove(1000);   // the map's table stops at 32 entries
        refused = Read(late, "x");
        MemoryManager::RefuseAbove(0);
    }).join();
    EXPECT_EQ(refused, "unset");
    EXPECT_TRUE(late->HasDeferred());
    EXPECT_EQ(Read(late, "hp"), "number:4");
    EXPECT_EQ(Read(late, "speed_bonus"), "number:4");
    EXPECT_EQ(Read(late, "x"), "number:6");
    EXPECT_FALSE(late->HasDeferred());
    EXPECT_EQ(Layout(late), Layout(early));
}

TEST_F(InstanceAccessors, CopiesShareTheirSourcesAndGoneInstancesHaveNone)
{
    CInstance* source = Make(7);
    SetUser(source, "hp", 4);
    CInstance* copy = Make(0);
    copy->CopyFrom(source, false);
    EXPECT_FALSE(source->HasDeferred());
    EXPECT_FALSE(copy->HasDeferred());
    EXPECT_EQ(AccessorOf(copy, "x"), AccessorOf(source, "x"));
    EXPECT_EQ(Read(copy, "hp"), "number:4");
    EXPECT_EQ(Layout(copy), Layout(source));

    CInstance* gone = Make(1);
    SetUser(gone, "hp", 1);
    gone->Retire();
    EXPECT_FALSE(gone->HasDeferred());
    EXPECT_EQ(AccessorOf(gone, "x"), nullptr);
    EXPECT_TRUE(gone->i_deferredorder.empty());
}

// A save record whose variables cover a built-in's slot (a game whose code names x as a
// property has x among its instance variables) holds only that an accessor was there: the
// loaded instance keeps its own accessor, and a variable restored, filled by a plain value
// before the save, is an ordinary property (enumerable, configurable, writable).
TEST_F(InstanceAccessors, ALoadRestoresVariablesAsPropertiesAndKeepsTheAccessors)
{
    CInstance* saved = Make(10);
    const int32_t hp = Variable_FindOrAddSlot(saved, "hp");
    const int32_t x = Variable_FindSlot(saved, "x");
    ASSERT_GE(x, 0);
    InstanceVariableCount = (hp > x ? hp : x) + 1;
    SetUser(saved, "hp", 4);
    ASSERT_EQ(saved->FindValue("hp")->flags, 0u);
    saved->MakeObjectAccessors();
    IBuffer buffer(16, eBuffer_Grow, 1);
    saved->Serialise(&buffer);

    CInstance* loaded = Make(0);
    buffer.position = 0;
    loaded->Deserialise(&buffer, false);
    EXPECT_EQ(Read(loaded, "x"), "number:10");
    EXPECT_NE(AccessorOf(loaded, "x"), nullptr);
    EXPECT_EQ(Read(loaded, "hp"), "number:4");
    EXPECT_EQ(loaded->FindValue("hp")->flags, PROP_ENUMERABLE | PROP_CONFIGURABLE | PROP_WRITABLE);
}

// A save of instances whose accessors are not made, some of whose variables are built-ins (a
// game whose code names x and speed as properties has them among its instance variables), each
// read back into an instance whose accessors are not made either: the record is the one an
// instance with its accessors made writes, no object is made by the save or the load, the
// values come back, and the loaded instance makes accessors of its own when one is reached.
TEST_F(InstanceAccessors, ASaveAndALoadMakeNoAccessors)
{
    CInstance* probe = Make(0);
    const int32_t hp = Variable_FindOrAddSlot(probe, "hp");
    const int32_t x = Variable_FindSlot(probe, "x");
    const int32_t speed = Variable_FindSlot(probe, "speed");
    ASSERT_GE(x, 0);
    ASSERT_GE(speed, 0);
    InstanceVariableCount = std::max({hp, x, speed}) + 1;
    const struct {
        const char* name;
        bool madeBeforeSave;   // the saved instance made its accessors first, as every one once did
        bool hpSet;            // hp holds a value; else the save finds no cell of it
    } rows[] = {
        {"made", true, true},
        {"unmade", false, true},
        {"unmade, hp never set", false, false},
    };
    std::vector<uint8_t> madeRecord;
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        CInstance* saved = Make(10);
        saved->i_id = 100500;
        if (row.hpSet)
            SetUser(saved, "hp", 4);
        if (row.madeBeforeSave)
            saved->MakeObjectAccessors();
        int32_t live = g_ObjectTable.count;
        IBuffer buffer(16, eBuffer_Grow, 1);
        saved->Serialise(&buffer);
        EXPECT_EQ(g_ObjectTable.count, live);
        EXPECT_EQ(saved->HasDeferred(), !row.madeBeforeSave);
        const std::vector<uint8_t> record(buffer.data, buffer.data + buffer.position);
        if (row.madeBeforeSave)
            madeRecord = record;
        else if (row.hpSet)
            EXPECT_EQ(record, madeRecord);

        CInstance* loaded = Make(0);
        live = g_ObjectTable.count;
        buffer.position = 0;
        loaded->Deserialise(&buffer, false);
        EXPECT_EQ(buffer.position, int32_t(record.size()));
        EXPECT_EQ(g_ObjectTable.count, live);
        EXPECT_TRUE(loaded->HasDeferred());
        EXPECT_TRUE(loaded->DefersAccessorAt(x));
        EXPECT_EQ(loaded->i_x, 10.0f);
        EXPECT_EQ(loaded->i_id, 100500);
        const ScriptValue* cell = loaded->FindSlotCell(hp);
        ASSERT_NE(cell, nullptr);
        EXPECT_EQ(JsDescribe(*cell), row.hpSet ? "number:4" : "unset");
        // Saved and read again unmade: the same record.
        IBuffer again(16, eBuffer_Grow, 1);
        loaded->Serialise(&again);
        EXPECT_EQ(std::vector<uint8_t>(again.data, again.data + again.position), record);
        EXPECT_EQ(g_ObjectTable.count, live);
        // Reached afterwards, the accessors are the loaded instance's own.
        EXPECT_EQ(Read(loaded, "x"), "number:10");
        QNObjectBase* accessor = AccessorOf(loaded, "x");
        ASSERT_NE(accessor, nullptr);
        if (row.madeBeforeSave)
            EXPECT_NE(accessor, AccessorOf(saved, "x"));
        EXPECT_EQ(Read(loaded, "hp"), row.hpSet ? "number:4" : "unset");
    }
}

// variable_instance_get_names of an instance whose accessors are not made names what it would
// name with them made, in the same order (enough names that slots meet at one home position of
// the map, so that the order depends on how the properties came), and makes none.
TEST_F(InstanceAccessors, NamesAreListedInTheMadeOrderWithoutMakingThem)
{
    CInstance* late = Make(0);
    for (int i = 0; i < 1200; ++i)
        Variable_FindOrAddSlot(late, ("u" + std::to_string(i)).c_str());
    for (int i = 0; i < 150; ++i)
        SetUser(late, ("u" + std::to_string(i * 487 % 1200)).c_str(), double(i));
    Instance_AddToIdMap(late);
    int32_t index = -1;
    BuiltinFn getNames = nullptr;
    if (!Function_Find("variable_instance_get_names", &index))
        MiscFns_RegisterVariables();
    ASSERT_TRUE(Function_Find("variable_instance_get_names", &index));
    Function_GetInfo(index, nullptr, &getNames, nullptr, nullptr);
    auto names = [&] {
        ScriptValue result, id = JsNumber(late->i_id);
        SetUndefined(result);
        getNames(&result, late, late, 1, &id);
        std::vector<std::string> list;
        const int32_t count = result.arr && result.arr->rowCount > 0 ? result.arr->rows[0].length : 0;
        for (int32_t i = 0; i < count; ++i) {
            ScriptValue name;
            SetUndefined(name);
            ArrayGetValue(&name, &result, i);
            list.push_back(JsDescribe(name));
            ReleaseValue(name);
        }
        ReleaseValue(result);
        return list;
    };
    const int32_t live = g_ObjectTable.count;
    const std::vector<std::string> unmade = names();
    EXPECT_TRUE(late->HasDeferred());
    EXPECT_EQ(g_ObjectTable.count, live);
    late->MakeObjectAccessors();
    EXPECT_EQ(names(), unmade);
    EXPECT_GT(unmade.size(), size_t(150 + 50));
    Instance_RemoveFromIdMap(late);
}

}  // namespace
