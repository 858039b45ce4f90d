// Calling registered built-ins from tests: the table is filled by the real registration, and a
// call goes through the record found by name, as the interpreter's call does. Error dialogs
// are off while a fixture runs.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "script/value.h"
#include "vm/debug/error_report.h"

class CInstance;

class BuiltinTest : public testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // Calls the built-in; the result belongs to the caller (Release it when it holds a reference).
    ScriptValue Call(const char* name, std::vector<ScriptValue> args, CInstance* self = nullptr,
                     CInstance* other = nullptr);
    // The result as a real (checked to be one).
    double Real(const char* name, std::vector<ScriptValue> args, CInstance* self = nullptr);
    // The result as a text (checked to be a string).
    std::string Text(const char* name, std::vector<ScriptValue> args);

    // Loads a game built by our tools (bytes in image) through the loader's passes and starts it,
    // as the runner's start-up does; installs, when given, adds the links the test needs
    // (sprites, motion) before the load. EndGame ends and frees what StartGame started.
    testing::AssertionResult StartGame(std::vector<uint8_t>& image, void (*installs)() = nullptr);
    void EndGame();

    static ScriptValue R(double d);
    static ScriptValue S(const std::string& s);

    ScriptErrorLink savedLink_ = {};
    bool gameStarted_ = false;
};
