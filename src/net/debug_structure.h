// The remote debugger's answer about the game's structure: code units and their bytecode,
// objects with their event handlers, scripts, names, creation code and timelines.
#pragma once

class IBuffer;

// Writes the answer after the reply header (command 2).
void Debug_WriteGameStructure(IBuffer* reply);
