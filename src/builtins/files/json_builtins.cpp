// json_encode and json_decode.
#include <json-c/json.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

#include "builtins/files/json_value.h"
#include "core/memory/memory.h"
#include "data/ds_map.h"
#include "data/ds_native.h"
#include "data/ds_tables.h"
#include "objects/builtins/json_parse.h"
#include "script/value.h"
#include "vm/calls/arg_getters.h"
#include "vm/calls/builtin_table.h"

namespace {

void F_JsonEncode(ScriptValue* result, CInstance*, CInstance*, int, ScriptValue* args)
{
    const int32_t id = GetArgInt32(args, 0);
    char* text = nullptr;
    // A map whose text cannot be had ends the run: "" would be written as the player's save.
    if (!DsMap_ToJSONString(id, &text) && DsMap_Get(id) != nullptr) {
        Function_EndRefusal();
        return;
    }
    SetValueString(result, text != nullptr ? text : "");
    MEMORY_FREE(text);
}

bool IsSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f'; }

// A parse of a wrapped text counts only when it gave the wrapper itself: an object whose one
// member is "default" (quotes inside the text could otherwise add members).
bool IsWrapper(json_object* parsed)
{
    return json_object_get_type(parsed) == json_type_object && json_object_object_length(parsed) == 1 &&
           json_object_object_get_ex(parsed, "default", nullptr);
}

json_object* Parse(const std::string& text, bool wrapped)
{
    bool ok = false;
    json_object* parsed = Json_Parse(text.c_str(), text.size() + 1, &ok);
    if (parsed != nullptr && (json_object_get_type(parsed) != json_type_object || (wrapped && !IsWrapper(parsed)))) {
        json_object_put(parsed);
        return nullptr;
    }
    return parsed;
}

std::string WrapAsString(const std::string& text) { return "{ \"default\" : \"" + text + "\" }"; }

void F_JsonDecode(ScriptValue* result, CInstance*, CInstance*, int, ScriptValue* args)
{
    std::string text;
    const ScriptValue& arg = args[0];
    if (ValueKind(arg) != VALUE_STRING || arg.str == nullptr || arg.str->text == nullptr) {
        char buffer[400];
        std::snprintf(buffer, sizeof buffer, "{ \"default\" : \"%.2f\" }", GetArgReal(args, 0));
        text = buffer;
    } else {
        text = arg.str->text;
    }
    size_t first = 0, last = text.size();
    while (first < text.size() && IsSpace(text[first]))
        ++first;
    while (last > first && IsSpace(text[last - 1]))
        --last;
    bool wrapped = false;
    if (first < last && text[first] == '[' && text[last - 1] == ']') {
        text = "{ \"default\" : " + text + " }";
        wrapped = true;
    } else if (first >= last || text[first] != '{' || text[last - 1] != '}') {
        text = WrapAsString(text);
        wrapped = true;
    }
    // The parser's blocks come from the C library, which says ENOMEM when it refuses one.
    errno = 0;
    json_object* parsed = Parse(text, wrapped);
    if (parsed == nullptr)
        parsed = Parse(WrapAsString(text), true);
    ReleaseValue(*result);
    if (parsed == nullptr) {
        if (errno == ENOMEM)
            Function_ReportRefusal();
        SetReal(*result, -1);
        return;
    }
    const int32_t id = JSONObjectToNewDsMap(parsed);
    json_object_put(parsed);
    SetReal(*result, id);
}

}  // namespace

void FileFns_RegisterJSON()
{
    JSON_InstallLinks();
    Function_Add("json_encode", F_JsonEncode, 1, 0);
    Function_Add("json_decode", F_JsonDecode, 1, 0);
}
