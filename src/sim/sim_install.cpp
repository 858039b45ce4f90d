// Start-up and end of the paths and motion planning: the links the world's motion and
// boundary passes use, filled from the path table and the cameras.
#include "sim/sim_install.h"

#include <cstring>

#include "render/camera.h"
#include "sim/motion/motion_grid.h"
#include "sim/motion/motion_planner.h"
#include "sim/path_table.h"
#include "world/boundary_events.h"

namespace {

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

}  // namespace

void Sim_Install()
{
    Path_Init();
    Motion_ResetPotentialSettings();
    g_BoundaryCameraLink.inverseViewProjection = CameraInverse;
}

void Sim_Shutdown() { MotionGrid_FreeAll(); }
