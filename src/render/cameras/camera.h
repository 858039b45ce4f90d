// Cameras: one way of looking at the room (a view rectangle with an angle, its view and
// projection matrices, their product and inverses), the instance or object it follows, and the
// scripts that run around it; and the one manager that owns every camera and finds them by id.
#pragma once

#include "core/maths/matrix.h"

#include <cstdint>

class CInstance;
class IValueBuffer;
struct CRoomView;

class CCamera {
public:
    CCamera();

    int32_t id;
    CMatrix projMat, viewMat, viewProjMat, invProjMat, invViewMat, invViewProjMat;
    float viewX, viewY, viewWidth, viewHeight;
    float speedX, speedY;
    float borderX, borderY;
    float angle;
    int32_t target;
    int32_t beginScript, endScript, updateScript;
    bool is2D;
    bool changed;

    void Apply();
    void Update();
    void LookAtOrtho(float cx, float cy);
    void LookAtPerspective(float cx, float cy);
    // Rebuilds at a centre with the build the current projection asks for.
    void Rebuild(float cx, float cy);
    void SetViewMat(const CMatrix& m);
    void SetProjMat(const CMatrix& m);
    const CMatrix& GetViewProjMat() const { return viewProjMat; }
    const CMatrix& GetInvViewProjMat() const { return invViewProjMat; }
    void RunBeginScript();
    void RunEndScript();
    void CopyFrom(const CCamera& other);
    // One record of the saved camera block (448 bytes: id, six matrices, view, limits, angle,
    // target, scripts and the two flags).
    void WriteState(IValueBuffer* buffer) const;
    void ReadState(IValueBuffer* buffer);
    bool IsPerspective() const { return projMat.m[11] != 0.0f; }

private:
    void Refresh();
};

class CCameraManager {
public:
    // A new camera with the next id; null once the ids are used up.
    static CCamera* CreateCamera();
    static CCamera* GetCamera(int32_t id);
    static void DestroyCamera(int32_t id);
    static CCamera* GetActiveCamera();
    static void SetActiveCamera(int32_t id);
    static void Clear();
    static void BindViewCameras();
    static void RegisterFunctions();
    // The placeholder instance camera scripts run as (games without object globals).
    static void SetPlaceholder(CInstance* instance);
    static CInstance* GetPlaceholder();
    static CCamera* ViewSlot(int slot);
    static void SetViewSlot(int slot, CCamera* camera);
    static int32_t Count();
    static int32_t CachedIndex();
    static int64_t NextId();
    // The camera at an index of the id-ordered array (0 .. Count() - 1).
    static CCamera* At(int32_t index);

    // A room view's camera (version-2 rooms), a clone for a copied room; null for a missing view
    // or source.
    static CCamera* CreateFromRoomView(const CRoomView* view);
    static CCamera* CloneCamera(int32_t id);
    // Room start: the placeholder instance camera scripts run as, then the view slots. Room end:
    // the placeholder goes.
    static void Start();
    static void ReleaseDummy();

    // The saved camera block: a count, then per camera a present word and its record.
    static void WriteState(IValueBuffer* buffer);
    // Replaces every camera by the block's; ids stay unique and ascending.
    static bool ReadState(IValueBuffer* buffer);
    // Reads a block without applying it: false when its count is negative or an entry does not
    // fit in the bytes left.
    static bool CheckState(IValueBuffer* buffer);
    // Takes a loaded camera into the id-ordered array: id -1 gets the next id; a taken id is
    // refused (false, the caller keeps the camera). The next id moves past the camera's.
    static bool AddLoaded(CCamera* camera);
};

// Installs the cameras' entries in the loader, room and room-switch hooks.
void Cameras_Install();

extern int32_t g_DefaultCameraId;
