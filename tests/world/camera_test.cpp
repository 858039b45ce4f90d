// Cameras: the built-ins' messages and results, applying a camera to the renderer, following a
// target, and the manager's lookups.
#include "render/recorded_support.h"

#include "render/cameras/camera.h"
#include "render/state/graphics_frame.h"
#include "render/state/view_area.h"
#include "script/value.h"
#include "world/variables/builtin_globals.h"
#include "vm/calls/builtin_table.h"
#include "vm/variables/builtin_variables.h"
#include "world/instances/instance.h"
#include "world/run/main_loop.h"
#include "world/rooms/render_install.h"
#include "world/rooms/room.h"

#include <algorithm>
#include <initializer_list>
#include <memory>
#include <vector>

namespace {

// Runs camera code against the recording render backend with the manager, the view cache and the
// function table emptied first, since these are globals that would carry cameras and ids from one
// test into the next. Built-ins are reached by name through the function table, as a script would,
// so those tests cover registration as well as the result. Other tests write camera fields
// directly, then read g_GraphicsFrame.view, which holds x, y, width, height and angle in that
// order.
class Cameras : public RecordedBackend {
protected:
    void SetUp() override
    {
        RecordedBackend::SetUp();
        RoomChangeRequest = -1;
        Render_InstallWorldAnswers();
        CCameraManager::Clear();
        ViewCameraCache_Clear();
        g_DefaultCameraId = -1;
        // The table is emptied before registering, so a name lookup can't find an entry left by an
        // earlier test.
        Function_FreeTable();
        CCameraManager::RegisterFunctions();
    }
    void TearDown() override
    {
        CCameraManager::Clear();
        Function_FreeTable();
        // The tests own their rooms through local unique_ptrs, which are gone by now, so the
        // global would otherwise keep pointing at a deleted room.
        g_CurrentRoom = nullptr;
        RecordedBackend::TearDown();
    }
    // Finds a built-in by name and calls it with null instances and number arguments only. The
    // result starts as the number 0, so a built-in that writes no result also reads as 0.
    static ScriptValue Call(const char* name, std::initializer_list<double> values = {})
    {
        int32_t index = -1;
        EXPECT_TRUE(Function_Find(name, &index)) << name;
        BuiltinFn fn = nullptr;
        Function_GetInfo(index, nullptr, &fn, nullptr, nullptr);
        std::vector<ScriptValue> args(values.size());
        size_t i = 0;
        for (double v : values) SetReal(args[i++], v);
        ScriptValue result;
        SetReal(result, 0);
        if (fn) fn(&result, nullptr, nullptr, int(args.size()), args.data());
        return result;
    }
    static double Real(const char* name, std::initializer_list<double> values = {}) { return Call(name, values).real; }
};

TEST_F(Cameras, BuiltInsAnswerAndReport)
{
    testing::internal::CaptureStdout();
    EXPECT_EQ(Real("camera_create", {1}), -1);
    EXPECT_EQ(CCameraManager::Count(), 0);
    EXPECT_EQ(Real("camera_create_view", {0, 0, 320}), -1);
    EXPECT_EQ(Real("camera_get_view_x", {0, 1}), -1);
    // Reading the output also ends the capture. Only one capture of stdout can run at a time, so
    // the array check at the end starts its own.
    std::string log = testing::internal::GetCapturedStdout();
    EXPECT_NE(log.find("camera_create() - doesn't take any arguments"), std::string::npos) << log;
    EXPECT_NE(log.find("camera_create_view() - must have at least 4 arguments"), std::string::npos);
    EXPECT_NE(log.find("camera_get_view_x() - wrong number of arguments"), std::string::npos);

    // The names count the arguments, not the cameras: the ids are 0 and 1. Getting 0 here also
    // shows that the refused calls above used up no id.
    double four = Real("camera_create_view", {10, 20, 320, 240});
    // By position, 30 is the angle, 5 the target and 6 the vertical border. The eleventh value,
    // 99, is surplus and doesn't make the call fail.
    double eleven = Real("camera_create_view", {0, 0, 100, 100, 30, 5, 2, 3, 4, 6, 99});
    EXPECT_EQ(four, 0);
    EXPECT_EQ(eleven, 1);
    // With four arguments the rest take defaults: speed -1 and border 0.
    EXPECT_EQ(Real("camera_get_view_speed_x", {four}), -1);
    EXPECT_EQ(Real("camera_get_view_border_y", {four}), 0);
    EXPECT_EQ(Real("camera_get_view_angle", {eleven}), 30);
    EXPECT_EQ(Real("camera_get_view_target", {eleven}), 5);
    EXPECT_EQ(Real("camera_get_view_border_y", {eleven}), 6);

    // The look-at matrix carries the translation in row 3.
    ScriptValue m = Call("camera_get_view_mat", {four});
    ASSERT_EQ(m.kind & VALUE_KIND_MASK, VALUE_ARRAY);
    ASSERT_EQ(m.arr->rows[0].length, 16);
    // Item 12 is row 3, column 0 of the flat 4 by 4 matrix. The view's centre is 10 + 320 / 2 =
    // 170, and the translation is its negative.
    EXPECT_FLOAT_EQ(float(m.arr->rows[0].items[12].real), -170.0f);
    FreeValue(&m);

    Real("camera_destroy", {four});
    EXPECT_EQ(Real("camera_get_view_x", {four}), -1);
    // The 0 proves little, because Call presets it. The check that counts is the next one: a
    // destroyed camera's id must not show up as the default.
    EXPECT_EQ(Real("camera_set_default", {four}), 0);
    EXPECT_EQ(Real("camera_get_default"), -1);

    // Matrix arrays that are not arrays, or not 16 long, are refused with a script error.
    testing::internal::CaptureStdout();
    // Passes the plain number 5 where an array is expected.
    EXPECT_EQ(Real("camera_set_view_mat", {eleven, 5}), -1);
    log = testing::internal::GetCapturedStdout();
    EXPECT_NE(log.find("camera_set_view_mat() - array invalid (has it been created properly?)"), std::string::npos)
        << log;
}

TEST_F(Cameras, ViewBuiltInsReachTheViewVariables)
{
    BuiltinVariables_Install();
    Variable_InitBuiltIns();
    auto room = std::make_unique<CRoom>();
    // The view built-ins work on the current room's views, so a room has to be in place before the
    // call.
    g_CurrentRoom = room.get();
    Real("view_set_xport", {9, 10});
    EXPECT_EQ(room->views[0].portX, 10) << "an index outside 0-7 reaches view 0";
    EXPECT_EQ(Real("view_get_xport", {0}), 10);
    // The fixture's own TearDown doesn't release the variables, so the test that set them up does.
    Variable_FreeBuiltIns();
}

TEST_F(Cameras, ApplyGivesTheOnScreenRotation)
{
    ASSERT_TRUE(Start());
    struct Case {
        float angle, want;
    } cases[] = {{30, 330}, {90, 270}, {0, 0}};
    // The angle is turned the other way on screen: 30 becomes 360 - 30 = 330, while 0 stays 0 and
    // doesn't become 360.
    for (const Case& c : cases) {
        CCamera* cam = CCameraManager::CreateCamera();
        cam->viewWidth = 320, cam->viewHeight = 240, cam->angle = c.angle;
        // The fields were written directly, so the test raises the flag itself.
        cam->changed = true;
        cam->Apply();
        EXPECT_NEAR(g_GraphicsFrame.view[4], c.want, 0.01) << c.angle;
        EXPECT_NEAR(g_GraphicsFrame.view[2], 320, 0.01);
    }
    // The room is deliberately larger than the camera's 320 by 240 view: with a perspective camera
    // the frame's view must be the whole 700 by 500 room, unturned.
    auto room = std::make_unique<CRoom>();
    room->width = 700, room->height = 500;
    g_CurrentRoom = room.get();
    CCamera* p = CCameraManager::CreateCamera();
    p->viewWidth = 320, p->viewHeight = 240;
    p->LookAtPerspective(160, 120);
    p->Apply();
    const float* v = g_GraphicsFrame.view;
    EXPECT_EQ(v[0], 0);
    EXPECT_EQ(v[1], 0);
    EXPECT_EQ(v[2], 700);
    EXPECT_EQ(v[3], 500);
    EXPECT_EQ(v[4], 0);
    // A camera with no height has no direction: it counts as unturned.
    CCamera* flat = CCameraManager::CreateCamera();
    flat->Apply();
    EXPECT_EQ(g_GraphicsFrame.view[4], 0);
}

TEST_F(Cameras, FollowingATarget)
{
    auto room = std::make_unique<CRoom>();
    room->width = 800, room->height = 600;
    g_CurrentRoom = room.get();
    auto* inst = new CInstance(500, 300, 100001, 0, false);
    // The camera stores its target as an id, so the instance must be in the id map for Update to
    // find it.
    Instance_AddToIdMap(inst);
    struct Case {
        float viewW, border, speed, startX, targetX, wantX;
    } cases[] = {
        {400, 200, -1, 0, 500, 300},      // a border of half the view centres it
        {1000, 0, -1, 0, 500, -200},      // wider than the room: it ends left of 0
        {200, 20, 4, 300, 500, 304},      // four units per step
        {200, 20, 0, 300, 500, 300},      // speed 0 never moves
    };
    // In the third case the view spans 300 to 500 and the target at 500 should stay 20 inside the
    // right edge. That asks for a left edge of 500 + 20 - 200 = 320, but speed 4 allows only 304.
    // In the second case the right edge is held at the room's width, 800 - 1000 = -200.
    for (const Case& c : cases) {
        CCamera* cam = CCameraManager::CreateCamera();
        cam->viewX = c.startX, cam->viewWidth = c.viewW, cam->viewHeight = 100;
        // Speed -1 means no limit: the first case goes from 0 to 300 in a single Update.
        cam->borderX = c.border, cam->speedX = c.speed, cam->speedY = -1;
        cam->target = inst->i_id;
        inst->i_x = c.targetX;
        cam->Update();
        EXPECT_EQ(cam->viewX, c.wantX) << c.viewW << " " << c.border << " " << c.speed;
    }
    // Unmapped before it is deleted, so the id map never holds a dangling pointer.
    Instance_RemoveFromIdMap(inst);
    delete inst;
}

TEST_F(Cameras, LookupsAndClear)
{
    for (int i = 0; i < 5; i++) CCameraManager::CreateCamera();
    EXPECT_EQ(CCameraManager::GetCamera(-1), nullptr);
    CCamera* three = CCameraManager::GetCamera(3);
    ASSERT_NE(three, nullptr);
    EXPECT_EQ(CCameraManager::CachedIndex(), 3);
    // Closing the gap moves camera 3 from index 2 + 1 to index 2, so the cached index 3 now
    // belongs to camera 4. A lookup that trusted the cache without comparing ids would return the
    // wrong camera.
    CCameraManager::DestroyCamera(1);
    EXPECT_EQ(CCameraManager::GetCamera(3), three) << "found again after the array closed its gap";
    EXPECT_EQ(CCameraManager::GetCamera(1), nullptr);
    CCameraManager::SetActiveCamera(3);
    CCameraManager::DestroyCamera(3);
    // Destroying the active camera must leave none active, not a pointer to the deleted one.
    EXPECT_EQ(CCameraManager::GetActiveCamera(), nullptr);
    CCameraManager::Clear();
    EXPECT_EQ(CCameraManager::CreateCamera()->id, 0);
}

TEST_F(Cameras, SetViewAreaShowsTheRectangleThroughTheDefaultCamera)
{
    ASSERT_TRUE(Start());
    // Marker values that differ from the requested rectangle, so a view that was written to by
    // mistake shows up.
    const float before[5] = {1, 2, 3, 4, 5};
    std::copy(before, before + 5, g_GraphicsFrame.view);
    SetViewArea(10, 20, 320, 240, 0);
    EXPECT_EQ(g_GraphicsFrame.view[2], 3) << "no default camera: nothing happens";
    EXPECT_EQ(ViewCameraCache_Find(10, 20, 320, 240, 0), nullptr);

    CCamera* def = CCameraManager::CreateCamera();
    g_DefaultCameraId = def->id;
    SetViewArea(10, 20, 320, 240, 0);
    EXPECT_EQ(CCameraManager::GetActiveCamera(), def);
    // Points into the live frame, so the later checks through v see each new SetViewArea.
    const float* v = g_GraphicsFrame.view;
    EXPECT_NEAR(v[0], 10, 0.01);
    EXPECT_NEAR(v[1], 20, 0.01);
    EXPECT_NEAR(v[2], 320, 0.01);
    EXPECT_NEAR(v[3], 240, 0.01);
    CCamera* cached = ViewCameraCache_Find(10.000001f, 20, 320, 240, 0);
    ASSERT_NE(cached, nullptr) << "values within 0.00001 match";
    EXPECT_NE(cached, def) << "the cache keeps copies";
    EXPECT_EQ(ViewCameraCache_Find(10.1f, 20, 320, 240, 0), nullptr);

    // A hit copies the cached matrices into the default camera.
    SetViewArea(0, 0, 64, 64, 0);
    // The 64 by 64 rectangle has just overwritten the default camera, so this call must bring the
    // earlier matrix back.
    SetViewArea(10, 20, 320, 240, 0);
    for (int i = 0; i < 16; i++) EXPECT_EQ(def->viewMat.m[i], cached->viewMat.m[i]);
    EXPECT_NEAR(def->viewX, 10, 0.01);

    // A perspective default camera keeps the asked-for rectangle as the view.
    def->LookAtPerspective(0, 0);
    SetViewArea(5, 6, 100, 50, 0);
    EXPECT_FALSE(def->is2D);
    EXPECT_NEAR(v[0], 5, 0.01);
    EXPECT_NEAR(v[2], 100, 0.01);
    EXPECT_NEAR(v[3], 50, 0.01);
    g_RunGlobals.frameCounter = 0;
}

TEST_F(Cameras, ViewCameraCacheReplacesTheSlotUsedLongestAgo)
{
    ASSERT_TRUE(Start());
    g_DefaultCameraId = CCameraManager::CreateCamera()->id;
    for (int i = 0; i < 16; i++) {
        // The frame counter is the age stamp of a cache slot: rectangle i gets stamp i, and the 16
        // rectangles fill the cache.
        g_RunGlobals.frameCounter = i;
        SetViewArea(float(i), 0, 100, 100, 0);
    }
    g_RunGlobals.frameCounter = 20;
    SetViewArea(0, 0, 100, 100, 0);   // a hit stamps rectangle 0 as recent
    CCamera* zero = ViewCameraCache_Find(0, 0, 100, 100, 0);
    // Rectangle 0 now carries stamp 20, which leaves rectangle 1, with stamp 1, as the oldest and
    // the one to be replaced.
    SetViewArea(99, 0, 100, 100, 0);  // the 17th rectangle
    EXPECT_EQ(ViewCameraCache_Find(0, 0, 100, 100, 0), zero) << "the recently hit slot stays";
    EXPECT_EQ(ViewCameraCache_Find(1, 0, 100, 100, 0), nullptr) << "the oldest one went";
    EXPECT_NE(ViewCameraCache_Find(99, 0, 100, 100, 0), nullptr);
    EXPECT_NE(ViewCameraCache_Find(15, 0, 100, 100, 0), nullptr);
    // The counter is global, so it goes back to 0 for the tests that follow.
    g_RunGlobals.frameCounter = 0;
}

}  // namespace
