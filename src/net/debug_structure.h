// The remote debugger's answer about the game's structure: code units and their bytecode,
// objects with their event handlers, scripts, names, creation code and timelines.
#pragma once

class IBuffer;

// Writes the answer after the reply header (command 2).
void Debug_WriteGameStructure(IBuffer* reply);
// Writes the debug-information file read at start-up, or u32 0 without one (command 21, whose
// reply has no command word).
void Debug_WriteDebugInformation(IBuffer* reply);
