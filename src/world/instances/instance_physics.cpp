// The physics body of an instance whose object uses physics: its fixture described from the
// object's physics settings and collision shape, scaled into the world, and handed to the
// physics world.
#include <cmath>
#include <cstdio>

#include "core/memory/memory.h"
#include "vm/debug/error_report.h"
#include "world/instances/instance.h"
#include "world/instances/instance_links.h"
#include "world/instances/object.h"

namespace {

// The format must hold exactly one %s, which takes the object's name; a null name prints as
// nothing. Text beyond 511 characters is cut off.
void ShowShapeError(const char* format, const char* objectName)
{
    char text[512];
    std::snprintf(text, sizeof text, format, objectName ? objectName : "");
    ShowError(text, false);
}

} // namespace

// The sprite lookup is only a test that the sprite exists, since the fixture takes its shape from
// the object. A body the instance already has is not looked at here; RecreatePhysicsBody lets go
// of it first.
void CInstance::CreatePhysicsBody(CPhysicsWorld* world)
{
    SpriteCollisionInfo sprite;
    if (i_object == nullptr || !i_object->usesPhysics || !Sprite_CollisionInfo(i_spriteindex, &sprite) ||
        world == nullptr || g_InstanceWorld.bindFixture == nullptr)
        return;
    const CObjectDef& o = *i_object;
    const float s = g_InstanceWorld.physicsScale ? g_InstanceWorld.physicsScale(world) : 1.0f;

    PhysicsFixtureDesc desc = {};
    desc.shape = kPhysicsShapeNone;
    float* points = nullptr;
    // Shapes 1 and 2 become polygons and 0 a circle. With any other value the fixture is still
    // bound, with kPhysicsShapeNone.
    if (o.collisionShape == 1 || o.collisionShape == 2) {
        desc.shape = kPhysicsShapePolygon;
        const int32_t n = o.shapePointCount;
        points = n > 0 ? static_cast<float*>(MEMORY_ALLOC_OR_END(sizeof(float) * 2 * size_t(n))) : nullptr;
        desc.pointCount = points != nullptr ? n : 0;
        // A mirrored instance adds its points the other way round, keeping the winding.
        const bool reverse = i_imagescalex * i_imagescaley < 0;
        for (int32_t k = 0; k < desc.pointCount; ++k) {
            // With scales -1 and 1 and four points, k = 0 reads point 3 and k = 3 reads point 0.
            // Two negative scales give a positive product and keep the order.
            const ObjectShapePoint& p = o.shapePoints[reverse ? n - 1 - k : k];
            points[2 * k] = p.x * s * i_imagescalex;
            points[2 * k + 1] = p.y * s * i_imagescaley;
        }
        desc.points = points;
    } else if (o.collisionShape == 0) {
        if (o.shapePointCount < 2) {
            // Nothing to read a radius from: the body gets no shape.
            ShowShapeError("Corrupt shape data for %s\n", o.name);
        } else {
            float k = i_imagescalex;
            // Written as a negated "less than" so that a NaN scale is refused too. Scales 2 and 2
            // give k = 2; 2 and 3, or -1 and 1, show the message and the circle is made unscaled.
            if (!(std::fabs(i_imagescalex - i_imagescaley) < 0.0001f)) {
                ShowShapeError("Image scale for physics object using circle collision should not vary across axes: %s\n",
                               o.name);
                k = 1.0f;
            }
            desc.shape = kPhysicsShapeCircle;
            // Point 0 is the centre and the x of point 1 the radius. With s = 0.1, k = 2, a radius
            // of 16 and a centre of (8, 8), the radius becomes 3.2 and the offset (-16, -16): the
            // offset does not take the world scale.
            desc.radius = s * o.shapePoints[1].x * k;
            desc.offsetX = -k * o.shapePoints[0].x;
            desc.offsetY = -k * o.shapePoints[0].y;
        }
    }
    desc.linearDamping = o.linearDamping;
    desc.angularDamping = o.angularDamping;
    desc.sensor = o.sensor;
    desc.group = o.group;
    desc.density = o.density;
    desc.restitution = o.restitution;
    desc.friction = o.friction;
    desc.awake = o.awake;
    desc.kinematic = o.kinematic;
    // The description only borrows the points, which are freed right after this call, so
    // bindFixture must be done with them when it returns.
    g_InstanceWorld.bindFixture(world, this, desc);
    MemoryManager::Free(points);
}

// The old body goes before the new one is made, and its pointer is cleared even when no destroy
// function is installed. With a null world the old body stays, as CreatePhysicsBody then returns
// at once.
void CInstance::RecreatePhysicsBody(CPhysicsWorld* world)
{
    if (world != nullptr && i_physicsobject != nullptr) {
        if (g_InstanceWorld.destroyBody)
            g_InstanceWorld.destroyBody(world, i_physicsobject);
        i_physicsobject = nullptr;
    }
    if (i_object != nullptr && i_object->usesPhysics)
        CreatePhysicsBody(world);
}
