// How deep the runner's JSON nests, written and read: its writers (json_encode, the secure map
// saves, JSON.stringify) follow maps, lists, arrays and objects this many containers deep on one
// path and write null past it, and its readers (json_decode, the secure map loads, JSON.parse)
// follow as deep, so that whatever the runner writes it reads back. Deeper text from elsewhere is
// refused as text that is no JSON, never followed further.
#pragma once

#include <cstddef>

struct json_object;

constexpr size_t kJsonMaxDepth = 1000;

// Parses the first length bytes of text with json-c's tokenizer (the terminator may be counted:
// it ends a top-level number or literal), following containers kJsonMaxDepth deep and one more,
// for the wrapper json_decode puts around a text that is no object. The value (json_object_put
// it; JSON's null is a null value); *ok tells whether the text parsed, and *end, when given,
// gets how many bytes the tokenizer read. Its blocks come from the C library, which says ENOMEM
// when it refuses one.
json_object* Json_Parse(const char* text, size_t length, bool* ok, size_t* end = nullptr);
