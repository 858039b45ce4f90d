// The collision pass of the frame step: finds the pairs of instances that meet and have a
// collision event for each other, runs both events, and pushes solid pairs back apart.
#pragma once

#include <cstdint>

// Through the collision tree in collision-tree mode, else through the object pairs that have
// collision events.
void HandleCollision();

// Pairs the last pass found meeting and handled (for measurements).
int32_t Collision_LastPairCount();
// Tree searches the last pass made (instances that can be half of no pair are not searched for).
int32_t Collision_LastSearchCount();
