// Particle systems and rooms. In layer games (major version 2 and later) every system owns a
// particle-system element on a layer of the current room: made with the system, moved with its
// depth or layer, removed when the room ends and placed again when the next room starts. In
// older games systems have no elements (element and layer 0) and persist across rooms.
#pragma once

#include <cstdint>

class CRoom;
struct CParticleSystem;

// Where a new system goes.
struct ParticlePlacement {
    bool ok;           // false: the layer asked for cannot be found (no system is made)
    bool layerGame;
    int32_t elementId; // -1 without an element
    int32_t layerId;
    bool hasDepth;     // the system takes the layer's depth
    float depth;
};
// Makes the element of system index `system` on the layer (-1: at depth 0 on a dynamic layer).
ParticlePlacement ParticleRooms_PlaceNew(int32_t system, int32_t layerId);
// Removes an element made for a system that could not be made after all.
void ParticleRooms_DropElement(int32_t elementId);
// Layer games: removes the system's element (element and layer -1, not destroyed at room end).
void ParticleRooms_Detach(CParticleSystem& ps);
// Layer games: a new element at the system's (truncated) depth on a dynamic layer.
void ParticleRooms_MoveToDepth(int32_t system, CParticleSystem& ps);

// Layer games: moves the system onto the layer (by id).
void ParticleSystem_SetLayer(int32_t system, int32_t layerId);
// The system's layer id; -1 for a bad index.
int32_t ParticleSystem_GetLayer(int32_t system);

// Every system without an element gets one: on its layer when that is in the room, else at
// its depth.
void ParticleSystem_RoomStart();
// Every system's element goes; systems made to go with the room are destroyed.
void ParticleSystem_RoomEnd(CRoom* room);
// After a saved game was loaded: systems whose element is not in the room are placed again.
void ParticleSystem_PlaceAfterLoad();

// int32 of a depth: truncated, saturating, NaN 0.
int32_t ParticleRooms_DepthOf(float depth);
