// Test programs with scripts: code entries and scripts assembled into one game, loaded as the
// game loader does it, then the script table read from the game's script chunk and prepared.
// In assembly texts "call.i #NAME argc" calls the script NAME.
#pragma once

#include <string>
#include <vector>

#include "world/vm/vm_support.h"

struct TestScript {
    std::string name;
    std::string code;   // assembly
};

class ScriptTest : public VmTest {
protected:
    void TearDown() override;

    // Scripts become code entries 0 .. n-1 and script indices 0 .. n-1; the event codes follow
    // as entries n, n+1 ...; globalInit names code entries run by the preparation. Returns the
    // preparation's answer.
    bool LoadScripts(const std::vector<TestScript>& scripts, const std::vector<std::string>& events = {},
                     const std::vector<int32_t>& globalInit = {}, uint32_t headerFlags = 0);

    // Runs the event code i (code entry scripts + i) for self and other.
    ScriptValue RunEvent(int i, QNObjectBase* self = nullptr, QNObjectBase* other = nullptr);

    int32_t scriptCount_ = 0;
};

// Assembles a text in which script names stand for their function indices.
gb::Code AssembleWithScripts(const std::string& text, const std::vector<TestScript>& scripts);
