/*
 * Lets tests run script built-ins by name: the constructor fills the function table and hooks the
 * error reporters, Call looks a function up and invokes it, and the destructor frees what was made
 * and unhooks the reporters. The hooks are plain functions with no object argument, so they reach
 * the current object through s_current; keep one VertexCalls alive at a time.
 */
#include "vertex_support.h"

#include "data/buffer_builtins.h"
#include "render/vertex/vertex_buffer.h"
#include "render/shaders/shader_table.h"
#include "render/vertex/vertex_format.h"
#include "script/value.h"
#include "vm/calls/builtin_table.h"
#include "vm/debug/error_report.h"
#include "vm/debug/vm_error.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

VertexCalls* s_current;

void CatchRuntime(const char* message, bool)
{
    if (s_current) s_current->report = message;
}

bool CatchForm(const char* text, bool)
{
    if (s_current) s_current->report = text;
    return false;
}

}  // namespace

VertexCalls::VertexCalls()
{
    s_current = this;
    Function_FreeTable();
    Function_Buffers_Init();   // the binary buffers the conversions use
    Function_BufferVertex_Init();
    VertexFormat_RegisterFunctions();
    Shader_RegisterFunctions();   // the game shaders the vertices are drawn through
    g_ScriptErrorReporter = CatchRuntime;
    g_ScriptErrorLink.dialogsOn = []() { return true; };
    g_ScriptErrorLink.showErrorForm = CatchForm;
}

VertexCalls::~VertexCalls()
{
    VertexBuffer_FreeAll();
    VertexFormat_FreeAll();
    Function_FreeTable();
    g_ScriptErrorReporter = nullptr;
    g_ScriptErrorLink.dialogsOn = nullptr;
    g_ScriptErrorLink.showErrorForm = nullptr;
    g_ErrorsSuppressed = false;
    ScriptError_ResetRun();
    s_current = nullptr;
}

double VertexCalls::Call(const char* name, std::initializer_list<double> values)
{
    report.clear();
    g_ErrorsSuppressed = false;
    // EXPECT_TRUE does not leave the function, so after a failed lookup the code goes on with
    // index -1; fn starts null and is tested before the call.
    int32_t index = -1;
    EXPECT_TRUE(Function_Find(name, &index)) << name;
    BuiltinFn fn = nullptr;
    Function_GetInfo(index, nullptr, &fn, nullptr, nullptr);
    std::vector<ScriptValue> args(values.size());
    size_t i = 0;
    for (double v : values) SetReal(args[i++], v);
    ScriptValue result;
    // Preset to real 0, so a built-in that leaves its result alone yields 0.
    SetReal(result, 0);
    testing::internal::CaptureStdout();
    if (fn) fn(&result, nullptr, nullptr, int(args.size()), args.data());
    testing::internal::GetCapturedStdout();
    return result.real;
}

int32_t VertexCalls::Format(std::initializer_list<std::pair<int, int>> elements)
{
    // Elements are added between begin and end, in list order, and end yields the id.
    Call("vertex_format_begin");
    for (auto [type, usage] : elements) Call("vertex_format_add_custom", {double(type), double(usage)});
    return int32_t(Call("vertex_format_end"));
}

VertexBuffer* VertexCalls::Record(double index) { return VertexBuffer_Get(int32_t(index)); }
