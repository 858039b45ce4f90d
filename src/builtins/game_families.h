// The families of the "Game.." group that are built; Function_Game_Init runs them in the
// group's fixed order.
#pragma once

#include <cstdint>

// instance_create (not in version-2 games), instance_create_depth, instance_copy,
// instance_change, instance_destroy, instance_sprite (instance_creation.cpp).
void GameFns_RegisterInstanceCreation();
// room_goto .. sleep: rooms, game flow and transitions (room_flow.cpp).
void GameFns_RegisterRoomFlow();

class CInstance;
// Destroys every live instance the target designates: with perform, the destroy and clean-up
// events (once per instance); without, the clean-up event only. Each is then marked.
void DestroyInstances(CInstance* self, CInstance* other, int32_t target, bool perform);
