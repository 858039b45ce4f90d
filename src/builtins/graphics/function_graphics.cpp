// The "Graphic.." group's registrar: its families in the group's fixed order. A null family is
// one that is not built yet.
#include "builtins/graphics/graphics_families.h"
#include "builtins/groups.h"

namespace {

using Family = void (*)();

const Family kDisplayFamily = GraphicsFns_RegisterDisplay;       // display, draw-event switch, window, screen saving
// Primitives, texture queries and settings.
void PrimitiveFamily()
{
    GraphicsFns_RegisterPrimitives();
    GraphicsFns_RegisterTextures();
}
const Family kPrimitiveFamily = PrimitiveFamily;
const Family kTextFamily = GraphicsFns_RegisterText;
// Vector shapes and sprite drawing, then background drawing.
void SpriteDrawFamily()
{
    GraphicsFns_RegisterSpriteDraw();
    GraphicsFns_RegisterBackgroundDraw();
}
const Family kSpriteDrawFamily = SpriteDrawFamily;
const Family kCornerIdFamily = GraphicsFns_RegisterCornerId;    // shader_enable_corner_id
const Family kTileFamily = GraphicsFns_RegisterTiles;   // legacy tiles
const Family kSurfaceFamily = GraphicsFns_RegisterSurfaces;
const Family kSkeletonFamily = GraphicsFns_RegisterSkeleton;   // skeleton animation
const Family kVectorAAFamily = GraphicsFns_RegisterVectorAA;   // vector-sprite anti-aliasing

void Run(Family family)
{
    if (family)
        family();
}

}  // namespace

void Function_Graphics_Init()
{
    Run(kDisplayFamily);
    Run(GraphicsFns_RegisterColour);
    Run(GraphicsFns_RegisterShapes);
    Run(kPrimitiveFamily);
    Run(kTextFamily);
    Run(kSpriteDrawFamily);
    Run(kCornerIdFamily);
    Run(kTileFamily);
    Run(kSurfaceFamily);
    Run(kSkeletonFamily);
    Run(kVectorAAFamily);
}
