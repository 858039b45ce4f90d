// One fuzzing input through the physics built-ins: a room with a world made by
// physics_world_create, then calls chosen by the bytes (world, fixture, joint and particle
// built-ins) with ids and values taken from the bytes (small ids, zero, negatives, huge
// numbers, NaN and infinities), the world stepped every few calls, and everything released.
// Shared by the libFuzzer target and the test that replays the corpus in the normal build.
#pragma once

#include <cmath>
#include <cstdint>
#include <limits>
#include <vector>

#include "builtin_calls.h"
#include "sim/physics/physics_builtins.h"
#include "sim/physics/physics_install.h"
#include "world/main_loop_hooks.h"
#include "world/room.h"

namespace physics_fuzz {

using builtin_calls::Call;
using builtin_calls::Number;

inline void Register()
{
    int32_t index;
    if (Function_Find("physics_world_create", &index))
        return;
    Function_Physics_Init();
    Physics_Install();
    builtin_calls::QuietErrors();
}

// The built-ins called. Drawing ones are left out (they need a window), and so are the update
// speed, iterations and particle maximum: huge values there only make a frame take long.
inline const char* const kCalls[] = {
    "physics_world_gravity", "physics_pause_enable", "physics_fixture_create", "physics_fixture_set_kinematic",
    "physics_fixture_set_awake", "physics_fixture_set_density", "physics_fixture_set_restitution",
    "physics_fixture_set_friction", "physics_fixture_set_collision_group", "physics_fixture_set_sensor",
    "physics_fixture_set_linear_damping", "physics_fixture_set_angular_damping", "physics_fixture_set_circle_shape",
    "physics_fixture_set_box_shape", "physics_fixture_set_edge_shape", "physics_fixture_set_polygon_shape",
    "physics_fixture_set_chain_shape", "physics_fixture_add_point", "physics_fixture_bind",
    "physics_fixture_bind_ext", "physics_fixture_delete", "physics_apply_force", "physics_apply_torque",
    "physics_mass_properties", "physics_test_overlap", "physics_remove_fixture", "physics_get_friction",
    "physics_set_density", "physics_joint_distance_create", "physics_joint_rope_create",
    "physics_joint_revolute_create", "physics_joint_gear_create", "physics_joint_enable_motor",
    "physics_joint_get_value", "physics_joint_set_value", "physics_joint_delete", "physics_particle_create",
    "physics_particle_delete", "physics_particle_delete_region_circle", "physics_particle_delete_region_box",
    "physics_particle_delete_region_poly", "physics_particle_set_flags", "physics_particle_set_category_flags",
    "physics_particle_count", "physics_particle_get_data", "physics_particle_get_data_particle",
    "physics_particle_group_begin", "physics_particle_group_circle", "physics_particle_group_box",
    "physics_particle_group_polygon", "physics_particle_group_add_point", "physics_particle_group_end",
    "physics_particle_group_join", "physics_particle_group_delete", "physics_particle_group_count",
    "physics_particle_group_get_data", "physics_particle_set_group_flags", "physics_particle_get_group_flags",
    "physics_particle_group_get_mass", "physics_particle_group_get_inertia", "physics_particle_group_get_vel_x",
    "physics_particle_group_get_ang_vel", "physics_particle_group_get_x", "physics_particle_group_get_angle",
    "physics_particle_set_radius", "physics_particle_set_density",
    "physics_particle_set_damping", "physics_particle_set_gravity_scale"};

// A byte's value: a small id or count below 16, else one of the awkward numbers.
inline double Value(uint8_t b)
{
    static const double kValues[] = {0.5, -1, -0.5, 10, 100, -100, 1e6, 1e30, -1e30, 1e-30,
                                     std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::infinity(),
                                     -std::numeric_limits<double>::infinity(), 3.5, 45, 2e9};
    return b < 16 ? double(b) : kValues[b % 16];
}

inline void RunOne(const uint8_t* data, size_t size)
{
    Register();
    CRoom room;
    CRoom* const saved = g_CurrentRoom;
    g_CurrentRoom = &room;
    Call("physics_world_create", {Number(0.1)});
    Call("physics_particle_set_max_count", {Number(4096)});
    constexpr size_t kCallCount = sizeof kCalls / sizeof kCalls[0];
    size_t at = 0, calls = 0;
    while (at < size) {
        const char* name = kCalls[data[at++] % kCallCount];
        int32_t index;
        Function_Find(name, &index);
        std::vector<ScriptValue> args;
        for (int32_t k = 0; k < g_BuiltinFunctions[index].argCount; ++k)
            args.push_back(Number(at < size ? Value(data[at++]) : 0));
        Call(name, std::move(args));
        // The world moves on every fourth call, as frames pass between a game's calls.
        if (++calls % 4 == 0 && room.physicsWorld != nullptr && g_GameLoopHooks.physicsStep)
            g_GameLoopHooks.physicsStep(&room, 60, false);
    }
    g_CurrentRoom = saved;
}

}  // namespace physics_fuzz
