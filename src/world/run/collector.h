// The collector's place in the running game: its roots in the game world (the instances of
// the running room, of parked persistent rooms and of the id map), the frame step's first
// phase and the collection at game end.
#pragma once

// Installs the write-target stack, the world's root marker and the collection into the frame
// step and the game end. Run once at subsystem start.
void Collector_Install();
