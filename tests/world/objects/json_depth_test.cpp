// What the runner's JSON writers write, its readers read back: data nested 30, 31 and 64
// containers deep and as deep as the writers go, through each writer and reader pair (a map of
// lists through json_encode, the secure map file and the secure map buffer; a struct through
// JSON.stringify), and text nested deeper than that, from elsewhere, gets each reader's answer
// for text that is no JSON rather than a signal.
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "builtins/files/json_value.h"
#include "builtins/registration.h"
#include "objects/builtins/json_parse.h"
#include "objects/js_runtime.h"
#include "platform/files/save_area.h"
#include "platform/system/machine_id.h"
#include "script/variable_names.h"
#include "vm/links/runtime_link.h"
#include "vm/calls/builtin_table.h"
#include "world/objects/js_support.h"

namespace {

class JsonDepth : public JsTest {
protected:
    void SetUp() override
    {
        JsTest::SetUp();
        // Every built-in group: the data structures, buffers and secure files with the runtime's.
        Function_FreeTable();
        InitBSLFunctions();
        JSON_InstallLinks();
        Load();
        static const std::string root = [] {
            char pattern[] = "/tmp/json_depth_XXXXXX";
            const std::string dir = mkdtemp(pattern);
            setenv("HOME", dir.c_str(), 1);
            SaveArea_SetGameName("JsonDepth");
            std::ofstream(dir + "/machine-id") << "0123456789abcdef0123456789abcdef\n";
            return dir;
        }();
        Platform_SetUDIDPaths((root + "/machine-id").c_str(), (root + "/none").c_str());
    }
    void TearDown() override
    {
        Platform_SetUDIDPaths(nullptr, nullptr);
        JsTest::TearDown();
    }

    // Calls a built-in of the table by name; the caller releases the result.
    ScriptValue Builtin(const char* name, std::vector<ScriptValue> args)
    {
        int32_t index = -1;
        BuiltinFn fn = nullptr;
        EXPECT_TRUE(Function_Find(name, &index)) << name;
        Function_GetInfo(index, nullptr, &fn, nullptr, nullptr);
        ScriptValue result;
        SetReal(result, 0);
        fn(&result, nullptr, nullptr, int(args.size()), args.data());
        for (ScriptValue& a : args)
            ReleaseValue(a);
        return result;
    }
    double Number(const char* name, std::vector<ScriptValue> args)
    {
        ScriptValue r = Builtin(name, std::move(args));
        const double d = r.real;
        ReleaseValue(r);
        return d;
    }
    std::string Text(const char* name, std::vector<ScriptValue> args)
    {
        ScriptValue r = Builtin(name, std::move(args));
        const std::string text = ValueKind(r) == VALUE_STRING && r.str && r.str->text ? r.str->text : "<none>";
        ReleaseValue(r);
        return text;
    }

    // A map holding, under "d", lists nested so that the text has `depth` containers.
    int Map(int depth)
    {
        double inner = Number("ds_list_create", {});
        for (int i = 2; i < depth; ++i) {
            const double outer = Number("ds_list_create", {});
            Number("ds_list_add", {JsNumber(outer), JsNumber(inner)});
            Number("ds_list_mark_as_list", {JsNumber(outer), JsNumber(0)});
            inner = outer;
        }
        const double map = Number("ds_map_create", {});
        Number("ds_map_add_list", {JsNumber(map), JsString("d"), JsNumber(inner)});
        return int(map);
    }
    // A struct holding, under "a", structs nested `depth` deep in all.
    ScriptValue Struct(int depth)
    {
        QNObjectBase* inner = JS_NewPlainObject();
        for (int i = 1; i < depth; ++i) {
            QNObjectBase* outer = JS_NewPlainObject();
            outer->AddObject("a", inner, 7);
            inner = outer;
        }
        return JsObject(inner);
    }

    // JSON.parse of the text, which must not throw.
    ScriptValue Parse(const std::string& text)
    {
        ScriptValue value;
        SetUndefined(value);
        ScriptValue parse = At("JSON.parse");
        ScriptValue argument = JsString(text.c_str());
        JS_CallValue(nullptr, &value, &parse, 1, &argument);
        ReleaseValue(argument);
        EXPECT_EQ(Exception_Thrown, 0);
        return value;
    }
    // What JSON.parse of the text throws ("" for nothing).
    std::string ParseThrows(const std::string& text)
    {
        return Call(JsObject(g_VariableNames.globalObject), "JSON.parse", {JsString(text.c_str())}).thrown;
    }
    std::string Stringify(const ScriptValue& value)
    {
        const JsOutcome outcome = Call(JsObject(g_VariableNames.globalObject), "JSON.stringify", {value});
        return outcome.text.rfind("string:", 0) == 0 ? outcome.text.substr(7) : outcome.text;
    }
    // The containers of a parsed value: objects by the name given, Arrays by their first element.
    static int Depth(ScriptValue value, const char* name)
    {
        int depth = 0;
        while (QNObjectBase* o = JS_ObjectOf(&value)) {
            ++depth;
            ScriptValue next;
            SetUnset(next);
            JS_Get(o, &next, depth == 1 ? name : "0");
            value = next;
        }
        return depth;
    }
};

TEST_F(JsonDepth, WhatEachWriterWritesItsReadersReadBack)
{
    const int depths[] = {30, 31, 64, int(kJsonMaxDepth)};
    for (const int depth : depths) {
        SCOPED_TRACE("depth " + std::to_string(depth));
        const int map = Map(depth);
        const std::string text = Text("json_encode", {JsNumber(map)});
        ASSERT_EQ(text.find("null"), std::string::npos) << "the writer stopped short";

        // json_encode -> json_decode
        EXPECT_EQ(Text("json_encode", {JsNumber(Number("json_decode", {JsString(text.c_str())}))}), text);
        // ds_map_secure_save -> ds_map_secure_load
        Number("ds_map_secure_save", {JsNumber(map), JsString("deep.sec")});
        EXPECT_EQ(Text("json_encode", {JsNumber(Number("ds_map_secure_load", {JsString("deep.sec")}))}), text);
        // ds_map_secure_save_buffer -> ds_map_secure_load_buffer
        const double buffer = Number("buffer_create", {JsNumber(1), JsNumber(1), JsNumber(1)});
        EXPECT_EQ(Number("ds_map_secure_save_buffer", {JsNumber(map), JsNumber(buffer)}), 0);
        Number("buffer_seek", {JsNumber(buffer), JsNumber(0), JsNumber(0)});
        EXPECT_EQ(Text("json_encode", {JsNumber(Number("ds_map_secure_load_buffer", {JsNumber(buffer)}))}), text);
        Number("buffer_delete", {JsNumber(buffer)});
        // json_encode -> JSON.parse
        EXPECT_EQ(Depth(Parse(text), "d"), depth);

        // JSON.stringify -> JSON.parse and json_decode. A struct's writer follows structs 64
        // deep and writes null past them; the text it writes reads back all the same.
        const std::string structText = Stringify(Struct(depth));
        EXPECT_EQ(Stringify(Parse(structText)), structText);
        // A map leaves out a null member: past the structs the writer follows, the texts differ there.
        if (depth <= 64)
            EXPECT_EQ(Text("json_encode", {JsNumber(Number("json_decode", {JsString(structText.c_str())}))}),
                      structText);
    }
}

TEST_F(JsonDepth, TextDeeperThanTheWritersGoIsNoJsonToTheReaders)
{
    // Just past the bound, and far past it: the readers stop at the bound, whatever the depth.
    for (const size_t depth : {kJsonMaxDepth + 2, size_t(200000)}) {
        SCOPED_TRACE("depth " + std::to_string(depth));
        const std::string deep = "{ \"d\": " + std::string(depth - 1, '[') + std::string(depth - 1, ']') + " }";
        // The tokenizer stops at the bound, before the end of the text.
        EXPECT_EQ(ParseThrows(deep).rfind("SyntaxError: JSON.parse - unexpected non-whitespace character at pos ", 0), 0u);
        // json_decode and the secure loads (through their text's map) answer -1.
        EXPECT_EQ(Number("json_decode", {JsString(deep.c_str())}), -1);
        EXPECT_EQ(DsMap_FromJSONString(deep.c_str(), -1), -1);
    }
}

}  // namespace
