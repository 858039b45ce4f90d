// Installation of rendering's entries in the game world's hooks, and of the world's answers
// in rendering's settings.
#include "world/rooms/render_install.h"

#include "assets/font_table.h"
#include "assets/text.h"
#include "core/system/profiler.h"
#include "platform/window/window_icon.h"
#include "render/cameras/camera.h"
#include "render/backend/device.h"
#include "render/state/graphics_frame.h"
#include "render/images/image_decode.h"
#include "render/draw/primitives.h"
#include "render/state/render_settings.h"
#include "render/state/render_state.h"
#include "render/shaders/shader_table.h"
#include "render/draw/surfaces.h"
#include "render/draw/texture_slots.h"
#include "render/backend/textures.h"
#include "render/state/window_mapping.h"
#include "script/value.h"
#include "vm/links/builtin_globals_link.h"
#include "vm/values/constants.h"
#include "vm/run/running_event.h"
#include "vm/code/script.h"
#include "vm/variables/variables.h"
#include "world/gamefile/chunk_table.h"
#include "world/gamefile/header.h"
#include "world/instances/instance.h"
#include "world/run/main_loop.h"
#include "world/run/main_loop_hooks.h"
#include "world/instances/object.h"
#include "world/gamefile/options.h"
#include "world/rooms/room.h"
#include "world/run/startup.h"

namespace {

void StartFrame()
{
    const ProfileScope section(kProfileSection, kSectionStartFrame);
    Start_Frame();
}
void EndFrame(bool present)
{
    const ProfileScope section(kProfileSection, kSectionEndFrame);
    End_Frame(present);
}
void ResetDevice() { GR_D3D_Reset(); }

// Without a device there is nothing to re-send.
void ForceRenderStates()
{
    if (g_Device.present) RenderStateManager::ForceApply();
}

// Without a device the platform presents as it always did.
bool FramePresented() { return !g_Device.present || g_Device.presentThisFrame; }

// The drawing colour and alpha are set for version-2 games alone; the texture interpolation below
// is set for every game.
void GameStartGraphics()
{
    if (g_GameHeader.version2) {
        // One 32-bit word holds both settings, with alpha in its top byte: 0x80FFFFFF gives alpha
        // 128/255, about 0.5, and the fallback 0xFFFFFFFF gives 1.
        uint32_t colour = g_GameOptions.drawColourSet ? g_GameOptions.drawColour : 0xFFFFFFFFu;
        GR_SetDrawColour(colour);
        GR_SetDrawAlpha(double(colour >> 24) / 255.0);
    }
    GR_Texture_SetInterpolation(g_Device.defaultInterpolation);
}

int32_t CreatePage(const uint8_t* data, size_t size, uint32_t flags)
{
    // The lowest bit of the flags is tested and the rest are ignored: 6 passes false, 7 passes
    // true.
    return GR_Texture_CreateFromFileData(data, size, (flags & 1) != 0);
}

void MarkPage(int32_t slot, uint32_t word)
{
    // A slot without a platform texture is passed over. The bit is or-ed in, so flags set earlier
    // stay.
    if (PlatformTexture* t = GR_Texture_GetPlatformTexture(slot)) t->flags |= kTexMarkedForMips;
    (void)word;
}

int32_t FrameCounter() { return g_RunGlobals.frameCounter; }
// Room 0 is a valid request, so a negative value is what stands for no request.
bool RoomSwitchPending() { return RoomChangeRequest >= 0; }

bool RoomSize(int32_t* width, int32_t* height)
{
    // On false the two outputs are left untouched, so the caller must test the answer before
    // reading them.
    if (!g_CurrentRoom) return false;
    *width = g_CurrentRoom->width;
    *height = g_CurrentRoom->height;
    return true;
}

bool ViewDrawsToWindow(int view)
{
    // The range test comes before the array is indexed; with no room running there are no views to
    // ask about.
    if (!g_CurrentRoom || view < 0 || view >= kRoomSlots) return false;
    const CRoomView& v = g_CurrentRoom->views[view];
    return v.visible && v.surfaceId == -1;
}

int32_t ViewCameraId(int view)
{
    // The same -1 answers for a missing room, a view out of range and a view that has no camera.
    if (!g_CurrentRoom || view < 0 || view >= kRoomSlots) return -1;
    return g_CurrentRoom->views[view].cameraId;
}

// The target is an instance id from 100000 up and an object index below that: 100005 is looked up
// as one instance, 12 as an object whose instances are searched.
CInstance* FollowedInstance(int32_t target)
{
    if (target >= 100000) {
        CInstance* inst = Instance_Find(target);
        // A named instance that is marked or deactivated gives null; no other instance stands in
        // for it.
        return inst && !inst->i_marked && !inst->i_deactivated ? inst : nullptr;
    }
    CObjectDef* object = g_ObjectHash ? g_ObjectHash->Find(target) : nullptr;
    if (!object) return nullptr;
    // With several instances of the object, the first in list order that is neither marked nor
    // deactivated is followed.
    for (auto* node = object->allInstances.First(); node; node = node->next) {
        CInstance* inst = node->item;
        if (!inst) return nullptr;
        if (!inst->i_marked && !inst->i_deactivated) return inst;
    }
    return nullptr;
}

bool FollowedPosition(int32_t target, float* x, float* y)
{
    CInstance* inst = FollowedInstance(target);
    if (!inst) return false;
    // Bringing a stale bounding box up to date is a side effect: the point handed back is the
    // instance's own x and y, not taken from the box.
    if (inst->i_bboxdirty) inst->Compute_BoundingBox(true);
    *x = inst->i_x;
    *y = inst->i_y;
    return true;
}

void RunCameraScript(int32_t cameraId, int32_t script, CInstance* placeholder)
{
    // Games with object globals run the script on the global object and do not use the
    // placeholder. Otherwise the placeholder is self, and without one the script is not run.
    QNObjectBase* self = g_GameHeader.objectGlobals ? Variable_GlobalObject() : placeholder;
    if (!self) return;
    int32_t saved = Current_Event_Object;
    // The script finds its camera's id here. The previous value is put back afterwards, since this
    // can run in the middle of an event that still needs it.
    Current_Event_Object = cameraId;
    ScriptValue result;
    // The result starts as a real 0, so the check after the call has a valid value to look at
    // whatever the script does.
    SetReal(result, 0);
    Script_Perform(script, self, self, 0, &result, nullptr);
    if (ValueNeedsFree(result)) FreeValue(&result);
    Current_Event_Object = saved;
}

// The instance has id 0 and object index -1 and is not entered here in a room's list or the id
// map, so whoever asked for it must hand it back to FreePlaceholder.
CInstance* MakePlaceholder() { return new CInstance(0, 0, 0, -1, false); }
void FreePlaceholder(CInstance* placeholder) { Instance_Delete(placeholder); }

float MouseRoomX(int32_t device) { return float(GR_Window_GetMouseRoomX(device)); }
float MouseRoomY(int32_t device) { return float(GR_Window_GetMouseRoomY(device)); }

}  // namespace

void Render_Install()
{
    GameLoopHooks& h = g_GameLoopHooks;
    h.startFrame = StartFrame;
    h.endFrame = EndFrame;
    h.framePresented = FramePresented;
    h.resetGraphicsDevice = ResetDevice;
    h.forceRenderStates = ForceRenderStates;
    h.resetDrawState = GR_Text_ResetState;
    h.gameStartGraphics = GameStartGraphics;
    Surfaces_InstallBufferLink();
    // This wraps the room-started and room-ending hooks already present, so a later plain
    // assignment to either would cut the cameras off.
    Cameras_Install();
    BuiltinVarLink& v = g_BuiltinVarLink;
    v.transformDirty = GR_Transform_SetDirty;
    v.mouseRoomX = MouseRoomX;
    v.mouseRoomY = MouseRoomY;
    v.fontTexturePageSize = Font_GetPageSize;
    v.setFontTexturePageSize = Font_SetPageSize;
    g_ConstantResourceFind[RESOURCE_FONT] = Font_Find;
    g_ConstantResourceFind[RESOURCE_SHADER] = Shader_FindByName;
    // Set here and not with the world's answers, so a caller of Render_InstallWorldAnswers alone
    // keeps its own message function.
    g_RenderSettings.showMessage = ShowMessage;
    Render_InstallWorldAnswers();
}

// Just function pointers are stored. They read the globals when called, so a change of room needs
// no new installation.
void Render_InstallWorldAnswers()
{
    RenderSettings& s = g_RenderSettings;
    s.frameCounter = FrameCounter;
    s.roomSwitchPending = RoomSwitchPending;
    s.roomSize = RoomSize;
    s.viewDrawsToWindow = ViewDrawsToWindow;
    s.viewCameraId = ViewCameraId;
    s.followedPosition = FollowedPosition;
    s.runCameraScript = RunCameraScript;
    s.makePlaceholder = MakePlaceholder;
    s.freePlaceholder = FreePlaceholder;
}

// Render_Install does not call this; it must be called separately, before the loader makes texture
// pages.
void Images_Install()
{
    g_LoaderHooks.createTexture = CreatePage;
    g_LoaderHooks.markTexture = MarkPage;
    g_WindowIconDecoder = Image_DecodePNG;
}
