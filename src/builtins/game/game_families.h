// The families of the "Game.." group that are built; Function_Game_Init runs them in the
// group's fixed order.
#pragma once

#include <cstdint>

// move_random .. path_end: placement and motion of self (motion_builtins.cpp).
void GameFns_RegisterMotion();
// instance_create (not in version-2 games), instance_create_depth, instance_copy,
// instance_change, instance_destroy, instance_sprite (instance_creation.cpp).
void GameFns_RegisterInstanceCreation();
// instance_find, instance_exists, instance_number (instance_queries.cpp).
void GameFns_RegisterInstanceQueries();
// instance_nearest, instance_furthest (instance_queries.cpp).
void GameFns_RegisterInstanceNearest();
// collision_point .. collision_line_list (collision_builtins.cpp).
void GameFns_RegisterCollisionQueries();
// instance_position, instance_position_list (collision_builtins.cpp).
void GameFns_RegisterInstancePosition();
// instance_place, instance_place_list (collision_builtins.cpp).
void GameFns_RegisterInstancePlace();
// position_empty, position_meeting, position_destroy, position_change (collision_builtins.cpp).
void GameFns_RegisterPositionQueries();
// point_in_rectangle .. rectangle_in_circle (containment.cpp).
void GameFns_RegisterContainment();
// instance_id_get (instance_queries.cpp).
void GameFns_RegisterInstanceIdGet();
// The seven activation and deactivation built-ins (activation.cpp).
void GameFns_RegisterActivation();
// room_goto .. sleep: rooms, game flow and transitions (room_flow.cpp).
void GameFns_RegisterRoomFlow();

class CInstance;
// Destroys every live instance the target designates: with perform, the destroy and clean-up
// events (once per instance); without, the clean-up event only. Each is then marked.
void DestroyInstances(CInstance* self, CInstance* other, int32_t target, bool perform);
// The number of live instances the target designates: self, other or an id count 0 or 1; all
// counts the room's active list; an object counts its list (with descendants) and the
// instances changed to exactly it earlier in the step.
int32_t InstanceNumber(int32_t target, CInstance* self, CInstance* other);
