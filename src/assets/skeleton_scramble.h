// The byte transform that hides a skeleton's JSON and atlas texts inside the game file. The
// game-file builder scrambles each text from its first byte and the runner unscrambles a copy
// of it: byte i is XOR-ed with (0xA7 + 29 x i) mod 256 (its own inverse). Header-only, so the
// tools share it without linking the runner.
#pragma once

#include <cstddef>
#include <cstdint>

inline void Skeleton_ScrambleText(uint8_t* text, size_t length)
{
    for (size_t i = 0; i < length; ++i)
        text[i] ^= uint8_t(0xA7u + 29u * uint32_t(i & 0xFF));
}
