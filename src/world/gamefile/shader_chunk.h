// The SHDR chunk reader: every entry checked against the file, then added to the shader table
// and compiled.
#pragma once

struct GameChunk;

bool SHDR_Load(const GameChunk& chunk);
