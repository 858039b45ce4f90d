// The runner's JSON reader: json-c's tokenizer, as deep as the runner's writers go.
#include "objects/builtins/json_parse.h"

#include <json-c/json.h>

#include <climits>

json_object* Json_Parse(const char* text, size_t length, bool* ok, size_t* end)
{
    *ok = false;
    if (end)
        *end = length;
    // The tokenizer takes its length as an int, so longer text gets no tokenizer and fails with
    // *end left at length.
    json_tokener* tokener = length <= size_t(INT_MAX) ? json_tokener_new_ex(int(kJsonMaxDepth) + 1) : nullptr;
    if (tokener == nullptr)
        return nullptr;
    json_object* parsed = json_tokener_parse_ex(tokener, text, int(length));
    *ok = json_tokener_get_error(tokener) == json_tokener_success;
    // The end offset lives in the tokenizer, so it is read before the free below.
    if (end)
        *end = json_tokener_get_parse_end(tokener);
    json_tokener_free(tokener);
    if (!*ok) {
        json_object_put(parsed);
        return nullptr;
    }
    return parsed;
}
