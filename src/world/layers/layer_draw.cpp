// Layer elements on screen: backgrounds (colour fills, tiled or stretched sprites), sprite and
// legacy tile elements, and the element walk of one layer.
#include "world/layers/layer_draw.h"

#include <cmath>

#include "core/maths/matrix.h"
#include "render/backend/backend_states.h"
#include "render/state/render_state.h"
#include "render/shaders/shader_manager.h"
#include "render/backend/vertex_batch.h"
#include "world/instances/instance.h"
#include "world/layers/layer_links.h"
#include "world/layers/layer_manager.h"
#include "world/rooms/room.h"

// While this is null, particle system elements draw nothing.
void (*g_LayerDrawParticleSystem)(int32_t system) = nullptr;

namespace {

int32_t Frame(float index) { return Room_Truncate(index); }

// The whole render target filled with the colour at alpha, through identity matrices.
void FillTarget(uint32_t blend, float alpha)
{
    float a = alpha * 255.0f;
    // Clamped before the cast, because converting a float outside the range of uint32_t is
    // undefined. The cast drops the fraction: alpha 0.5 gives 127.5 and so 127.
    a = a < 0 ? 0 : (a > 255 ? 255 : a);
    const uint32_t colour = (blend & 0xFFFFFF) | (uint32_t(a) << 24);
    CMatrix world, view, projection, identity;
    // The three matrices are saved by hand and set again at the end; the push and pop below are
    // for the render states.
    Graphics_GetMatrix(kMatrixWorld, world);
    Graphics_GetMatrix(kMatrixView, view);
    Graphics_GetMatrix(kMatrixProjection, projection);
    identity.BuildIdentity();
    RenderStateManager::PushState();
    RenderStateManager::SetRenderState(kRS_CullMode, 0);
    Graphics_SetWorldViewProjection(&identity, &identity, &identity);
    // Textured with white, so that a selected game shader samples a texture as well.
    if (auto* v = static_cast<TexturedVertex*>(Graphics_AllocVerts(kPrimTriangleList, GR_WhiteTexture(),
                                                                   kFormatTextured, 6))) {
        // Two triangles over the square from -1 to 1, which under identity matrices is the whole
        // target, whatever view the room has set.
        const float corners[6][2] = {{-1, 1}, {1, 1}, {1, -1}, {-1, 1}, {1, -1}, {-1, -1}};
        for (int i = 0; i < 6; ++i)
            v[i] = TexturedVertex{0, 0, colour, corners[i][0], corners[i][1], 1.0f};
    }
    // The quad has to be drawn while the identity matrices and the changed state still hold, so
    // the flush comes before both are restored.
    Graphics_Flush();
    RenderStateManager::PopState();
    Graphics_SetWorldViewProjection(&world, &view, &projection);
}

// A background whose sprite size cannot be had is drawn as a colour fill over the whole target,
// ignoring the layer's offset and the cull area. Otherwise the sprite is tiled from the layer's
// offset.
void DrawBackground(const CLayer* layer, const CLayerBackgroundElement* e, const CullRect& cull, const CRoom* room)
{
    const CLayerBackgroundRecord* r = e->record;
    if (r == nullptr || !r->visible)
        return;
    int32_t w = 0, h = 0;
    if (g_LayerAssets.spriteSize == nullptr || !g_LayerAssets.spriteSize(r->sprite, &w, &h)) {
        FillTarget(uint32_t(r->blend), r->alpha);
        return;
    }
    if (g_LayerAssets.drawSpriteTiled == nullptr)
        return;
    float xs = r->xscale, ys = r->yscale;
    if (r->stretch && room != nullptr) {
        // Stretching replaces the record's own scale: a room 1024 wide with a sprite 256 wide
        // gives 4. A sprite with no width or height keeps scale 1 on that axis, which avoids a
        // division by zero.
        xs = w > 0 ? float(room->width) / float(w) : 1.0f;
        ys = h > 0 ? float(room->height) / float(h) : 1.0f;
    }
    // The cull rectangle holds edges but the call takes a corner and a size, so left 100 and right
    // 740 are passed as 100 and 640.
    g_LayerAssets.drawSpriteTiled(r->sprite, Frame(r->imageIndex), layer->x, layer->y, xs, ys, r->htiled, r->vtiled,
                                  float(cull.left), float(cull.top), float(cull.right - cull.left),
                                  float(cull.bottom - cull.top), uint32_t(r->blend) & 0xFFFFFF, r->alpha);
}

void DrawTileElement(const CLayer* layer, const CLayerTileElement* t, const CullRect& cull)
{
    if (!t->visible || g_LayerAssets.drawSpritePart == nullptr)
        return;
    const float x = t->x + layer->x, y = t->y + layer->y;
    const float x2 = x + float(t->width) * t->xscale, y2 = y + float(t->height) * t->yscale;
    // A negative scale puts the far corner before the near one: x 100, width 32 and scale -1 give
    // x2 = 68. The larger and smaller of the two are therefore compared, and a tile that just
    // touches an edge is still drawn.
    if (std::fmax(x, x2) < float(cull.left) || std::fmin(x, x2) > float(cull.right) ||
        std::fmax(y, y2) < float(cull.top) || std::fmin(y, y2) > float(cull.bottom))
        return;
    g_LayerAssets.drawSpritePart(t->sprite, 0, t->left, t->top, t->width, t->height, x, y, t->xscale, t->yscale,
                                 t->blend & 0xFFFFFF, t->alpha);
}

} // namespace

// The type alone decides the cast, so it must match the struct the element was made as. Types
// without a case, such as tile blocks, draw nothing.
void LayerDraw_Element(CLayer* layer, CLayerElement* element, const CullRect& cull,
                       const LayerInstanceDraw& drawInstance)
{
    switch (element->type) {
    case kLayerElementBackground:
        DrawBackground(layer, static_cast<CLayerBackgroundElement*>(element), cull, g_CurrentRoom);
        break;
    case kLayerElementInstance:
        // The instance is null until the element is built, and the caller may pass no draw
        // function; either way the element is passed over.
        if (CInstance* instance = static_cast<CLayerInstanceElement*>(element)->instance;
            instance && drawInstance.draw)
            drawInstance.draw(instance, drawInstance.data);
        break;
    case kLayerElementSprite: {
        auto* s = static_cast<CLayerSpriteElement*>(element);
        // Sprite elements are handed on without a test against the cull rectangle, unlike tile
        // elements.
        if (g_LayerAssets.drawSprite)
            g_LayerAssets.drawSprite(s->sprite, Frame(s->imageIndex), s->x + layer->x, s->y + layer->y, s->xscale,
                                     s->yscale, s->angle, uint32_t(s->blend) & 0xFFFFFF, s->alpha);
        break;
    }
    case kLayerElementTilemap:
        LayerDraw_Tilemap(cull, layer, static_cast<CLayerTilemapElement*>(element), 0, 0, 0);
        break;
    case kLayerElementParticleSystem:
        if (g_LayerDrawParticleSystem)
            g_LayerDrawParticleSystem(static_cast<CLayerParticleElement*>(element)->system);
        break;
    case kLayerElementTile:
        DrawTileElement(layer, static_cast<CLayerTileElement*>(element), cull);
        break;
    default:
        break;
    }
}

void LayerDraw_Elements(CRoom* room, CLayer* layer, const CullRect& cull, const LayerInstanceDraw& drawInstance)
{
    if (room == nullptr || layer == nullptr)
        return;
    for (CLayerElement* e = layer->first; e != nullptr;) {
        if (e->type == kLayerElementInstance) {
            CInstance* instance = static_cast<CLayerInstanceElement*>(e)->instance;
            if (instance != nullptr && instance->i_deactivated)
                break;
        }
        // Drawing an instance can run code that changes or frees elements, so the successor, its
        // id and the structure stamp are taken beforehand, and e is not touched after the draw.
        // Layer_NextAfterCode gets all three to choose where to go on. The id matters because a
        // pooled element has id -1, so the pointer alone would not show that it had left the
        // layer.
        CLayerElement* next = e->next;
        const int32_t nextId = next ? next->id : -1;
        const uint32_t stamp = g_Layers.structureStamp;
        LayerDraw_Element(layer, e, cull, drawInstance);
        e = Layer_NextAfterCode(room, layer, next, nextId, stamp);
    }
}
