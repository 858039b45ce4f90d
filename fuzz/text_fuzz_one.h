// One fuzzing input through the text built-ins: the first eight bytes are two int32 positions
// or counts, the rest up to three texts split at zero bytes. Every string built-in, chr, ord,
// real and string_format runs on them, each result released again. Shared by the libFuzzer
// target and the test that replays the corpus in the normal build.
#pragma once

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "builtin_calls.h"
#include "builtins/groups.h"

namespace text_fuzz {

using builtin_calls::Call;
using builtin_calls::Number;
using builtin_calls::Text;

inline void Register()
{
    int32_t index;
    if (Function_Find("string_replace_all", &index))
        return;
    Function_Math_Init();
    builtin_calls::QuietErrors();
}

inline void RunOne(const uint8_t* data, size_t size)
{
    Register();
    int32_t p = 0, q = 0;
    if (size >= 8) {
        std::memcpy(&p, data, 4);
        std::memcpy(&q, data + 4, 4);
        data += 8;
        size -= 8;
    }
    std::string texts[3];
    for (size_t i = 0, part = 0; i < size && part < 3; ++i) {
        if (data[i] == 0)
            ++part;
        else
            texts[part] += char(data[i]);
    }
    const std::string& a = texts[0];
    const std::string& b = texts[1];
    const std::string& c = texts[2];
    const double d = double(p) / (q ? double(q) : 1.0);

    for (const char* name : {"string_length", "string_byte_length", "string_lower", "string_upper", "string_letters",
                             "string_digits", "string_lettersdigits", "string_hash_to_newline", "ord", "real"})
        Call(name, {Text(a)});
    for (const char* name : {"string_pos", "string_count"})
        Call(name, {Text(b), Text(a)});
    for (const char* name : {"string_char_at", "string_ord_at", "string_byte_at"})
        Call(name, {Text(a), Number(p)});
    for (const char* name : {"string_copy", "string_delete", "string_set_byte_at"})
        Call(name, {Text(a), Number(p), Number(q)});
    Call("string_insert", {Text(b), Text(a), Number(p)});
    Call("string_repeat", {Text(a), Number(q % 64)});
    Call("string_replace", {Text(a), Text(b), Text(c)});
    Call("string_replace_all", {Text(a), Text(b), Text(c)});
    Call("chr", {Number(p)});
    Call("string_format", {Number(d), Number(p), Number(q)});
}

}  // namespace text_fuzz
