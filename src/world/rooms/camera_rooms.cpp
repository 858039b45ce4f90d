// Cameras tied to rooms: one per view of a version-2 room as it is read, clones for a copied
// room, the default camera made before the rooms are read, and the placeholder instance that
// lives from room start to room end.
#include "render/cameras/camera.h"

#include "world/gamefile/chunk_table.h"
#include "world/gamefile/header.h"
#include "world/run/main_loop_hooks.h"
#include "world/rooms/room.h"
#include "world/rooms/room_links.h"

namespace {

void (*s_nextRoomStarted)(CRoom*) = nullptr;
void (*s_nextRoomEnding)(CRoom*) = nullptr;

void RoomStarted(CRoom* room)
{
    if (g_GameHeader.version2) CCameraManager::Start();
    if (s_nextRoomStarted) s_nextRoomStarted(room);
}

void RoomEnding(CRoom* room)
{
    if (s_nextRoomEnding) s_nextRoomEnding(room);
    if (g_GameHeader.version2) CCameraManager::ReleaseDummy();
}

int32_t CameraFromView(const CRoomView& view)
{
    CCamera* c = CCameraManager::CreateFromRoomView(&view);
    return c ? c->id : -1;
}

int32_t CloneCamera(int32_t id)
{
    CCamera* c = CCameraManager::CloneCamera(id);
    return c ? c->id : -1;
}

void CreateDefaultCamera()
{
    CCamera* c = CCameraManager::CreateCamera();
    g_DefaultCameraId = c ? c->id : -1;
}

}  // namespace

CCamera* CCameraManager::CreateFromRoomView(const CRoomView* view)
{
    if (!view) return nullptr;
    CCamera* c = CreateCamera();
    if (!c) return nullptr;
    c->viewX = view->viewX, c->viewY = view->viewY, c->viewWidth = view->viewW, c->viewHeight = view->viewH;
    c->speedX = float(view->hspeed), c->speedY = float(view->vspeed);
    c->borderX = float(view->hborder), c->borderY = float(view->vborder);
    c->angle = 0;
    c->target = view->follow;
    c->LookAtOrtho(c->viewX + c->viewWidth / 2, c->viewY + c->viewHeight / 2);
    return c;
}

CCamera* CCameraManager::CloneCamera(int32_t id)
{
    const CCamera* from = GetCamera(id);
    if (!from) return nullptr;
    CCamera* c = CreateCamera();
    if (!c) return nullptr;
    c->viewX = from->viewX, c->viewY = from->viewY, c->viewWidth = from->viewWidth, c->viewHeight = from->viewHeight;
    c->speedX = from->speedX, c->speedY = from->speedY, c->borderX = from->borderX, c->borderY = from->borderY;
    c->angle = from->angle;
    c->target = from->target;
    c->beginScript = from->beginScript, c->endScript = from->endScript, c->updateScript = from->updateScript;
    c->SetViewMat(from->viewMat);
    c->SetProjMat(from->projMat);
    c->changed = false;
    return c;
}

void Cameras_Install()
{
    g_LoaderHooks.clearCameras = CCameraManager::Clear;
    g_LoaderHooks.createDefaultCamera = CreateDefaultCamera;
    g_RoomWorld.createCameraFromView = CameraFromView;
    g_RoomWorld.cloneCamera = CloneCamera;
    g_RoomWorld.destroyCamera = CCameraManager::DestroyCamera;
    // Chained once per process: a game switch starts up again and finds the chain in place.
    static bool chained = false;
    if (chained) return;
    chained = true;
    GameLoopHooks& h = g_GameLoopHooks;
    s_nextRoomStarted = h.roomStarted;
    h.roomStarted = RoomStarted;
    s_nextRoomEnding = h.roomEnding;
    h.roomEnding = RoomEnding;
}
