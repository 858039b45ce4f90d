// Fuzzing inputs for the data structures, shared by the libFuzzer targets and the tests that
// replay their corpora in the normal build:
//  - text: the first byte picks a structure and the legacy flag, the rest is a text form read
//    into a filled structure; a refused text must leave its written form unchanged, and a read
//    one must write a text that reads back to the same written form.
//  - json: the input as json_decode's text, then json_encode of the map it made.
//  - secure: the input as secure map bytes loaded with the fixed identifier of the tests.
#pragma once

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "builtins/files/json_value.h"
#include "core/memory/memory.h"
#include "data/ds_grid.h"
#include "data/ds_map.h"
#include "data/ds_secure.h"
#include "data/ds_sequences.h"
#include "data/ds_tables.h"
#include "platform/system/machine_id.h"
#include "vm/debug/vm_error.h"

namespace ds_fuzz {

inline std::string Taken(char* text)
{
    std::string s = text != nullptr ? text : "";
    MEMORY_FREE(text);
    return s;
}

inline void Fill(ScriptValue* values, int n)
{
    for (int i = 0; i < n; ++i) {
        if (i % 2)
            InitValueString(&values[i], "cell");
        else
            SetReal(values[i], i * 1.5);
    }
}

// Reads the text into a filled structure of kind T and checks the written form.
template <class T, class Make, class Read>
void Check(Make make, Read read, const std::string& text)
{
    T* s = make();
    const std::string before = Taken(s->Write());
    const int ok = read(s, text.c_str());
    const std::string after = Taken(s->Write());
    if (!ok && after != before)
        std::abort();   // a refused text changed the structure
    if (ok) {
        T* again = make();
        if (!read(again, after.c_str()) || Taken(again->Write()) != after)
            std::abort();   // what was read does not read back alike
        delete again;
    }
    delete s;
}

inline void RunText(const uint8_t* data, size_t size)
{
    if (size == 0)
        return;
    const ScriptErrorReporter previous = g_ScriptErrorReporter;
    g_ScriptErrorReporter = [](const char*, bool) {};
    const int kind = data[0] % 6;
    const bool legacy = (data[0] & 0x80) != 0;
    const std::string text(reinterpret_cast<const char*>(data + 1), size - 1);
    const std::string cut = text.c_str();
    ScriptValue v[4];
    Fill(v, 4);
    switch (kind) {
    case 0:
        Check<CDS_Stack>([&] { auto* s = new CDS_Stack(); for (auto& x : v) s->Push(x); return s; },
                         [&](CDS_Stack* s, const char* t) { return s->Read(t, legacy); }, cut);
        break;
    case 1:
        Check<CDS_Queue>([&] { auto* s = new CDS_Queue(); for (auto& x : v) s->Enqueue(x); return s; },
                         [&](CDS_Queue* s, const char* t) { return s->Read(t, legacy); }, cut);
        break;
    case 2:
        Check<CDS_List>([&] { auto* s = new CDS_List(); for (auto& x : v) s->Add(x); return s; },
                        [&](CDS_List* s, const char* t) { return s->Read(t, legacy); }, cut);
        break;
    case 3:
        // Legacy map texts may hold repeated keys, which a current text cannot: only the
        // refusal is checked for maps.
        {
            auto* m = new CDS_Map();
            m->Add(v[0], v[1]);
            m->Add(v[2], v[3]);
            const std::string before = Taken(m->Write());
            if (!m->Read(cut.c_str()) && Taken(m->Write()) != before)
                std::abort();
            delete m;
        }
        break;
    case 4:
        Check<CDS_Priority>([&] { auto* s = new CDS_Priority(); s->Add(v[0], v[1]); s->Add(v[2], v[3]); return s; },
                            [&](CDS_Priority* s, const char* t) { return s->Read(t, legacy); }, cut);
        break;
    default:
        Check<CDS_Grid>([&] { auto* g = new CDS_Grid(); g->SetSize(2, 2); for (int i = 0; i < 4; ++i) g->Set(i % 2, i / 2, v[i]); return g; },
                        [&](CDS_Grid* g, const char* t) { return g->Read(t, legacy); }, cut);
        break;
    }
    for (auto& x : v)
        ReleaseValue(x);
    Ds_FreeAll();
    g_ScriptErrorReporter = previous;
}

inline void RunJson(const uint8_t* data, size_t size)
{
    const ScriptErrorReporter previous = g_ScriptErrorReporter;
    g_ScriptErrorReporter = [](const char*, bool) {};
    const std::string text(reinterpret_cast<const char*>(data), size);
    const int32_t id = DsMap_FromJSONString(text.c_str(), -1);
    if (id >= 0) {
        char* json = nullptr;
        if (!DsMap_ToJSONString(id, &json) || json == nullptr)
            std::abort();
        // What was written parses again.
        if (DsMap_FromJSONString(json, -1) < 0)
            std::abort();
        MEMORY_FREE(json);
    }
    Ds_FreeAll();
    g_ScriptErrorReporter = previous;
}

inline void RunSecure(const uint8_t* data, size_t size)
{
    const ScriptErrorReporter previous = g_ScriptErrorReporter;
    g_ScriptErrorReporter = [](const char*, bool) {};
    JSON_InstallLinks();
    Platform_SetUDIDPaths("/nonexistent/machine-id", "/nonexistent/dbus-id");   // "NOT YET SUPPORTED"
    const int32_t id = DsSecure_Load(data, size);
    if (id >= 0) {
        char* text = DsSecure_Text(id);
        if (DsSecure_Load(reinterpret_cast<const uint8_t*>(text), std::strlen(text)) < 0)
            std::abort();
        MEMORY_FREE(text);
    }
    Ds_FreeAll();
    Platform_SetUDIDPaths(nullptr, nullptr);
    g_ScriptErrorReporter = previous;
}

}  // namespace ds_fuzz
