// The buffer built-ins called by name from tests: the "Buffers.." group registered afresh,
// every report collected in g_messages, the buffers freed again.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <initializer_list>
#include <string>
#include <vector>

#include "data/buffer_builtins.h"
#include "data/buffer_support.h"
#include "data/buffer_table.h"
#include "vm/calls/builtin_table.h"
#include "vm/debug/vm_error.h"

inline std::vector<std::string> g_messages;

class BufferBuiltins : public testing::Test {
protected:
    void SetUp() override
    {
        Function_FreeTable();
        Function_Buffers_Init();
        Buffer_FreeAll();
        g_messages.clear();
        g_ScriptErrorReporter = [](const char* message, bool) { g_messages.push_back(message); };
    }
    void TearDown() override
    {
        g_ScriptErrorReporter = nullptr;
        Buffer_FreeAll();
        Function_FreeTable();
    }

    // Calls the built-in with the arguments (numbers or texts); the result stays in `result`.
    Out& Call(const char* name, std::initializer_list<ScriptValue> args)
    {
        std::vector<ScriptValue> values;
        for (const ScriptValue& a : args) {
            ScriptValue copy;
            CopyValue(copy, a);
            values.push_back(copy);
        }
        ReleaseValue(result.v);
        SetReal(result.v, 0);
        for (int32_t i = 0; i < g_BuiltinCount; ++i)
            if (std::strcmp(g_BuiltinFunctions[i].name, name) == 0) {
                g_CurrentFunction = &g_BuiltinFunctions[i];
                g_BuiltinFunctions[i].fn(&result.v, nullptr, nullptr, int(values.size()), values.data());
            }
        for (ScriptValue& v : values)
            ReleaseValue(v);
        return result;
    }
    double Num(const char* name, std::initializer_list<ScriptValue> args) { return Call(name, args).num(); }

    Out result;
};

inline ScriptValue S(const char* text)
{
    ScriptValue v;
    InitValueString(&v, text);
    return v;   // released by Call's copies? no: leaked unless released; kept to a few short texts
}
