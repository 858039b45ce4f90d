/*
 * Draws physics shapes as lines, triangles and ellipses through the 2D primitives, along two
 * paths. For a whole world, Physics_DrawWorldDebug sets the scale and flags on the world's drawer,
 * and the library then calls back into its Draw methods, which convert metres to pixels and set
 * the colour they are given. For one object, Physics_DrawObjectDebug walks the body's fixtures and
 * joints itself and leaves the draw colour as the caller set it.
 */
#include "sim/physics/physics_debug_draw.h"

#include "render/draw/primitives.h"
#include "sim/physics/physics_body.h"
#include "sim/physics/physics_joint.h"
#include "sim/physics/physics_world.h"

// A component of 0.5 becomes 128 and 0.9 becomes 230, the fraction being cut off.
uint32_t Physics_DebugColour(const b2Color& c)
{
    return GR_MakeColour(int(c.r * 256) & 0xFF, int(c.g * 256) & 0xFF, int(c.b * 256) & 0xFF);
}

void CPhysicsDebugRender::DrawPolygon(const b2Vec2* v, int32 count, const b2Color& colour)
{
    GR_SetDrawColour(Physics_DebugColour(colour));
    for (int32 i = 0; i < count; ++i) {
        // The modulo joins the last corner back to the first, closing the outline.
        const b2Vec2 a = v[i], b = v[(i + 1) % count];
        GR_Draw_Line(a.x * scale, a.y * scale, b.x * scale, b.y * scale);
    }
}

void CPhysicsDebugRender::DrawSolidPolygon(const b2Vec2* v, int32 count, const b2Color& colour)
{
    GR_SetDrawColour(Physics_DebugColour(colour));
    // A fan from corner 0 gives count - 2 triangles, so 5 corners make 3. It fills the shape
    // properly only because the library's polygons are convex.
    for (int32 i = 1; i + 1 < count; ++i)
        GR_Draw_Triangle(v[0].x * scale, v[0].y * scale, v[i].x * scale, v[i].y * scale, v[i + 1].x * scale,
                         v[i + 1].y * scale, false);
}

void CPhysicsDebugRender::DrawCircle(const b2Vec2& c, float r, const b2Color& colour)
{
    GR_SetDrawColour(Physics_DebugColour(colour));
    GR_Draw_Ellipse((c.x - r) * scale, (c.y - r) * scale, (c.x + r) * scale, (c.y + r) * scale, true);
}

// The axis is ignored, so a filled circle does not show its body's rotation.
void CPhysicsDebugRender::DrawSolidCircle(const b2Vec2& c, float r, const b2Vec2&, const b2Color& colour)
{
    GR_SetDrawColour(Physics_DebugColour(colour));
    GR_Draw_Ellipse((c.x - r) * scale, (c.y - r) * scale, (c.x + r) * scale, (c.y + r) * scale, false);
}

void CPhysicsDebugRender::DrawSegment(const b2Vec2& p1, const b2Vec2& p2, const b2Color& colour)
{
    GR_SetDrawColour(Physics_DebugColour(colour));
    GR_Draw_Line(p1.x * scale, p1.y * scale, p2.x * scale, p2.y * scale);
}

void CPhysicsDebugRender::DrawTransform(const b2Transform& xf)
{
    const b2Vec2 p = xf.p;
    // Each axis is drawn 0.4 metres long, so its length on screen follows the scale.
    const b2Vec2 x = p + 0.4f * xf.q.GetXAxis(), y = p + 0.4f * xf.q.GetYAxis();
    GR_SetDrawColour(255);
    GR_Draw_Line(p.x * scale, p.y * scale, x.x * scale, x.y * scale);
    GR_SetDrawColour(0xFF0000);
    GR_Draw_Line(p.x * scale, p.y * scale, y.x * scale, y.y * scale);
}

// The library's points (contact pairs) are not part of the runner's drawing.
void CPhysicsDebugRender::DrawPoint(const b2Vec2&, float, const b2Color&) {}

void Physics_DrawWorldDebug(CPhysicsWorld* world, uint32_t scriptFlags)
{
    // Script bits are translated one by one because their values are not the library's; bits
    // without a test here are ignored.
    uint32 flags = 0;
    if (scriptFlags & 1)
        flags |= b2Draw::e_shapeBit;
    if (scriptFlags & 2)
        flags |= b2Draw::e_jointBit;
    if (scriptFlags & 4)
        flags |= b2Draw::e_centerOfMassBit;
    if (scriptFlags & 8)
        flags |= b2Draw::e_aabbBit;
    if (scriptFlags & 64)
        flags |= b2Draw::e_pairBit;
    CPhysicsDebugRender* d = world->debugRender;
    // pixelToMetre is metres per pixel, so its inverse is needed: 0.1 gives 10 pixels per metre.
    d->scale = 1.0f / world->pixelToMetre;
    d->SetFlags(flags);
    world->world->DebugDraw();
    // With the flags cleared, a DebugDraw call made elsewhere draws nothing through this drawer.
    d->SetFlags(0);
}

void Physics_DrawObjectDebug(const CPhysicsObject* object, float s)
{
    b2Body* body = object->body;
    if (body == nullptr)
        return;
    const b2Transform& xf = body->GetTransform();
    // Only polygons and circles are drawn; edge fixtures, and so chains, are passed over.
    for (const b2Fixture* f = body->GetFixtureList(); f != nullptr; f = f->GetNext()) {
        if (f->GetType() == b2Shape::e_polygon) {
            const auto* poly = static_cast<const b2PolygonShape*>(f->GetShape());
            for (int32 i = 0; i < poly->m_count; ++i) {
                // Vertices are stored relative to the body, so its transform is applied before
                // scaling.
                const b2Vec2 a = b2Mul(xf, poly->m_vertices[i]), b = b2Mul(xf, poly->m_vertices[(i + 1) % poly->m_count]);
                GR_Draw_Line(a.x * s, a.y * s, b.x * s, b.y * s);
            }
        } else if (f->GetType() == b2Shape::e_circle) {
            const float r = f->GetShape()->m_radius;
            const b2Vec2 c = body->GetPosition();
            GR_Draw_Ellipse((c.x - r) * s, (c.y - r) * s, (c.x + r) * s, (c.y + r) * s, true);
        }
    }
    // The body is passed along because some joints are drawn differently from each of their two
    // ends.
    for (b2JointEdge* e = body->GetJointList(); e != nullptr; e = e->next)
        Physics_DrawJointDebug(e->joint, body, s);
}
