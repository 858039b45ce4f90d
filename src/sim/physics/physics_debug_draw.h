// Drawing a physics world for debugging: the library's debug drawer in pixels through the 2D
// primitives, the world drawn with script flags, and one instance's shapes and joints.
#pragma once

#include <box2d/box2d.h>

#include <cstdint>

class CPhysicsObject;
class CPhysicsWorld;

class CPhysicsDebugRender : public b2Draw {
public:
    float scale = 10.0f;   // pixels per metre
    void DrawPolygon(const b2Vec2* vertices, int32 count, const b2Color& colour) override;
    void DrawSolidPolygon(const b2Vec2* vertices, int32 count, const b2Color& colour) override;
    void DrawCircle(const b2Vec2& centre, float radius, const b2Color& colour) override;
    void DrawSolidCircle(const b2Vec2& centre, float radius, const b2Vec2& axis, const b2Color& colour) override;
    void DrawSegment(const b2Vec2& p1, const b2Vec2& p2, const b2Color& colour) override;
    void DrawTransform(const b2Transform& xf) override;
    void DrawPoint(const b2Vec2& p, float size, const b2Color& colour) override;
};

// A library colour as a draw colour: each component × 256, keeping its low 8 bits.
uint32_t Physics_DebugColour(const b2Color& colour);
void Physics_DrawWorldDebug(CPhysicsWorld* world, uint32_t scriptFlags);
void Physics_DrawObjectDebug(const CPhysicsObject* object, float scale);
