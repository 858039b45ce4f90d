// One fuzzing input through the physics built-ins: a room with a world made by
// physics_world_create, two instances of no object (the calling instance and the other one,
// which binding gives bodies for the body calls and joints) and a ds_list; then calls chosen by
// the bytes (world, fixture, body, joint and particle built-ins) with ids and values taken from
// the bytes (small ids, zero, negatives, huge and tiny numbers, NaN and infinities, the two
// instances' ids), the world stepped every few calls, and everything released.
// Shared by the libFuzzer target and the test that replays the corpus in the normal build.
#pragma once

#include <cmath>
#include <cstdint>
#include <limits>
#include <string_view>
#include <vector>

#include "builtin_calls.h"
#include "data/ds_sequences.h"
#include "data/ds_tables.h"
#include "sim/physics/physics_builtins.h"
#include "sim/physics/physics_install.h"
#include "world/instances/instance.h"
#include "world/run/main_loop_hooks.h"
#include "world/rooms/room.h"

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

// The built-ins called. Drawing ones are left out (they need a window), and so is the particle
// maximum: the input runs with a small one, so that each step is quick and the fuzzer explores
// many inputs a second.
// physics_particle_delete_region_poly first fills the list with values from the bytes (a count
// byte, then the values) and is handed that list.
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
    "physics_particle_set_damping", "physics_particle_set_gravity_scale", "physics_world_update_speed",
    "physics_apply_impulse", "physics_apply_local_force", "physics_apply_local_impulse",
    "physics_apply_angular_impulse", "physics_joint_prismatic_create", "physics_joint_pulley_create",
    "physics_joint_wheel_create", "physics_joint_weld_create", "physics_joint_friction_create",
    "physics_world_update_iterations"};

// What the calls meet besides the world.
struct Scene {
    CInstance* self;
    CInstance* other;
    int32_t list;
};

// A byte's value: a small id or count below 16, the two instances' ids from 240, else one of
// the awkward numbers.
inline double Value(uint8_t b, const Scene& scene)
{
    static const double kValues[] = {0.5, -1, -0.5, 10, 100, -100, 1e6, 1e30, -1e30, 1e-30,
                                     std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::infinity(),
                                     -std::numeric_limits<double>::infinity(), 3.5, 45, 2e9,
                                     1e-42, 1e38, -1e37, 1e-40};
    if (b >= 240)
        return (b & 1) != 0 ? scene.other->i_id : scene.self->i_id;
    return b < 16 ? double(b) : kValues[b % (sizeof kValues / sizeof kValues[0])];
}

// The list of the polygon delete: up to 19 values from the bytes.
inline void FillList(const Scene& scene, const uint8_t* data, size_t size, size_t* at)
{
    CDS_List* list = g_DsLists.slots[scene.list];
    list->Clear();
    const size_t count = *at < size ? data[(*at)++] % 20u : 0u;
    for (size_t k = 0; k < count && *at < size; ++k)
        list->Add(Number(Value(data[(*at)++], scene)));
}

// Enough particles for groups, joins and region deletes to meet each other; few enough that a
// frame of steps over them stays short.
constexpr int32_t kMaxParticles = 256;

inline void RunOne(const uint8_t* data, size_t size)
{
    Register();
    CRoom room;
    CRoom* const saved = g_CurrentRoom;
    g_CurrentRoom = &room;
    Call("physics_world_create", {Number(0.1)});
    Call("physics_particle_set_max_count", {Number(kMaxParticles)});
    constexpr int32_t kNoObject = 1 << 30;
    const Scene scene{room.AddInstance(100, 100, kNoObject), room.AddInstance(150, 100, kNoObject),
                      g_DsLists.Add(new CDS_List())};
    constexpr size_t kCallCount = sizeof kCalls / sizeof kCalls[0];
    size_t at = 0, calls = 0;
    while (at < size) {
        const char* name = kCalls[data[at++] % kCallCount];
        int32_t index;
        Function_Find(name, &index);
        const bool polygon = std::string_view(name) == "physics_particle_delete_region_poly";
        if (polygon)
            FillList(scene, data, size, &at);
        std::vector<ScriptValue> args;
        for (int32_t k = 0; k < g_BuiltinFunctions[index].argCount; ++k)
            args.push_back(Number(polygon ? scene.list : at < size ? Value(data[at++], scene) : 0));
        Call(name, std::move(args), scene.self, scene.other);
        // The world moves on every fourth call, as frames pass between a game's calls.
        if (++calls % 4 == 0 && room.physicsWorld != nullptr && g_GameLoopHooks.physicsStep)
            g_GameLoopHooks.physicsStep(&room, 60, false);
    }
    Ds_DestroyListAt(scene.list);
    g_CurrentRoom = saved;
}

}  // namespace physics_fuzz
