// Game files for the loader tests: made by our tools, loaded through the loader's passes as
// the start-up does. The header's built-in registration adds the test built-ins test_one and
// test_two; the built-in variables x (instance) and score (global) exist for every test.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "gamebuild/game.h"
#include "gamebuild/gamefile.h"

class LoaderTest : public ::testing::Test {
public:
    void SetUp() override;
    void TearDown() override;

    // A game from a description (mkgame's text) or a model; the bytes go to image_.
    void Build(const std::string& description);
    void Build(const gb::Game& game);
    gb::Game Parse(const std::string& description);

    bool FirstPass();
    bool SecondPass();
    bool Load() { return FirstPass() && SecondPass(); }
    // Both passes over image_; the reason the file was refused ("" when it loaded).
    std::string Refusal();

    // The chunk of the built file (before loading) with that tag.
    gb::ChunkInfo Chunk(const char* tag) const;
    uint32_t Word(uint64_t offset) const;
    void Put(uint64_t offset, uint32_t value);
    // File offset of a text (its first character) in the built file.
    uint32_t TextOffset(const std::string& text) const;

    std::vector<uint8_t> image_;
    std::vector<uint8_t> built_;  // image_ as built, before any pass patched it
};

// The index of a function (built-in or script) as the calls are linked to it, or -1.
int32_t FunctionIndex(const char* name);
