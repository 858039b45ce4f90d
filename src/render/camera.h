// Cameras: one way of looking at the room (a view rectangle with an angle, its view and
// projection matrices, their product and inverses), the instance or object it follows, and the
// scripts that run around it; and the one manager that owns every camera and finds them by id.
#pragma once

#include "core/matrix.h"

#include <cstdint>

class CInstance;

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
    bool IsPerspective() const { return projMat.m[11] != 0.0f; }

private:
    void Refresh();
};

class CCameraManager {
public:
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
};

extern int32_t g_DefaultCameraId;
