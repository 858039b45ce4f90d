// PlatformTexture records, their lazily made GL textures, binding on the eight stages with the
// sampler settings applied, render-target parts and the default white texture.
#include "render/backend/textures.h"

#include "core/memory/memory.h"
#include "core/system/console.h"
#include "render/backend/backend_states.h"
#include "render/backend/device.h"
#include "render/backend/gl_api.h"
#include "render/images/image_decode.h"
#include "render/state/render_state.h"
#include "render/images/texture_data.h"
#include "render/backend/vertex_batch.h"

#include <cerrno>
#include <cstring>
#include <new>

// Keeps texture records on a list and makes the GL objects behind them when they are first needed.
// SetTexture leads the main path: MakeTexture decides whether a GL texture must be made or remade,
// CreateGLTexture builds it from image data, a pixel copy or as an empty render target, and
// ApplyTextureParameters sets the sampler state. s_bound and s_boundKnown remember what each stage
// shows, so code that binds for other work must mark the stage unknown. Flushing drops GL objects
// but keeps the record for remaking; freeing ends the record too. kNoGLName means "not made yet",
// while 0 means "nothing to make".
int g_YFlip = 1;

namespace {

// Newest record first. FreeTexture is what takes a record off the list.
PlatformTexture* s_list;
PlatformTexture* s_default;
// Mirrors GL's active texture unit; if the two disagree, SetTexture skips a needed glActiveTexture
// and binds on the wrong unit.
int s_activeStage;
PlatformTexture* s_bound[8];          // null: the default texture (or nothing yet)
bool s_boundKnown[8];                 // false: nothing bound through SetTexture yet
long s_changes;

// v & (v - 1) clears the lowest set bit: 64 & 63 is 0, but 48 & 47 leaves 32. Zero and negative
// sizes are refused first.
bool IsPow2(int v) { return v > 0 && (v & (v - 1)) == 0; }

// Without non-power-of-two support, 100 becomes 128, and 5000 with a limit of 4096 becomes 4096.
// An unknown limit counts as 1 << 30, which keeps the doubling from overflowing an int.
int RoundSize(int v)
{
    if (g_GraphicsCaps.nonPow2) return v;
    int max = g_GraphicsCaps.maxTextureSize > 0 ? g_GraphicsCaps.maxTextureSize : 1 << 30;
    int p = 1;
    while (p < v && p < max) p <<= 1;
    return p > max ? max : p;
}

// A new record on the list; null only when mayRefuse is set and its memory is refused.
PlatformTexture* NewRecord(int w, int h, int format, bool mayRefuse)
{
    static uint64_t s_serial = 0;
    PlatformTexture* t = mayRefuse ? new (std::nothrow) PlatformTexture{} : new PlatformTexture{};
    if (!t) return nullptr;
    // Serials start at 1 and tell records apart even when the allocator hands out the address of a
    // freed one again.
    t->serial = ++s_serial;
    t->format = format;
    t->width = w;
    t->height = h;
    // Marks all four GL objects as not made. Zero would not do: MakeTexture takes it for an
    // existing name and never creates the texture.
    t->texture = t->framebuffer = t->depthBuffer = t->stencilBuffer = kNoGLName;
    t->next = s_list;
    s_list = t;
    return t;
}

// The delete function is called only for a real name, so a record that never reached GL can pass
// through without the entry point being loaded. The reset lets the object be made again.
void DeleteName(void (*del)(GLsizei, const GLuint*), GLuintName& name)
{
    if (name != kNoGLName && name != 0) del(1, &name);
    name = kNoGLName;
}

// Leaves the colour texture itself alone; callers delete or make that separately.
void DeleteTargetParts(PlatformTexture* t)
{
    if (t->framebuffer != kNoGLName && t->framebuffer != 0) g_GL.DeleteFramebuffers(1, &t->framebuffer);
    t->framebuffer = kNoGLName;
    DeleteName(g_GL.DeleteRenderbuffers, t->depthBuffer);
    DeleteName(g_GL.DeleteRenderbuffers, t->stencilBuffer);
}

// Acts on whatever texture is bound on the active unit, so the caller has to bind first.
void TexParams(GLenum min, GLenum mag, GLenum wrap)
{
    g_GL.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GLint(min));
    g_GL.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GLint(mag));
    g_GL.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GLint(wrap));
    g_GL.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GLint(wrap));
}

void CountChange() { s_changes++; }
// Declared early because BindDefaultOnActive and CreateGLTexture call each other.
void CreateGLTexture(PlatformTexture* t, bool bind, int mipMode);

// Binds the default texture on the active stage (before creating or uploading another).
void BindDefaultOnActive()
{
    // A flushed default texture is made again here. Passing bind as false keeps CreateGLTexture
    // from coming back into this function.
    if (s_default && s_default->texture == kNoGLName) CreateGLTexture(s_default, false, -1);
    int s = s_activeStage;
    if (s_bound[s] != nullptr || !s_boundKnown[s]) CountChange();
    // Recorded only after the creation above, since that binds for work and marks the stage
    // unknown. Null stands for the default texture.
    s_bound[s] = nullptr;
    s_boundKnown[s] = true;
    if (!s_default) return;
    g_GL.BindTexture(GL_TEXTURE_2D, s_default->texture == kNoGLName ? 0 : s_default->texture);
    ApplyTextureParameters();
}

// Binds a texture on the active unit to create or fill it: the stage's record no longer tells
// what GL has bound there, so the next SetTexture binds again.
void BindForWork(GLuintName name)
{
    g_GL.BindTexture(GL_TEXTURE_2D, name);
    s_boundKnown[s_activeStage] = false;
}

// Depth (and stencil) buffers of a render target bound now.
void AttachDepthStencil(PlatformTexture* t, int w, int h)
{
    // The names go into the record at once, so DeleteTargetParts can find them later.
    g_GL.GenRenderbuffers(1, &t->depthBuffer);
    g_GL.BindRenderbuffer(GL_RENDERBUFFER, t->depthBuffer);
    // One packed buffer serves depth and stencil; stencilBuffer then stays unmade, and whether
    // there is a stencil has to be read from the depth buffer and the caps together.
    if (g_GraphicsCaps.packedDepthStencil) {
        g_GL.RenderbufferStorage(GL_RENDERBUFFER, GL_DEPTH24_STENCIL8, w, h);
        g_GL.FramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_STENCIL_ATTACHMENT, GL_RENDERBUFFER, t->depthBuffer);
    } else {
        g_GL.RenderbufferStorage(GL_RENDERBUFFER, g_GraphicsCaps.depth24 ? GL_DEPTH_COMPONENT24 : GL_DEPTH_COMPONENT16,
                                 w, h);
        g_GL.FramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER, t->depthBuffer);
        if (g_GraphicsCaps.stencil8) {
            g_GL.GenRenderbuffers(1, &t->stencilBuffer);
            g_GL.BindRenderbuffer(GL_RENDERBUFFER, t->stencilBuffer);
            g_GL.RenderbufferStorage(GL_RENDERBUFFER, GL_STENCIL_INDEX8, w, h);
            g_GL.FramebufferRenderbuffer(GL_FRAMEBUFFER, GL_STENCIL_ATTACHMENT, GL_RENDERBUFFER, t->stencilBuffer);
            DebugConsole->Output("StencilID: %d\n", int(t->stencilBuffer));
        }
    }
}

// The frame buffer, depth and stencil buffers that make a texture with a GL name a render target;
// false when the driver leaves the frame buffer incomplete (a texture it could not make).
bool CreateTargetParts(PlatformTexture* t, int w, int h)
{
    // GL's initial minifying filter reads mip levels, which this texture lacks, so a plain linear
    // filter is set to make it complete.
    BindForWork(t->texture);
    TexParams(GL_LINEAR, GL_LINEAR, GL_CLAMP_TO_EDGE);
    g_GL.GenFramebuffers(1, &t->framebuffer);
    GRAPHICS_BIND_SITE();
    Graphics_BindFramebuffer(int(t->framebuffer));
    g_GL.FramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, t->texture, 0);
    // Its depth and stencil buffers, when it gets them, are made at their first use.
    t->depthOnUse = g_SurfaceDepthEnabled;
    // Matches the stencil clear below. RenderTarget_NoteWholeClear updates the value, and the late
    // depth and stencil buffers are cleared to it.
    t->stencilStart = 0;
    g_GL.Viewport(0, 0, w, h);
    g_GL.Scissor(0, 0, w, h);
    g_GL.ClearColor(0, 0, 0, 0);
    g_GL.ClearDepth(1.0);
    // A clear obeys the scissor test, so it is switched off to reach the whole target, whose
    // storage starts undefined. The test is left on afterwards.
    g_GL.Disable(GL_SCISSOR_TEST);
    g_GL.Clear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT);
    g_GL.Enable(GL_SCISSOR_TEST);
    Graphics_SetViewport(g_Device.viewport[0], g_Device.viewport[1], g_Device.viewport[2], g_Device.viewport[3]);
    // Must be asked while the new frame buffer is still bound; the lines below go back to the
    // stack's current target, so making a texture in mid-frame does not redirect drawing.
    GLenum status = g_GL.CheckFramebufferStatus(GL_FRAMEBUFFER);
    if (status != GL_FRAMEBUFFER_COMPLETE)
        DebugConsole->Output("CreateTexture(): Ooops frame buffer Kaput(1) 0x%04x (%d)\n", status, status);
    GRAPHICS_BIND_SITE();
    Graphics_BindFramebuffer(int(RenderTarget_Current().framebuffer));
    return status == GL_FRAMEBUFFER_COMPLETE;
}

// Null pixels reserve the storage without filling it, which is how an empty render target gets its
// texture.
void UploadLevel0(PlatformTexture* t)
{
    g_GL.GenTextures(1, &t->texture);
    BindForWork(t->texture);
    // The format of the (empty) upload tells the driver the channel order to store.
    g_GL.TexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, t->width, t->height, 0, t->windowOrder ? GL_BGRA : GL_RGBA,
                    GL_UNSIGNED_BYTE, t->pixels);
}

// Mode 1 wants mip-maps for every texture, mode 2 only for marked ones; 0 and -1 want none.
bool WantsMips(const PlatformTexture* t, int mipMode)
{
    return mipMode == 1 || (mipMode == 2 && (t->flags & kTexMarkedForMips));
}

// Uploads 32-bit pixels as level 0 of a new GL texture, with mip-maps when the mode asks.
void UploadPixels(PlatformTexture* t, const uint32_t* pixels, int mipMode)
{
    g_GL.GenTextures(1, &t->texture);
    BindForWork(t->texture);
    g_GL.TexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, t->width, t->height, 0, GL_RGBA, GL_UNSIGNED_BYTE, pixels);
    // Tells a texture filled from 32-bit pixels from a render target: MakeTexture and
    // Texture_FlushAll treat the two differently.
    t->flags |= kTexUploaded;
    if (WantsMips(t, mipMode)) BuildMipMaps(t, t->width, t->height, pixels);
}

void LoadTextureFromPNG(PlatformTexture* t, int mipMode)
{
    int w = 0, h = 0;
    // Cleared first so that an ENOMEM seen after the decode cannot be left over from an earlier
    // call.
    errno = 0;
    const uint32_t* pixels = ReadPNGFromMemory(t->source, size_t(t->sourceSize), &w, &h, !(t->flags & kTexNoScale));
    // A page the game draws from cannot go without its pixels: drawing on would show nothing
    // where the game's images belong, so the run ends with the report.
    if (!pixels && errno == ENOMEM) MemoryManager::OnRefused();
    // The record keeps no GL name here, so SetTexture binds 0 for it and tries the decode again at
    // the next set.
    if (!pixels) {
        DebugConsole->Output("LoadTextureFromPNG :: a PNG error occured");
        return;
    }
    BindDefaultOnActive();
    // The decoder's size replaces the one recorded and must be stored before the upload, which
    // reads it from the record.
    t->width = w;
    t->height = h;
    UploadPixels(t, pixels, mipMode);
    // Only after the upload, which still reads the decoded pixels.
    FreePNGData();
    t->format = 6;
}

// Makes the GL texture of a record: from its image data, its pixel copy, or as an empty
// render target.
void CreateGLTexture(PlatformTexture* t, bool bind, int mipMode)
{
    // The default texture is left out, since binding it while it is being made would lead back
    // here.
    if (bind && t != s_default) BindDefaultOnActive();
    // The new GL texture starts with level 0 alone, so a flag left from the old one would pick a
    // filter that reads missing levels.
    t->flags &= uint8_t(~kTexHasMips);
    // Image data takes precedence over a pixel copy.
    if (t->source) {
        const TextureSourceInfo info = TextureSource_Inspect(t->source, size_t(t->sourceSize));
        switch (info.kind) {
        case TextureSourceKind::PNG:
            DebugConsole->Output("Texture #3 %d,%d\n", t->width, t->height);
            LoadTextureFromPNG(t, mipMode);
            break;
        case TextureSourceKind::Raw:
            t->width = info.width;
            t->height = info.height;
            // 16-bit pixels, four bits a channel, go up directly. This path bypasses UploadPixels,
            // so the texture gets neither mip-maps nor kTexUploaded.
            if (info.rawKind == 1) {
                t->format = 11;
                g_GL.GenTextures(1, &t->texture);
                BindForWork(t->texture);
                g_GL.TexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, t->width, t->height, 0, GL_RGBA, GL_UNSIGNED_SHORT_4_4_4_4,
                                info.rawPixels);
            } else {
                t->format = 6;
                // The pixels lie in the image data at any alignment: uploaded from an aligned copy.
                const size_t bytes = size_t(info.width) * size_t(info.height) * 4;
                auto* copy = static_cast<uint32_t*>(::operator new(bytes));
                std::memcpy(copy, info.rawPixels, bytes);
                UploadPixels(t, copy, mipMode);
                ::operator delete(copy);
            }
            break;
        case TextureSourceKind::PVR:
            t->width = info.width;
            t->height = info.height;
            t->format = 6;
            g_GL.GenTextures(1, &t->texture);
            BindForWork(t->texture);
            break;
        case TextureSourceKind::None:
            DebugConsole->Output("FAILED\n");
            return;
        }
    } else {
        DebugConsole->Output("Texture #1 %d,%d\n", t->width, t->height);
        if (t->pixels) {
            DebugConsole->Output("Texture #2 %d,%d\n", t->width, t->height);
            UploadPixels(t, t->pixels, mipMode);
        } else {
            // Neither image data nor pixels means a render target. Nothing of its drawing is kept
            // on this side, so after a flush it comes back empty.
            UploadLevel0(t);
            CreateTargetParts(t, t->width, t->height);
        }
    }
    // Tested last because the image data may have changed the size above.
    if (!IsPow2(t->width) || !IsPow2(t->height)) t->flags |= kTexNonPow2;
}

// Makes the GL texture when it is missing, or again when the mip mode (sampler state 9; -1
// only makes a missing one) wants it with or without mip-maps.
void MakeTexture(PlatformTexture* t, bool bind, int mipMode)
{
    bool make = t->texture == kNoGLName;
    if (!make) {
        const bool mips = t->flags & kTexHasMips;
        // Mode 0 remakes a texture that has mip-maps, modes 1 and 2 one that lacks them. Mode 1
        // also asks for kTexUploaded, so a render target is not remade and does not lose what was
        // drawn into it.
        make = (mipMode == 0 && mips) || (mipMode == 1 && (t->flags & kTexUploaded) && !mips) ||
               (mipMode == 2 && (t->flags & kTexMarkedForMips) && !mips);
    }
    if (!make) return;
    // The old name is about to be deleted, so every stage showing it must bind again; s_bound can
    // keep the pointer because the record lives on.
    for (int s = 0; s < 8; s++)
        if (s_bound[s] == t) s_boundKnown[s] = false;
    DeleteName(g_GL.DeleteTextures, t->texture);
    DeleteTargetParts(t);
    CreateGLTexture(t, bind, mipMode);
}

int MipModeOf(int stage) { return int(RenderStateManager::GetSamplerState(stage, kSS_MipEnable)); }

// Compares GL names, as the stack entries keep only those; 0 marks an empty slot. Sampling a
// texture while drawing into it is undefined in GL, hence the check in SetTexture.
bool IsCurrentColourTarget(const PlatformTexture* t)
{
    if (t->texture == kNoGLName) return false;
    for (GLuintName c : RenderTarget_Current().colour)
        if (c != 0 && c == t->texture) return true;
    return false;
}

}  // namespace

// Read when a target's parts are made, so a change affects only targets made or remade afterwards.
bool g_SurfaceDepthEnabled = true;

PlatformTexture* AllocTexture(int w, int h, int flags, int format)
{
    const bool mayRefuse = flags & kAllocMayRefuse;
    // An empty size still gives a record. Its zero names keep MakeTexture from creating anything,
    // and binding it binds GL texture 0.
    if (w <= 0 || h <= 0) {
        PlatformTexture* t = NewRecord(0, 0, format, mayRefuse);
        if (t) t->texture = t->framebuffer = t->depthBuffer = t->stencilBuffer = 0;
        return t;
    }
    // A render target is made at most as large as the driver's largest texture: the screen of a
    // window wider than that, or the application surface that follows it, is capped to it. A
    // surface the game asks for that large is refused before it comes here.
    const int largest = g_GraphicsCaps.maxTextureSize;
    if ((flags & kAllocRenderTarget) && largest > 0) {
        if (w > largest) w = largest;
        if (h > largest) h = largest;
    }
    // The record may end up larger than asked: 100 by 60 becomes 128 by 64 where sizes must be
    // powers of two. Callers must read the size back from the record.
    w = RoundSize(w);
    h = RoundSize(h);
    PlatformTexture* t = NewRecord(w, h, format, mayRefuse);
    if (!t) return nullptr;
    if (g_Device.present) BindDefaultOnActive();
    if (flags & kAllocRenderTarget) {
        t->windowOrder = flags & kAllocWindowOrder;
        // Without a device the target is made at its first bind. One the driver leaves
        // incomplete (its memory refused) is none either.
        if (g_Device.present) {
            UploadLevel0(t);
            if (!IsPow2(w) || !IsPow2(h)) t->flags |= kTexNonPow2;
            if (!CreateTargetParts(t, w, h)) {
                FreeTexture(t);
                return nullptr;
            }
        }
    } else {
        // Multiplied as size_t, because 32768 by 32768 pixels take 4,294,967,296 bytes, more than
        // an int holds. The memory is not cleared here; UpdateTexture fills it.
        size_t bytes = size_t(w) * size_t(h) * 4 + 16;
        t->pixels = static_cast<uint32_t*>(mayRefuse ? ::operator new(bytes, std::nothrow) : ::operator new(bytes));
        if (!t->pixels) {
            FreeTexture(t);
            return nullptr;
        }
    }
    return t;
}

PlatformTexture* CreateTextureFromPixels(const uint32_t* pixels, int w, int h, TextureInfo* info)
{
    // Reports the rounded size, not the one passed in, and is filled even when the allocation then
    // fails.
    if (info) *info = TextureInfo{w > 0 ? RoundSize(w) : 0, h > 0 ? RoundSize(h) : 0, 32, 6};
    PlatformTexture* t = AllocTexture(w, h, kAllocMayRefuse, 6);
    if (!t) return nullptr;
    UpdateTexture(t, w, h, pixels);
    return t;
}

// Answers true even when there is nothing to copy, so the result does not tell whether pixels were
// taken.
bool UpdateTexture(PlatformTexture* t, int w, int h, const uint32_t* pixels)
{
    if (!t || w <= 0 || h <= 0 || t->width <= 0 || t->height <= 0 || !t->pixels || !pixels) return true;
    // A smaller image leaves part of the copy uncovered: 100 by 60 in 128 by 64 leaves 28 columns
    // and 4 rows, which become transparent black.
    if (w < t->width || h < t->height) std::memset(t->pixels, 0, size_t(t->width) * size_t(t->height) * 4);
    int cols = w < t->width ? w : t->width;
    int rows = h < t->height ? h : t->height;
    // Row by row, since source and copy have different row lengths.
    for (int y = 0; y < rows; y++)
        std::memcpy(t->pixels + size_t(y) * size_t(t->width), pixels + size_t(y) * size_t(w), size_t(cols) * 4);
    // Only a missing GL texture is made here. An existing one shows the new pixels once
    // UpdateTextureRect sends them or it is remade.
    if (t->texture == kNoGLName && g_Device.present) {
        DeleteTargetParts(t);
        CreateGLTexture(t, true, -1);
    }
    DebugConsole->Output("finished(2)!!\n");
    return true;
}

// The record, its pixels and its image data stay, so the next SetTexture can make the GL texture
// again.
void FlushTexture(PlatformTexture* t)
{
    if (!t) return;
    for (int s = 0; s < 8; s++)
        if (s_bound[s] == t) s_boundKnown[s] = false;
    DeleteName(g_GL.DeleteTextures, t->texture);
    DeleteTargetParts(t);
}

void FreeTexture(PlatformTexture* t)
{
    if (!t) return;
    // Without a loaded GL table there is nothing to call, but the record must still be freed
    // below.
    if (g_GL.DeleteTextures) FlushTexture(t);
    ::operator delete(t->pixels);
    t->pixels = nullptr;
    // Walking the links rather than the records lets the head be removed like any other entry.
    for (PlatformTexture** p = &s_list; *p; p = &(*p)->next) {
        if (*p == t) {
            *p = t->next;
            break;
        }
    }
    for (int s = 0; s < 8; s++)
        if (s_bound[s] == t) {
            // Both are reset: ApplyTextureParameters would otherwise read the freed record, and a
            // new one at the same address would pass for already bound.
            s_bound[s] = nullptr;
            s_boundKnown[s] = false;
        }
    // Must come before the delete, while the pointer is still valid for the batch code to compare
    // or use.
    Graphics_ForgetTexture(t);
    delete t;
}

// Unlike Texture_FlushAll, this forgets the bindings of all stages, including those that show the
// default texture.
void Texture_FlushAllGL()
{
    for (PlatformTexture* t = s_list; t; t = t->next) FlushTexture(t);
    for (bool& k : s_boundKnown) k = false;
}

void SetTexture(int stage, PlatformTexture* t)
{
    if (stage < 0 || stage > 7 || !g_Device.present) return;
    // A repeated set costs nothing while the GL texture exists. If it was flushed meanwhile, the
    // call goes on and makes it again.
    if (s_boundKnown[stage] && s_bound[stage] == t) {
        PlatformTexture* shown = t ? t : s_default;
        if (!shown || shown->texture != kNoGLName) return;
    }
    // Creating and binding act on the active unit, so the switch has to come first.
    if (s_activeStage != stage) {
        g_GL.ActiveTexture(GL_TEXTURE0 + GLenum(stage));
        s_activeStage = stage;
    }
    if (!t) {
        BindDefaultOnActive();
        return;
    }
    if (IsCurrentColourTarget(t)) {
        DebugConsole->Output("Trying to set texture that is also bound as surface - bailing...\n");
        // The stage keeps the texture it had before.
        return;
    }
    // Before the bind, because creating a texture binds others on this unit. If creation failed, 0
    // is bound below.
    MakeTexture(t, true, MipModeOf(stage));
    g_GL.BindTexture(GL_TEXTURE_2D, t->texture == kNoGLName ? 0 : t->texture);
    CountChange();
    s_bound[stage] = t;
    s_boundKnown[stage] = true;
    // These settings belong to the GL texture, not to the stage, so a texture last used on another
    // stage may carry that stage's filters.
    ApplyTextureParameters();
}

void Graphics_ActivateStage(int stage)
{
    if (stage < 0 || stage > 7) return;
    if (s_activeStage != stage) {
        g_GL.ActiveTexture(GL_TEXTURE0 + GLenum(stage));
        s_activeStage = stage;
    }
    // A stage showing the default texture is left as it is.
    if (s_bound[stage]) ApplyTextureParameters();
}

void ApplyTextureParameters()
{
    const uint32_t* s = g_BackendStates.sampler[s_activeStage];
    PlatformTexture* t = s_bound[s_activeStage];
    g_GL.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, s[kSS_MagFilter] == 1 ? GL_LINEAR : GL_NEAREST);
    // Only a texture with mip levels may get a filter that reads them; without the levels GL
    // treats it as incomplete.
    if (t && (t->flags & kTexHasMips)) {
        static const GLenum kMin[3][3] = {
            {GL_NEAREST_MIPMAP_NEAREST, GL_LINEAR_MIPMAP_NEAREST, GL_LINEAR_MIPMAP_NEAREST},
            {GL_NEAREST_MIPMAP_LINEAR, GL_LINEAR_MIPMAP_LINEAR, GL_LINEAR_MIPMAP_LINEAR},
            {GL_NEAREST_MIPMAP_LINEAR, GL_LINEAR_MIPMAP_LINEAR, GL_LINEAR_MIPMAP_LINEAR}};
        // The mip filter picks the row and the min filter the column: 2 and 1 give
        // GL_LINEAR_MIPMAP_LINEAR. Values above 2 are brought into range, since both index the
        // table.
        uint32_t mip = s[kSS_MipFilter] > 2 ? 2 : s[kSS_MipFilter];
        uint32_t min = s[kSS_MinFilter] > 2 ? 0 : s[kSS_MinFilter];
        g_GL.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GLint(kMin[mip][min]));
        if (g_GraphicsCaps.lodBias) g_GL.TexParameterf(GL_TEXTURE_2D, GL_TEXTURE_LOD_BIAS, BitsFloat(s[kSS_LodBias]));
        if (g_GraphicsCaps.anisotropic) {
            // Always sent, so a value from an earlier use is reset to 1. With mip filter 2, a wish
            // for 16 on a driver that allows 8 gives 8.
            float aniso = 1.0f;
            if (s[kSS_MipFilter] == 2) {
                int want = int(s[kSS_MaxAniso]);
                aniso = float(want < g_GraphicsCaps.maxAnisotropy ? want : g_GraphicsCaps.maxAnisotropy);
            }
            g_GL.TexParameterf(GL_TEXTURE_2D, GL_TEXTURE_MAX_ANISOTROPY_EXT, aniso);
        }
        if (g_GraphicsCaps.lodRange) {
            g_GL.TexParameterf(GL_TEXTURE_2D, GL_TEXTURE_MIN_LOD, BitsFloat(s[kSS_MinLod]));
            g_GL.TexParameterf(GL_TEXTURE_2D, GL_TEXTURE_MAX_LOD, BitsFloat(s[kSS_MaxLod]));
        }
    } else {
        g_GL.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, s[kSS_MinFilter] == 1 ? GL_LINEAR : GL_NEAREST);
    }
    g_GL.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, s[kSS_AddressU] == 1 ? GL_CLAMP_TO_EDGE : GL_REPEAT);
    g_GL.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, s[kSS_AddressV] == 1 ? GL_CLAMP_TO_EDGE : GL_REPEAT);
}

void Graphics_BeginFrameTextures() { BindDefaultOnActive(); }

void CreateDefaultTexture()
{
    FreeDefaultTexture();
    // Allocated without kAllocMayRefuse, so refused memory throws instead of returning null, and t
    // can be used unchecked.
    PlatformTexture* t = AllocTexture(16, 16, 0, 6);
    if (t->pixels) std::memset(t->pixels, 0xFF, 16 * 16 * 4);
    s_default = t;   // before the upload: binding it must not look for another default
    UpdateTexture(t, 16, 16, t->pixels);
}

void FreeDefaultTexture()
{
    PlatformTexture* t = s_default;
    // Cleared before the free so that nothing reached from there finds the dying record as the
    // default.
    s_default = nullptr;
    FreeTexture(t);
}

PlatformTexture* Texture_GetDefault() { return s_default; }
PlatformTexture* Texture_BoundOn(int stage) { return stage >= 0 && stage < 8 ? s_bound[stage] : nullptr; }
int Texture_ActiveStage() { return s_activeStage; }
// Only notes the stage; the caller must have switched the GL unit itself.
void Texture_SetActiveStageRecord(int stage) { s_activeStage = stage; }
int Graphics_GetMaxTextureSize() { return g_GraphicsCaps.maxTextureSize; }
long Texture_ChangesThisFrame() { return s_changes; }
void Texture_ResetFrameCounter() { s_changes = 0; }

// The records stay listed and can be made again under a new context, which starts with unit 0
// active.
void Textures_Shutdown()
{
    Texture_FlushAllGL();
    for (int s = 0; s < 8; s++) {
        s_bound[s] = nullptr;
        s_boundKnown[s] = false;
    }
    s_activeStage = 0;
}

PlatformTexture* CreateTextureFromData(const uint8_t* data, int size, TextureInfo* info, int format, bool scale)
{
    PlatformTexture* t = NewRecord(0, 0, format, false);
    // The data is not copied, and FreeTexture does not free it: it must outlive the record. No GL
    // texture is made here; that waits for the first use.
    t->source = data;
    t->sourceSize = size > 0 ? size : 0;
    if (!scale) t->flags |= kTexNoScale;
    const TextureSourceInfo src = TextureSource_Inspect(data, size_t(t->sourceSize));
    if (src.kind != TextureSourceKind::None) {
        t->width = src.width;
        t->height = src.height;
        // The format passed in survives only when the data is not recognised; otherwise it is 11
        // for 16-bit raw pixels and 6 for the rest.
        t->format = src.kind == TextureSourceKind::Raw && src.rawKind == 1 ? 11 : 6;
    }
    if (info) *info = TextureInfo{t->width, t->height, t->format == 6 ? 32 : 16, t->format};
    return t;
}

bool UpdateTextureRect(PlatformTexture* t, int x, int y, int w, int h)
{
    if (!t || !t->pixels) return false;
    // Nothing to send yet: the later creation uploads the whole copy, changes included.
    if (t->texture == kNoGLName) return true;
    // The far edges are taken before clipping, so x = -5 with w = 10 ends at 5 and leaves 5
    // columns, not 10.
    int x1 = x + w, y1 = y + h;
    if (x < 0) x = 0;
    if (y < 0) y = 0;
    if (x1 > t->width) x1 = t->width;
    if (y1 > t->height) y1 = t->height;
    if (x1 <= x || y1 <= y) return true;
    const int cw = x1 - x, ch = y1 - y;
    // The upload takes rows packed at the block's width, while those in the copy are as wide as
    // the texture.
    auto* block = static_cast<uint32_t*>(::operator new(size_t(cw) * size_t(ch) * 4));
    for (int r = 0; r < ch; r++)
        std::memcpy(block + size_t(r) * cw, t->pixels + size_t(y + r) * size_t(t->width) + x, size_t(cw) * 4);
    BindDefaultOnActive();
    BindForWork(t->texture);
    g_GL.TexSubImage2D(GL_TEXTURE_2D, 0, x, y, cw, ch, GL_RGBA, GL_UNSIGNED_BYTE, block);
    ::operator delete(block);
    return true;
}

// Makes the texture for stage 0's mip mode without showing it on a stage; a different mode on a
// later stage can make it again.
void PrefetchTexture(PlatformTexture* t)
{
    if (t && g_Device.present) MakeTexture(t, true, MipModeOf(0));
}

// SetRenderTarget relies on this for targets allocated without a device.
void Texture_MakeMissing(PlatformTexture* t)
{
    if (!t || t->texture != kNoGLName) return;
    DeleteTargetParts(t);
    CreateGLTexture(t, true, -1);
}

// Sets mustFree only for decoded PNG pixels. Other pointers lead into the record or its image data
// and must not be freed by the caller. 16-bit raw and PVR data answer null.
const uint32_t* GetTexturePixels(PlatformTexture* t, bool* mustFree)
{
    if (mustFree) *mustFree = false;
    if (!t) return nullptr;
    if (!t->source) return t->pixels;
    const TextureSourceInfo src = TextureSource_Inspect(t->source, size_t(t->sourceSize));
    switch (src.kind) {
    case TextureSourceKind::PNG: {
        int w = 0, h = 0;
        const uint32_t* pixels = ReadPNGFromMemory(t->source, size_t(t->sourceSize), &w, &h, false);
        if (pixels && mustFree) *mustFree = true;
        return pixels;
    }
    case TextureSourceKind::Raw:
        return src.rawKind == 1 ? nullptr : reinterpret_cast<const uint32_t*>(src.rawPixels);
    case TextureSourceKind::PVR: return nullptr;
    case TextureSourceKind::None: break;
    }
    DebugConsole->Output("FAILED\n");
    return nullptr;
}

// With all false, textures uploaded from 32-bit pixels are kept and the rest are dropped, render
// targets and their content among them.
void Texture_FlushAll(bool all)
{
    for (PlatformTexture* t = s_list; t; t = t->next)
        if (all || !(t->flags & kTexUploaded)) FlushTexture(t);
}

PlatformTexture* Texture_ListHead() { return s_list; }

// The target's frame buffer must be bound, since the buffers attach to the bound one. Their
// content starts undefined, so MakeDepth clears them next.
void Texture_AttachDepthStencil(PlatformTexture* t) { AttachDepthStencil(t, t->width, t->height); }
