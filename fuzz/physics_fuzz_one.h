// One fuzzing input through the physics built-ins: a room with a world made by
// physics_world_create, three instances of no object (the calling instance, the other one and
// a third, which binding gives bodies for the body calls and joints) and a ds_list; then calls
// chosen by the bytes (world, fixture, body, joint and particle built-ins) with arguments taken
// from the bytes by what each argument is: an instance (self, other, the harness's instances,
// all of them, or a wrong one), a fixture or a joint the input made (by its index among the
// input's own), or a value (small ids, zero, negatives, huge and tiny numbers, NaN and
// infinities); the world stepped every few calls, and everything released. Every input's
// instances get the same ids and its fixture and joint bytes name only its own, so an input does
// the same whenever it runs, which its trace shows.
// Shared by the libFuzzer target and the test that replays the corpus in the normal build.
#pragma once

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <string_view>
#include <vector>

#include "builtin_calls.h"
#include "data/ds_sequences.h"
#include "data/ds_tables.h"
#include "sim/physics/physics_body.h"
#include "sim/physics/physics_builtins.h"
#include "sim/physics/physics_install.h"
#include "world/instances/instance.h"
#include "world/instances/instance_links.h"
#include "world/run/main_loop_hooks.h"
#include "world/rooms/room.h"
#include "world/rooms/room_table.h"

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
    // "all" walks the running room's instances, as a game's rooms let it.
    if (g_InstanceWorld.activeHead == nullptr)
        g_InstanceWorld.activeHead = [] { return g_CurrentRoom != nullptr ? g_CurrentRoom->activeHead : nullptr; };
}

// What each argument of a call is: 'f' a fixture and 'j' a joint of the input's own, 'i' an
// instance, 'l' the list; the arguments past the string (and 'v') are values.
struct CallSpec {
    const char* name;
    const char* roles;
};

// The built-ins called. Drawing ones are left out (they need a window), and so is the particle
// maximum: the input runs with a small one, so that each step is quick and the fuzzer explores
// many inputs a second.
// physics_particle_delete_region_poly first fills the list with values from the bytes (a count
// byte, then the values) and is handed that list.
inline const CallSpec kCalls[] = {
    {"physics_world_gravity", ""}, {"physics_pause_enable", ""}, {"physics_fixture_create", ""},
    {"physics_fixture_set_kinematic", "f"}, {"physics_fixture_set_awake", "f"},
    {"physics_fixture_set_density", "f"}, {"physics_fixture_set_restitution", "f"},
    {"physics_fixture_set_friction", "f"}, {"physics_fixture_set_collision_group", "f"},
    {"physics_fixture_set_sensor", "f"}, {"physics_fixture_set_linear_damping", "f"},
    {"physics_fixture_set_angular_damping", "f"}, {"physics_fixture_set_circle_shape", "f"},
    {"physics_fixture_set_box_shape", "f"}, {"physics_fixture_set_edge_shape", "f"},
    {"physics_fixture_set_polygon_shape", "f"}, {"physics_fixture_set_chain_shape", "f"},
    {"physics_fixture_add_point", "f"}, {"physics_fixture_bind", "fi"}, {"physics_fixture_bind_ext", "fi"},
    {"physics_fixture_delete", "f"}, {"physics_apply_force", ""}, {"physics_apply_torque", ""},
    {"physics_mass_properties", ""}, {"physics_test_overlap", "vvvi"}, {"physics_remove_fixture", "i"},
    {"physics_get_friction", ""}, {"physics_set_density", ""}, {"physics_joint_distance_create", "ii"},
    {"physics_joint_rope_create", "ii"}, {"physics_joint_revolute_create", "ii"},
    {"physics_joint_gear_create", "iijj"}, {"physics_joint_enable_motor", "j"}, {"physics_joint_get_value", "j"},
    {"physics_joint_set_value", "j"}, {"physics_joint_delete", "j"}, {"physics_particle_create", ""},
    {"physics_particle_delete", ""}, {"physics_particle_delete_region_circle", ""},
    {"physics_particle_delete_region_box", ""}, {"physics_particle_delete_region_poly", "l"},
    {"physics_particle_set_flags", ""}, {"physics_particle_set_category_flags", ""},
    {"physics_particle_count", ""}, {"physics_particle_get_data", ""}, {"physics_particle_get_data_particle", ""},
    {"physics_particle_group_begin", ""}, {"physics_particle_group_circle", ""},
    {"physics_particle_group_box", ""}, {"physics_particle_group_polygon", ""},
    {"physics_particle_group_add_point", ""}, {"physics_particle_group_end", ""},
    {"physics_particle_group_join", ""}, {"physics_particle_group_delete", ""},
    {"physics_particle_group_count", ""}, {"physics_particle_group_get_data", ""},
    {"physics_particle_set_group_flags", ""}, {"physics_particle_get_group_flags", ""},
    {"physics_particle_group_get_mass", ""}, {"physics_particle_group_get_inertia", ""},
    {"physics_particle_group_get_vel_x", ""}, {"physics_particle_group_get_ang_vel", ""},
    {"physics_particle_group_get_x", ""}, {"physics_particle_group_get_angle", ""},
    {"physics_particle_set_radius", ""}, {"physics_particle_set_density", ""},
    {"physics_particle_set_damping", ""}, {"physics_particle_set_gravity_scale", ""},
    {"physics_world_update_speed", ""}, {"physics_apply_impulse", ""}, {"physics_apply_local_force", ""},
    {"physics_apply_local_impulse", ""}, {"physics_apply_angular_impulse", ""},
    {"physics_joint_prismatic_create", "ii"}, {"physics_joint_pulley_create", "ii"},
    {"physics_joint_wheel_create", "ii"}, {"physics_joint_weld_create", "ii"},
    {"physics_joint_friction_create", "ii"}, {"physics_world_update_iterations", ""}};

// What the calls meet besides the world: the instances the harness makes (the calling one, the
// other one and a third), the list, and the fixtures and joints the input made, in order.
struct Scene {
    CInstance* made[3];
    int32_t list;
    std::vector<int32_t> fixtures;
    std::vector<int32_t> joints;
};

// A byte's value: a small id or count below 16, the instances' ids from 240, else one of the
// awkward numbers.
inline double Value(uint8_t b, const Scene& scene)
{
    static const double kValues[] = {0.5, -1, -0.5, 10, 100, -100, 1e6, 1e30, -1e30, 1e-30,
                                     std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::infinity(),
                                     -std::numeric_limits<double>::infinity(), 3.5, 45, 2e9,
                                     1e-42, 1e38, -1e37, 1e-40};
    if (b >= 240)
        return scene.made[b % 3]->i_id;
    return b < 16 ? double(b) : kValues[b % (sizeof kValues / sizeof kValues[0])];
}

// An instance argument: self (-1), other (-2), one of the harness's instances by id, all (-3);
// or, for the bytes whose low three bits are 6 or 7, the value of the byte's high bits (an
// object index, a negative, a number no instance has).
inline double Instance(uint8_t b, const Scene& scene)
{
    switch (b % 8) {
    case 0: return -1;
    case 1: return -2;
    case 2:
    case 3:
    case 4: return scene.made[b % 8 - 2]->i_id;
    case 5: return -3;
    default: return Value(uint8_t(b >> 3), scene);
    }
}

// A fixture or joint argument: the input's own by its index among them (a deleted one stays
// in the list, so its id is still met); before the input made any, and for the bytes from 224,
// a number that is no fixture's or joint's id in any process (ids count up from 1), so that the
// input names the same ones however many inputs ran before it.
inline double Own(uint8_t b, const std::vector<int32_t>& own)
{
    static const double kNoIds[] = {-1, -100, std::numeric_limits<double>::quiet_NaN(), 2e9,
                                    std::numeric_limits<double>::infinity(),
                                    -std::numeric_limits<double>::infinity(), 1e30, -1e30};
    if (own.empty() || b >= 224)
        return kNoIds[b % (sizeof kNoIds / sizeof kNoIds[0])];
    return own[b % own.size()];
}

inline double Argument(char role, uint8_t b, const Scene& scene)
{
    switch (role) {
    case 'f': return Own(b, scene.fixtures);
    case 'j': return Own(b, scene.joints);
    case 'i': return Instance(b, scene);
    case 'l': return scene.list;
    default: return Value(b, scene);
    }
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

// What an input did, as one number: each call's result (a fixture or joint it made by its
// index among the input's own, as their ids count on from input to input) and where the three
// instances ended, with or without a body. An input gives the same however many ran before it.
struct Trace {
    uint64_t hash = 1469598103934665603ull;
    void Add(double d)
    {
        uint64_t bits;
        std::memcpy(&bits, &d, sizeof bits);
        for (int k = 0; k < 8; ++k) {
            hash ^= (bits >> (8 * k)) & 0xFFu;
            hash *= 1099511628211ull;
        }
    }
};

// The id after which each input's instances are numbered.
constexpr int32_t kInputInstanceIds = 1000000000;

// Enough particles for groups, joins and region deletes to meet each other; few enough that a
// frame of steps over them stays short.
constexpr int32_t kMaxParticles = 256;

// Runs the input; answers its trace.
inline uint64_t RunOne(const uint8_t* data, size_t size)
{
    Register();
    CRoom room;
    CRoom* const saved = g_CurrentRoom;
    g_CurrentRoom = &room;
    Call("physics_world_create", {Number(0.1)});
    Call("physics_particle_set_max_count", {Number(kMaxParticles)});
    constexpr int32_t kNoObject = 1 << 30;
    // Every input's instances get the same ids (past a loaded game's first, so that they name
    // no object, and far past those of any other instance alive): the bytes that name them as
    // values then give the same numbers whatever ran before. The count goes on afterwards from
    // where it was.
    const int32_t lastInstanceId = g_RoomLastInstanceId;
    Room_SetLastInstanceID(kInputInstanceIds);
    Scene scene{{room.AddInstance(100, 100, kNoObject), room.AddInstance(150, 100, kNoObject),
                 room.AddInstance(100, 150, kNoObject)},
                g_DsLists.Add(new CDS_List()), {}, {}};
    constexpr size_t kCallCount = sizeof kCalls / sizeof kCalls[0];
    size_t at = 0, calls = 0;
    Trace trace;
    while (at < size) {
        const CallSpec& call = kCalls[data[at++] % kCallCount];
        const std::string_view name = call.name;
        int32_t index;
        Function_Find(call.name, &index);
        const std::string_view roles = call.roles;
        if (roles == "l")
            FillList(scene, data, size, &at);
        std::vector<ScriptValue> args;
        for (int32_t k = 0; k < g_BuiltinFunctions[index].argCount; ++k) {
            const char role = size_t(k) < roles.size() ? roles[size_t(k)] : 'v';
            args.push_back(Number(role == 'l' ? scene.list : at < size ? Argument(role, data[at++], scene) : 0));
        }
        const double result = Call(call.name, std::move(args), scene.made[0], scene.made[1]);
        if (name == "physics_fixture_create") {
            scene.fixtures.push_back(int32_t(result));
            trace.Add(double(scene.fixtures.size()));
        } else if (name.starts_with("physics_joint_") && name.ends_with("_create") && result >= 0) {
            scene.joints.push_back(int32_t(result));
            trace.Add(double(scene.joints.size()));
        } else {
            trace.Add(result);
        }
        // The world moves on every fourth call, as frames pass between a game's calls.
        if (++calls % 4 == 0 && room.physicsWorld != nullptr && g_GameLoopHooks.physicsStep)
            g_GameLoopHooks.physicsStep(&room, 60, false);
    }
    for (const CInstance* i : scene.made) {
        trace.Add(i->i_x);
        trace.Add(i->i_y);
        trace.Add(i->i_physicsobject != nullptr);
    }
    // The input's fixtures go with it: the next input starts from none.
    for (int32_t id : scene.fixtures)
        PhysicsFixture_Delete(id);
    Ds_DestroyListAt(scene.list);
    g_CurrentRoom = saved;
    Room_SetLastInstanceID(lastInstanceId);
    return trace.hash;
}

}  // namespace physics_fuzz
