// The "Game.." group's registrar: its families in the group's fixed order (placement and
// motion, motion planning, collision and instance queries, instance creation, activation,
// rooms and game flow, point and rectangle tests). A null family is one not built yet.
#include "builtins/game/game_families.h"
#include "builtins/groups.h"
#include "sim/motion/motion_planning_builtins.h"

namespace {

using Family = void (*)();

const Family kFamilies[] = {
    GameFns_RegisterMotion,             // move_random .. path_end
    GameFns_RegisterMotionPlanning,     // mp_linear_step .. mp_grid_to_ds_grid
    GameFns_RegisterCollisionQueries,   // collision_point .. collision_line_list
    GameFns_RegisterInstanceQueries,    // instance_find, instance_exists, instance_number
    GameFns_RegisterInstancePosition,   // instance_position, instance_position_list
    GameFns_RegisterInstanceNearest,    // instance_nearest, instance_furthest
    GameFns_RegisterInstancePlace,      // instance_place, instance_place_list
    GameFns_RegisterInstanceCreation,   // instance_create .. instance_sprite
    GameFns_RegisterPositionQueries,    // position_empty .. position_change
    GameFns_RegisterInstanceIdGet,      // instance_id_get
    GameFns_RegisterActivation,         // activation and deactivation
    GameFns_RegisterRoomFlow,           // room_goto .. sleep
    GameFns_RegisterContainment,        // point and rectangle tests
};

}  // namespace

void Function_Game_Init()
{
    for (Family family : kFamilies)
        if (family)
            family();
}
