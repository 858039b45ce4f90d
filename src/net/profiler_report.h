// The profiler's outputs: the text report written to the "-profiledump" file and the profile
// record the remote debugger sends; and the profiler's start and end with the game.
#pragma once

#include <cstdint>
#include <string>

class IBuffer;

namespace Profiler {
// Writes the text report to the dump path; prints "...FAILED to open file" when it cannot.
void Dump();
// The debugger's profile record; afterwards the figures start again.
void WriteProfile(IBuffer* buffer);
// The report's name of a marker key: built-in, code unit, "[section]" or "<?>".
std::string KeyName(uint32_t key);
}  // namespace Profiler

// Starts the profiler with the command line's "-profiledump" values (a file name without a
// folder goes to the save area); version2: the game's major version is 2 or later.
void Profiler_StartGame(bool version2);
// The report at shut-down when one was asked for, then the profiler's tables freed.
void Profiler_EndGame();
