// The switches that send every script call off its plain path, kept together in one word so
// that a call tests them at once: the profiler's markers and the call trace. Each keeps its
// bit where it is switched (the profiler with g_bProfilerActive, the interpreter's call trace
// with its switch), and nothing else writes the word.
#pragma once

#include <cstdint>

constexpr uint32_t kCallHookProfiler = 1u, kCallHookTrace = 2u;
extern uint32_t g_CallHooks;

inline void CallHooks_Set(uint32_t hook, bool on)
{
    g_CallHooks = on ? g_CallHooks | hook : g_CallHooks & ~hook;
}
