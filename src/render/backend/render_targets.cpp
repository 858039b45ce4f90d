// The render-target stack: the window entry and up to 100 targets above it, each a frame
// buffer with up to four colour textures attached.
#include "render/backend/backend_states.h"
#include "render/backend/device.h"
#include "render/backend/gl_api.h"
#include "render/backend/textures.h"
#include "render/backend/vertex_batch.h"

namespace {

constexpr int kMaxDepth = 100;
RenderTargetEntry s_stack[kMaxDepth + 1];
int s_current;
int s_slots = 1;
bool s_setUp;

void SetUp()
{
    if (s_setUp) return;
    s_stack[0] = RenderTargetEntry{0, {0, 0, 0, 0}, g_Device.gameWindowWidth, g_Device.gameWindowHeight,
                                   g_Device.windowDepth, g_Device.windowStencil};
    s_current = 0;
    GLint n = 1;
    if (g_GL.GetIntegerv) g_GL.GetIntegerv(GL_MAX_COLOR_ATTACHMENTS, &n);
    s_slots = n < 1 ? 1 : n > 4 ? 4 : n;
    s_setUp = true;
}

bool HasBuffer(GLuintName name) { return name != kNoGLName && name != 0; }

// The record of a target by its frame buffer: entries keep GL names only, and a target may be
// freed or made again while an entry still names it.
PlatformTexture* TextureOf(GLuintName framebuffer)
{
    for (PlatformTexture* t = Texture_ListHead(); t; t = t->next)
        if (t->framebuffer == framebuffer) return t;
    return nullptr;
}

void TakeBuffersOf(RenderTargetEntry& e, const PlatformTexture* t)
{
    e.depth = HasBuffer(t->depthBuffer);
    e.stencil = (e.depth && g_GraphicsCaps.packedDepthStencil) || HasBuffer(t->stencilBuffer);
    e.depthOnUse = t->depthOnUse && !e.depth;
}

// Gives a target bound now its depth and stencil buffers, cleared whole as the clears since it
// was made left them.
void MakeDepth(PlatformTexture* t)
{
    Texture_AttachDepthStencil(t);
    const BackendStates& s = g_BackendStates;
    g_GL.Disable(GL_SCISSOR_TEST);
    if (!s.depthWrite) g_GL.DepthMask(GL_TRUE);
    if (s.stencilWriteMask != 0xFFFFFFFFu) g_GL.StencilMask(0xFFFFFFFFu);
    g_GL.ClearDepth(1.0);
    g_GL.ClearStencil(t->stencilStart);
    g_GL.Clear(GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT);
    if (!s.depthWrite) g_GL.DepthMask(GL_FALSE);
    if (s.stencilWriteMask != 0xFFFFFFFFu) g_GL.StencilMask(s.stencilWriteMask);
    g_GL.Enable(GL_SCISSOR_TEST);
}

// Detaches colour targets 1..slots-1 of the current entry.
void DetachExtraSlots(RenderTargetEntry& e)
{
    for (int i = 1; i < s_slots; i++)
        if (e.colour[i] != 0) {
            g_GL.FramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0 + GLenum(i), GL_TEXTURE_2D, 0, 0);
            e.colour[i] = 0;
        }
}

} // namespace

const RenderTargetEntry& RenderTarget_Current()
{
    if (!s_setUp) {
        s_stack[0].width = g_Device.gameWindowWidth;
        s_stack[0].height = g_Device.gameWindowHeight;
        s_stack[0].depth = g_Device.windowDepth;
        s_stack[0].stencil = g_Device.windowStencil;
    }
    return s_stack[s_current];
}

void RenderTarget_ResetState()
{
    for (RenderTargetEntry& e : s_stack) e = RenderTargetEntry{};
    s_current = 0;
    s_setUp = false;
    g_YFlip = 1;
}

int RenderTarget_Depth() { return s_current; }

bool PushRenderTarget()
{
    SetUp();
    if (s_current == kMaxDepth) return false;
    s_stack[s_current + 1] = s_stack[s_current];
    s_current++;
    return true;
}

bool SetRenderTarget(int slot, PlatformTexture* t)
{
    SetUp();
    Graphics_Flush();
    if (slot < 0 || slot >= s_slots || !t) return false;
    if (t->texture == kNoGLName) Texture_MakeMissing(t);
    RenderTargetEntry& e = s_stack[s_current];
    if (slot == 0) {
        if (t->framebuffer != kNoGLName && t->framebuffer != 0) {
            if (e.framebuffer != 0) DetachExtraSlots(e);
            GRAPHICS_BIND_SITE();
            Graphics_BindFramebuffer(int(t->framebuffer));
            e.framebuffer = t->framebuffer;
            e.colour[0] = t->texture;
            e.width = t->width;
            e.height = t->height;
            TakeBuffersOf(e, t);
            Graphics_SelectDrawBuffers();
            g_YFlip = -1;
        }
    } else if (e.framebuffer != 0) {
        g_GL.FramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0 + GLenum(slot), GL_TEXTURE_2D, t->texture, 0);
        e.colour[slot] = t->texture;
        Graphics_SelectDrawBuffers();
    }
    return true;
}

bool PopRenderTarget()
{
    SetUp();
    Graphics_Flush();
    if (s_current == 0) return false;
    DetachExtraSlots(s_stack[s_current]);
    s_current--;
    GRAPHICS_BIND_SITE();
    Graphics_BindFramebuffer(int(s_stack[s_current].framebuffer));
    if (s_current == 0) g_YFlip = 1;
    return true;
}

bool RenderTarget_DepthPending()
{
    RenderTargetEntry& e = s_stack[s_current];
    if (!e.depthOnUse) return false;
    // Another entry of the same target may have made them meanwhile.
    if (const PlatformTexture* t = TextureOf(e.framebuffer)) TakeBuffersOf(e, t);
    else e.depthOnUse = false;
    return e.depthOnUse;
}

void RenderTarget_NeedDepth()
{
    RenderTargetEntry& e = s_stack[s_current];
    const GLuintName bound = g_Device.boundFramebuffer;
    if (bound == e.framebuffer) {
        if (!RenderTarget_DepthPending()) return;
        PlatformTexture* t = TextureOf(bound);
        MakeDepth(t);
        TakeBuffersOf(e, t);
    } else if (bound != 0) {
        // A frame buffer bound outside the stack: found by its name.
        PlatformTexture* t = TextureOf(bound);
        if (t && t->depthOnUse && !HasBuffer(t->depthBuffer)) MakeDepth(t);
    }
}

void RenderTarget_NoteWholeClear(int stencil)
{
    if (PlatformTexture* t = TextureOf(s_stack[s_current].framebuffer)) t->stencilStart = stencil;
}
