// Start-up and end of the paths, motion planning and particles: the links the world's motion
// and boundary passes use, filled from the path table and the cameras; and the particle
// systems' places in the frame step, room switching, room and layer drawing, loading,
// start-up and shut-down.
#include "sim/sim_install.h"

#include <cstring>

#include "render/cameras/camera.h"
#include "world/layers/layer_draw.h"
#include "sim/motion/motion_grid.h"
#include "sim/motion/motion_planner.h"
#include "sim/particle_draw.h"
#include "sim/particle_effects.h"
#include "sim/particle_rooms.h"
#include "sim/particle_system.h"
#include "sim/path_table.h"
#include "sim/physics/physics_install.h"
#include "vm/values/constants.h"
#include "world/events/boundary_events.h"
#include "world/gamefile/chunk_table.h"
#include "world/run/main_loop_hooks.h"
#include "world/rooms/room_draw_link.h"
#include "world/run/startup.h"

namespace {

void (*s_nextRoomStarted)(CRoom* room) = nullptr;
void (*s_nextRoomEnding)(CRoom* room) = nullptr;

bool CameraInverse(int32_t id, float m[16])
{
    CCamera* camera = CCameraManager::GetCamera(id);
    if (camera == nullptr)
        return false;
    if (camera->changed)
        camera->Update();
    std::memcpy(m, camera->GetInvViewProjMat().m, sizeof(float) * 16);
    return true;
}

// After the links before this one (the layers' elements are built by then).
void RoomStarted(CRoom* room)
{
    if (s_nextRoomStarted)
        s_nextRoomStarted(room);
    ParticleSystem_RoomStart();
}

void RoomEnding(CRoom* room)
{
    ParticleSystem_RoomEnd(room);
    if (s_nextRoomEnding)
        s_nextRoomEnding(room);
}

}  // namespace

void Sim_Install()
{
    Path_Init();
    Motion_ResetPotentialSettings();
    g_ConstantResourceFind[RESOURCE_PATH] = Path_Find;   // paths by name for asset_get_index
    g_BoundaryCameraLink.inverseViewProjection = CameraInverse;

    Particle_Init();
    Physics_Install();
    GameLoopHooks& h = g_GameLoopHooks;
    h.updateParticles = ParticleSystem_UpdateAll;
    h.clearEffects = Effect_Clear;
    // Chained once per process: a later run finds the chain in place.
    static bool chained = false;
    if (!chained) {
        chained = true;
        s_nextRoomStarted = h.roomStarted;
        h.roomStarted = RoomStarted;
        s_nextRoomEnding = h.roomEnding;
        h.roomEnding = RoomEnding;
    }
    g_RoomDrawLink.particleMaxDepth = ParticleSystem_GetMaxDepth;
    g_RoomDrawLink.particleDepthBelow = ParticleSystem_GetDepthBelow;
    g_RoomDrawLink.particleDrawAtDepth = ParticleSystem_DrawAtDepth;
    g_LayerDrawParticleSystem = ParticleSystem_AutoDraw;
    g_LoaderHooks.embeddedImagesRead = Particle_FindShapeImages;
    g_StartupHooks.createParticleTextures = Particle_CreateTextures;
    g_StartupHooks.shutdownParticles = Particle_Shutdown;
}

void Sim_Shutdown() { MotionGrid_FreeAll(); }
