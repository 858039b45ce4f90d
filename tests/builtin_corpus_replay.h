// Replays a fuzzer's corpus through built-ins: every input that once crashed them or found a
// new path must run cleanly (the sanitizer build checks the "cleanly"). The built-in table
// and the script error state are put back afterwards, so the next test starts as before.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

#include "vm/calls/builtin_table.h"
#include "vm/debug/error_report.h"
#include "vm/debug/vm_error.h"

// Runs `runOne(bytes, size)` on each file of fuzz/corpus/FOLDER; `quiet` swallows what the
// inputs print. Answers the number of inputs run.
template <class RunOne>
int ReplayBuiltinCorpus(const char* folder, RunOne runOne, bool quiet)
{
    const std::filesystem::path corpus = std::filesystem::path(RUNNER_SOURCE_DIR) / "fuzz/corpus" / folder;
    const ScriptErrorLink saved = g_ScriptErrorLink;
    Function_FreeTable();
    int inputs = 0;
    for (const auto& entry : std::filesystem::directory_iterator(corpus)) {
        std::ifstream in(entry.path(), std::ios::binary);
        const std::vector<uint8_t> bytes{std::istreambuf_iterator<char>(in), {}};
        SCOPED_TRACE(entry.path().filename().string());
        if (quiet) testing::internal::CaptureStdout();
        runOne(bytes.data(), bytes.size());
        if (quiet) testing::internal::GetCapturedStdout();
        ++inputs;
    }
    g_ScriptErrorReporter = nullptr;
    ReleaseErrorText(g_LastErrorText);
    g_LastErrorText = nullptr;
    g_ErrorOccurred = false;
    g_ScriptErrorLink = saved;
    Function_FreeTable();
    return inputs;
}
