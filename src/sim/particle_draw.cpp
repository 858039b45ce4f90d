// Particle drawing and the shape textures.
#include "sim/particle_draw.h"

#include <cmath>

#include "assets/sprite.h"
#include "assets/sprite_table.h"
#include "render/images/builtin_images.h"
#include "render/threed/d3d_state.h"
#include "render/state/render_state.h"
#include "render/draw/texture_draw.h"
#include "render/draw/texture_page_entry.h"
#include "render/backend/textures.h"
#include "render/backend/vertex_batch.h"
#include "sim/particle_system.h"
#include "sim/particle_types.h"
#include "world/gamefile/chunk_textures.h"

namespace {

// The place in this list is the shape number that a type stores. The built-in images use the same
// order, and the effects pass these numbers directly, for example 10 for the explosion and 3 for
// the line. Moving a name would attach an embedded image to the wrong shape.
constexpr const char* kShapeNames[kParticleShapeCount] = {
    "pt_shape_pixel",  "pt_shape_disk",  "pt_shape_square", "pt_shape_line",      "pt_shape_star",
    "pt_shape_circle", "pt_shape_ring",  "pt_shape_sphere", "pt_shape_flare",     "pt_shape_spark",
    "pt_shape_explosion", "pt_shape_cloud", "pt_shape_smoke", "pt_shape_snow",
};

// These textures are made by Particle_CreateTextures and freed by Particle_Shutdown.
PlatformTexture* s_shapeTextures[kParticleShapeCount];
// Borrowed pointers into the game file's image data: they are set to null but not freed here.
// Where one is present it is drawn instead of the built-in texture.
TexturePageEntry* s_shapeImages[kParticleShapeCount];

constexpr int kBlendNormal = 0, kBlendAdd = 1;
constexpr double kDegToRad = 0.017453292;

// A triangle wave between -1 and 1 over 16 steps, shifted by the phase.
float Wiggle(int64_t phase)
{
    // Phase 0 gives -1, phase 4 gives 0, phase 8 gives 1, phase 12 is back at 0, and phase 16
    // starts again. The range holds for phases from 0 up, since the remainder of a negative number
    // is negative in C++.
    const float t = float(phase % 16) * 0.25f;
    return (t > 2 ? 4 - t : t) - 1;
}

void DrawShape(PlatformTexture* texture, float px, float py, float xs, float ys, float angle, int32_t colour,
               float alpha)
{
    // Two triangles make the quad. When the batch has no room to give, the particle is left out.
    auto* v = static_cast<TexturedVertex*>(Graphics_AllocVerts(kPrimTriangleList, texture, kFormatTextured, 6));
    if (v == nullptr)
        return;
    // The centre is cut to a whole pixel toward zero, so 10.7 becomes 10. The corners are added
    // afterwards and may still be fractions.
    const float X = std::trunc(px), Y = std::trunc(py);
    // Half of the 64-pixel shape on each side, so scale 1 gives a quad 64 wide and scale 0.5 one
    // 32 wide.
    const float dx[2] = {-32 * xs, 32 * xs}, dy[2] = {-32 * ys, 32 * ys};
    const double a = std::trunc(double(alpha) * 255);
    // An alpha of 0.5 gives 127, and 1.5 is held at 255. The test is written as not greater than 0
    // so that NaN also ends as 0; the conversion to an integer only ever sees values inside the
    // byte range.
    const uint32_t alphaByte = !(a > 0) ? 0u : a >= 255 ? 255u : uint32_t(a);
    // Alpha fills the top byte. The colour is masked to 24 bits first so that stray high bits
    // cannot change it.
    const uint32_t c = (alphaByte << 24) | (uint32_t(colour) & 0xFFFFFF);
    const float z = g_D3D.depth2D;
    // Corners: top left, top right, bottom right, bottom right, bottom left, top left.
    static constexpr int kCorner[6][2] = {{0, 0}, {1, 0}, {1, 1}, {1, 1}, {0, 1}, {0, 0}};
    const bool turned = std::fabs(angle) >= 0.0001f;
    const double r = double(angle) * 3.14159265358979323846 / 180.0;
    const float cs = float(std::cos(r)), sn = float(std::sin(r));
    for (int i = 0; i < 6; ++i) {
        const float ox = dx[kCorner[i][0]], oy = dy[kCorner[i][1]];
        v[i].u = float(kCorner[i][0]);
        v[i].v = float(kCorner[i][1]);
        v[i].colour = c;
        // With y pointing down the screen, the signs make positive angles turn anticlockwise. At
        // 90 degrees the corner offset (32, 0) becomes (0, -32), straight up.
        v[i].x = turned ? X + ox * cs + oy * sn : X + ox;
        v[i].y = turned ? Y - ox * sn + oy * cs : Y + oy;
        v[i].z = z;
    }
}

// Draws one particle; false when it is skipped.
void DrawParticle(const CParticle& p, const CParticleType& t, float sx, float sy)
{
    // The wiggle is added for this drawing only; the stored size stays. The particle's random
    // number shifts the phase so that particles of the same age do not pulse together, and the
    // 64-bit sum cannot overflow.
    const float size = p.size + Wiggle(int64_t(p.age) + p.random) * t.sizeWiggle;
    float angle = p.angle + (t.orientationRelative ? p.direction : 0.0f);
    // Twice the random number gives the angle a different phase from the size.
    angle += Wiggle(int64_t(p.age) + 2 * int64_t(p.random)) * t.orientationWiggle;
    // Particles keep positions relative to their system, so moving the system moves them all
    // without touching them.
    const float x = p.x + sx, y = p.y + sy;
    const float xs = t.xscale * size, ys = t.yscale * size;
    if (Sprite_Exists(t.sprite)) {
        CSprite* sprite = Sprite_Data(t.sprite);
        const int32_t frames = sprite->frameCount;
        // Guards the remainder below, which would divide by zero for a sprite with no frames.
        if (frames <= 0)
            return;
        int64_t frame = p.startFrame;
        // Stretching spreads the frames over the life: 4 frames, life 20 and age 10 give 2, and
        // with a start frame of 3 the sum 5 wraps to frame 1. Multiplying before dividing keeps
        // the integer result from falling to 0. The division relies on the life being at least 1,
        // which ParticleSystem_DrawRange ensures.
        if (t.animate)
            frame += t.stretch ? int64_t(frames) * p.age / p.life : p.age;
        sprite->SpriteDraw(int32_t(frame % frames), x, y, xs, ys, angle, uint32_t(p.colour), p.alpha);
        return;
    }
    // Must come before both table lookups, as the shape number is used directly as an index.
    if (t.shape < 0 || t.shape >= kParticleShapeCount)
        return;
    if (TexturePageEntry* image = s_shapeImages[t.shape]) {
        // The origin (32, 32) centres a 64-pixel image, matching the quad in DrawShape. This call
        // takes radians, while the other two ways of drawing take degrees.
        GR_Texture_DrawExtTPE(image, 32, 32, x, y, xs, ys, float(angle * kDegToRad), uint32_t(p.colour), p.alpha);
        return;
    }
    if (PlatformTexture* texture = s_shapeTextures[t.shape])
        DrawShape(texture, x, y, xs, ys, angle, p.colour, p.alpha);
}

bool DrawnAutomatically(const CParticleSystem* ps) { return ps != nullptr && ps->autoDraw; }

}  // namespace

void ParticleSystem_DrawRange(int32_t system, int32_t first, int32_t end, int32_t step)
{
    const CParticleSystem* ps = ParticleSystem_Get(system);
    // A step of 0 would never reach the end.
    if (ps == nullptr || step == 0)
        return;
    // Follows the blend mode last set here, so the mode changes only where neighbouring particles
    // differ. It starts from the assumption that normal blending is in force.
    bool additive = false;
    // The sign of the step decides which way the exclusive end is compared. The 64-bit index
    // cannot overflow when a large step is added.
    for (int64_t i = first; step > 0 ? i < end : i > end; i += step) {
        if (i < 0 || i >= ps->count)
            break;
        const CParticle& p = ps->particles[i];
        const CParticleType* t = ParticleType_Get(p.type);
        // Skipped alone: a destroyed type, and a particle drawn before its first update with
        // a life below 1.
        if (t == nullptr || p.life < 1)
            continue;
        if (t->additive != additive) {
            GR_SetBlendMode(t->additive ? kBlendAdd : kBlendNormal);
            additive = t->additive;
        }
        DrawParticle(p, *t, ps->x, ps->y);
    }
    // Restored in any case, so an additive last particle does not affect what is drawn next.
    GR_SetBlendMode(kBlendNormal);
}

void ParticleSystem_Draw(int32_t system)
{
    const CParticleSystem* ps = ParticleSystem_Get(system);
    if (ps == nullptr)
        return;
    // Backward drawing starts at count - 1 and ends before index 0. For an empty system both start
    // and end are -1, so nothing is drawn.
    if (ps->oldToNew)
        ParticleSystem_DrawRange(system, 0, ps->count, 1);
    else
        ParticleSystem_DrawRange(system, ps->count - 1, -1, -1);
}

void ParticleSystem_AutoDraw(int32_t system)
{
    if (DrawnAutomatically(ParticleSystem_Get(system)))
        ParticleSystem_Draw(system);
}

float ParticleSystem_GetMaxDepth()
{
    float best = -1e9f;
    bool found = false;
    for (int32_t i = 0; i < ParticleSystem_TableLength(); ++i) {
        const CParticleSystem* ps = ParticleSystem_Get(i);
        // The found flag lets the first system count even when its depth is below -1e9. Null table
        // entries are passed over by DrawnAutomatically.
        if (DrawnAutomatically(ps) && (!found || ps->depth > best)) {
            best = ps->depth;
            found = true;
        }
    }
    return best;
}

float ParticleSystem_GetDepthBelow(float depth)
{
    float best = -1e9f;
    bool found = false;
    for (int32_t i = 0; i < ParticleSystem_TableLength(); ++i) {
        const CParticleSystem* ps = ParticleSystem_Get(i);
        // The comparison is strict, so feeding each answer back in walks down the depths. With
        // systems at 10, 5, 5 and 0, the maximum is 10, followed by 5, 0 and then -1e9.
        if (DrawnAutomatically(ps) && ps->depth < depth && (!found || ps->depth > best)) {
            best = ps->depth;
            found = true;
        }
    }
    return best;
}

void ParticleSystem_DrawAtDepth(float depth)
{
    for (int32_t i = 0; i < ParticleSystem_TableLength(); ++i) {
        const CParticleSystem* ps = ParticleSystem_Get(i);
        // Systems that share a depth are drawn in table order.
        if (DrawnAutomatically(ps) && std::fabs(ps->depth - depth) < 0.01f)
            ParticleSystem_Draw(i);
    }
}

void Particle_CreateTextures()
{
    // Only empty slots are filled, so a second call does not replace textures that are already
    // there.
    for (int n = 0; n < kParticleShapeCount; ++n)
        if (s_shapeTextures[n] == nullptr)
            s_shapeTextures[n] = GR_Texture_CreateFromBuiltinImage(n + 1);
}

void Particle_FindShapeImages()
{
    for (int n = 0; n < kParticleShapeCount; ++n) {
        const EmbeddedImage* found = GR_EmbeddedImage_Find(kShapeNames[n], true);
        // A shape without a match is set to null, which also drops an image found by an earlier
        // search.
        s_shapeImages[n] = found ? reinterpret_cast<TexturePageEntry*>(found->entry) : nullptr;
    }
}

void Particle_ForgetShapeImages()
{
    for (TexturePageEntry*& image : s_shapeImages)
        image = nullptr;
}

void Particle_Shutdown()
{
    // Users go before what they use: particles name their types by number and types name their
    // shapes, so systems are destroyed first, then types, then textures.
    ParticleSystem_ForgetElements();
    ParticleSystem_DestroyAll();
    ParticleTypes_ClearAll();
    for (int n = 0; n < kParticleShapeCount; ++n) {
        FreeTexture(s_shapeTextures[n]);
        // Cleared after freeing so that Particle_CreateTextures can fill the slot again.
        s_shapeTextures[n] = nullptr;
        s_shapeImages[n] = nullptr;
    }
}
