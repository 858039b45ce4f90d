// Fixture templates: their table by id and their shapes as the built-ins set them up.
#include <memory>
#include <unordered_map>

#include "sim/physics/physics_body.h"
#include "vm/debug/vm_error.h"

namespace {

// A function-local static is built on first use, so the table is ready even if another file's
// static initialiser asks for it.
std::unordered_map<int32_t, std::unique_ptr<CPhysicsFixture>>& Table()
{
    static std::unordered_map<int32_t, std::unique_ptr<CPhysicsFixture>> table;
    return table;
}
// Clearing the table does not reset this counter, so an old id can't come to mean a newer fixture.
int32_t s_lastId = 0;

}  // namespace

// The table owns the template; the returned pointer is good until PhysicsFixture_Delete or
// PhysicsFixture_Clear.
CPhysicsFixture* PhysicsFixture_Create()
{
    auto f = std::make_unique<CPhysicsFixture>();
    f->id = ++s_lastId;
    CPhysicsFixture* p = f.get();
    Table()[p->id] = std::move(f);
    return p;
}

CPhysicsFixture* PhysicsFixture_Find(int32_t id)
{
    const auto it = Table().find(id);
    return it == Table().end() ? nullptr : it->second.get();
}

int32_t PhysicsFixture_Delete(int32_t id) { return Table().erase(id) != 0 ? 1 : 0; }

void PhysicsFixture_Clear() { Table().clear(); }

void CPhysicsFixture::SetCircleShape(float r)
{
    points.clear();
    pointCapacity = 0;
    shape = PhysicsShape::Circle;
    radius = r;
}

void CPhysicsFixture::SetBoxShape(float hw, float hh)
{
    points.clear();
    pointCapacity = 0;
    shape = PhysicsShape::Box;
    halfWidth = hw;
    halfHeight = hh;
}

void CPhysicsFixture::SetEdgeShape(float x1, float y1, float x2, float y2)
{
    points.assign({{x1, y1}, {x2, y2}});
    pointCapacity = 2;
    shape = PhysicsShape::Edge;
}

void CPhysicsFixture::SetPolygonShape()
{
    points.clear();
    pointCapacity = 8;
    shape = PhysicsShape::Polygon;
}

void CPhysicsFixture::SetChainShape(bool loop)
{
    points.clear();
    pointCapacity = 8;
    shape = PhysicsShape::Chain;
    chainLoop = loop;
}

// Adds a corner to a polygon or chain and returns false when it is refused. Other shapes take no
// points here, and a polygon stops at 8.
bool CPhysicsFixture::AddPoint(float x, float y)
{
    if (shape == PhysicsShape::Chain) {
        // Capacity is only a tracked number, growing by half when reached: 8, 12, 18, 27. The
        // vector manages its own storage.
        if (int32_t(points.size()) == pointCapacity)
            pointCapacity = pointCapacity * 3 / 2;
        points.push_back({x, y});
        return true;
    }
    if (shape != PhysicsShape::Polygon || points.size() >= 8)
        return false;
    points.push_back({x, y});
    const size_t n = points.size();
    if (n < 3)
        return true;
    // Every other corner must lie on the inner side of each edge. For (0,0), (1,0), (1,1) the
    // first edge gives 1*1 - 0*1 = 1 and passes; the reverse order gives -1 and is refused.
    for (size_t i = 0; i < n; ++i) {
        const b2Vec2 e = points[(i + 1) % n] - points[i];
        for (size_t j = 0; j < n; ++j) {
            if (j == i || j == (i + 1) % n)
                continue;
            const b2Vec2 r = points[j] - points[i];
            // Written as a negated comparison so that NaN coordinates fail too. The small
            // tolerance lets corners on a straight line through.
            if (!(e.x * r.y - e.y * r.x > -0.00001f)) {
                RuntimeError("ERROR: The polygon shape for fixture %d is concave or ordered anti-clockwise", id);
                // Taking the point back leaves the polygon as it was before the call, so further
                // points can still be tried.
                points.pop_back();
                return false;
            }
        }
    }
    return true;
}
