// Moving between rooms: entering a room (a new running room made from the stored one, or a
// persistent room resumed from its slot), placing the persistent instances carried over from
// the room left, running creation code and the start events; leaving a room (room end, the
// carry, parking a persistent room). Also the table of running rooms, the per-frame
// operations the step asks of the running room, and the movement pass.
#pragma once

#include <cstdint>

class CInstance;
class CRoom;

void Run_RoomStart(int32_t index, bool gameStart);
void Run_RoomEnd(bool gameEnd);
// Room end, then room start of the index.
void SwitchRoom(int32_t index);

// The movement pass: the room's physics world steps, or every instance moves by its speed and
// along its path ("End Of Path" when it ends). True when the room has a physics world.
bool HandleInstanceMovement(bool anyOnPath);

// The running-room table: one slot per room index; a persistent room stays in its slot.
void RunningRooms_Reset(int32_t count);
void RunningRooms_FreeAll();
// The running room of a room index, or null.
CRoom* RunningRooms_Get(int32_t index);
// Slots of the table, and storing a room in one (a loaded game's rooms).
int32_t RunningRooms_Count();
void RunningRooms_Set(int32_t index, CRoom* room);
// Deletes the persistent instances still waiting to enter the next room.
void CarriedInstances_Free();

// What the frame step does to the running room (nothing without one).
void Room_UpdateLayersOfCurrent();
void Room_RemoveMarkedOfCurrent();
void Room_ScrollBackgroundsOfCurrent();
void Room_UpdateActivationOfCurrent();
void Room_ApplyDepthChanges(CInstance* const* instances, int32_t count);
