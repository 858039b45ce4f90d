// One fuzzing input through the readers games reach with their own text: the input is split
// at zero bytes into up to three texts. The first is read to its end through a text handle
// (strings, numbers, lines, line-end and end tests), opened as an INI text that is read,
// written, cut and closed, and decoded as base64; the second is read as a CSV text; the
// third names sections and keys. Shared by the libFuzzer target and the test that replays
// the corpus in the normal build.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "builtin_calls.h"
#include "builtins/groups.h"
#include "core/text/csv.h"
#include "services/platform_services.h"

namespace file_text_fuzz {

using builtin_calls::Call;
using builtin_calls::Number;
using builtin_calls::Text;

inline void Register()
{
    int32_t index;
    if (Function_Find("file_text_open_from_string", &index))
        return;
    Function_File_Init();
    Services_RegisterDigests();
    builtin_calls::QuietErrors();
}

inline void ReadText(const std::string& text)
{
    const double h = Call("file_text_open_from_string", {Text(text)});
    if (h < 0) return;
    // Every read moves forward or ends, so this ends within a few rounds per byte.
    for (size_t round = 0; round <= text.size() + 1 && Call("file_text_eof", {Number(h)}) == 0; ++round) {
        Call("file_text_eoln", {Number(h)});
        Call("file_text_read_string", {Number(h)});
        Call("file_text_read_real", {Number(h)});
        Call("file_text_readln", {Number(h)});
    }
    Call("file_text_readln", {Number(h)});
    Call("file_text_close", {Number(h)});
}

inline void ReadIni(const std::string& text, const std::string& names)
{
    const std::string section = names.substr(0, names.size() / 2);
    const std::string key = names.substr(names.size() / 2);
    Call("ini_open_from_string", {Text(text)});
    Call("ini_read_string", {Text(section), Text(key), Text("d")});
    Call("ini_read_real", {Text(section), Text(key), Number(1)});
    Call("ini_key_exists", {Text(section), Text(key)});
    Call("ini_write_string", {Text(section), Text(key), Text(text)});
    Call("ini_write_real", {Text(key), Text(section), Number(double(text.size()) / 3)});
    Call("ini_key_delete", {Text(section), Text(section)});
    Call("ini_section_delete", {Text(key)});
    Call("ini_close", {});
}

inline void RunOne(const uint8_t* data, size_t size)
{
    Register();
    std::string texts[3];
    for (size_t i = 0, part = 0; i < size && part < 3; ++i) {
        if (data[i] == 0)
            ++part;
        else
            texts[part] += char(data[i]);
    }
    ReadText(texts[0]);
    ReadIni(texts[0], texts[2]);
    Call("base64_decode", {Text(texts[0])});
    CsvTable table;
    if (CSV_ReadText(texts[1].data(), int64_t(texts[1].size()), &table))
        for (int r = 0; r < table.rows; ++r)
            for (int c = 0; c < table.columns; ++c)
                CsvTable_Cell(&table, c, r);
    CsvTable_Free(&table);
}

}  // namespace file_text_fuzz
