// Path constraints: bones laid along the path attachment their target slot shows. Points are
// placed at a position and spacings along the path (fixed distances, fractions of its length,
// or the bones' own lengths); a path without constant speed maps distance through its setup
// curve lengths, one with constant speed through lengths measured on the posed curves. Each
// bone then moves to its point and turns to the path's tangent or toward the next point
// (chain modes, which can also stretch it). Working space lives in the constraint's record,
// so a pose allocates nothing once it has run.
#include <cmath>

#include "assets/skeleton/runtime.h"

namespace {

constexpr float kDegRad = 3.1415927f / 180.0f;
constexpr float kPi = 3.1415927f;
constexpr int kSegments = 10;   // samples of a curve when measuring it

// The point (and the tangent's angle in radians) at fraction t of the cubic curve given by
// eight floats: start, start handle, end handle, end.
void CurvePoint(float t, const float* c, float* out)
{
    const float x1 = c[0], y1 = c[1], cx1 = c[2], cy1 = c[3], cx2 = c[4], cy2 = c[5], x2 = c[6], y2 = c[7];
    if (t < 1e-5f || std::isnan(t)) {
        out[0] = x1, out[1] = y1;
        out[2] = std::atan2(cy1 - y1, cx1 - x1);
        return;
    }
    const float u = 1 - t, uu = u * u, tt = t * t, ut = u * t;
    const float x = x1 * uu * u + cx1 * 3 * uu * t + cx2 * 3 * u * tt + x2 * tt * t;
    const float y = y1 * uu * u + cy1 * 3 * uu * t + cy2 * 3 * u * tt + y2 * tt * t;
    out[0] = x, out[1] = y;
    // The tangent runs from the second de Casteljau level's first point to the curve's point.
    out[2] = std::atan2(y - (y1 * uu + cy1 * 2 * ut + cy2 * tt), x - (x1 * uu + cx1 * 2 * ut + cx2 * tt));
}

// A point on the straight line from (x, y) in the direction of (dx, dy), `distance` along.
void LinePoint(float x, float y, float dx, float dy, float distance, float* out)
{
    const float length = std::sqrt(dx * dx + dy * dy);
    const float k = length > 1e-6f ? distance / length : 0;
    out[0] = x + dx * k, out[1] = y + dy * k;
    out[2] = std::atan2(dy, dx);
}

// A curve's length measured over its segments; with `lengths`, the running length at the end
// of each segment.
float CurveLength(const float* c, float* lengths)
{
    float length = 0, at[3], last[2] = {c[0], c[1]};
    for (int i = 1; i <= kSegments; ++i) {
        CurvePoint(float(i) / kSegments, c, at);
        length += std::sqrt((at[0] - last[0]) * (at[0] - last[0]) + (at[1] - last[1]) * (at[1] - last[1]));
        if (lengths)
            lengths[i - 1] = length;
        last[0] = at[0], last[1] = at[1];
    }
    return length;
}

// Points x, y, angle (3 floats each) at the spaces' running sums along the path.
void Positions(const SkSkeleton& s, SkPath* p, const SkAttachment& path, const SkSlot& slot, size_t count)
{
    const SkPathData& d = *p->data;
    const bool closed = path.closed;
    const size_t knots = size_t(path.worldLength) / 6;
    const size_t curves = closed ? knots : knots - 1;
    std::vector<float>& world = p->world;
    world.resize(size_t(path.worldLength) + 4);
    SkVertices_World(path, slot, s, world.data());
    // A closed path's last curve ends at the first knot: its in-handle and knot follow on.
    for (int i = 0; i < 4; ++i)
        world[size_t(path.worldLength) + size_t(i)] = world[size_t(i)];
    const float* lengths;
    if (path.constantSpeed) {
        p->curves.resize(curves);
        float total = 0;
        for (size_t c = 0; c < curves; ++c)
            p->curves[c] = total += CurveLength(&world[c * 6 + 2], nullptr);
        lengths = p->curves.data();
    } else {
        lengths = path.lengths.data();
    }
    const float pathLength = lengths[curves - 1];
    std::vector<float>& spaces = p->spaces;
    if (d.spacingMode == kSkSpacingPercent)
        for (size_t i = 1; i < count; ++i)
            spaces[i] *= pathLength;
    float position = d.positionMode == kSkPositionPercent ? p->position * pathLength : p->position;
    std::vector<float>& out = p->positions;
    out.resize(count * 3);
    size_t curve = 0, measured = size_t(-1);
    p->segments.resize(kSegments);
    float* seg = p->segments.data();
    for (size_t i = 0; i < count; ++i) {
        position += spaces[i];
        float at = position;
        float* o = &out[i * 3];
        if (closed) {
            at = pathLength > 0 ? std::fmod(at, pathLength) : 0;
            if (at < 0)
                at += pathLength;
            curve = 0;
        } else if (at < 0) {
            LinePoint(world[2], world[3], world[4] - world[2], world[5] - world[3], at, o);
            continue;
        } else if (at > pathLength) {
            const size_t k = size_t(path.worldLength) - 4;
            LinePoint(world[k], world[k + 1], world[k] - world[k - 2], world[k + 1] - world[k - 1], at - pathLength, o);
            continue;
        }
        if (!(at <= pathLength))   // not a number
            at = 0;
        if (i > 0 && !closed && at < (curve > 0 ? lengths[curve - 1] : 0))
            curve = 0;
        while (curve + 1 < curves && at > lengths[curve])
            ++curve;
        const float start = curve > 0 ? lengths[curve - 1] : 0, span = lengths[curve] - start;
        const float* c = &world[curve * 6 + 2];
        float t = span > 0 ? (at - start) / span : 0;
        if (path.constantSpeed) {
            // Arc length to the curve's own parameter through its measured segments.
            if (measured != curve) {
                CurveLength(c, seg);
                measured = curve;
            }
            const float along = at - start;
            int k = 0;
            while (k + 1 < kSegments && along > seg[k])
                ++k;
            const float from = k > 0 ? seg[k - 1] : 0, width = seg[k] - from;
            t = (float(k) + (width > 0 ? (along - from) / width : 0)) / kSegments;
        }
        CurvePoint(t, c, o);
    }
}

}  // namespace

void SkPath_Apply(SkSkeleton* s, SkPath* p)
{
    const SkPathData& d = *p->data;
    const SkSlot& slot = s->slots[size_t(d.targetSlot)];
    const SkAttachment* path = slot.attachment;
    if (path == nullptr || path->kind != kSkPath || (p->rotateMix == 0 && p->translateMix == 0))
        return;
    const size_t n = d.bones.size();
    const bool tangents = d.rotateMode == kSkRotateTangent, chainScale = d.rotateMode == kSkRotateChainScale;
    const size_t count = tangents ? n : n + 1;
    std::vector<float>& spaces = p->spaces;
    spaces.assign(count, 0);
    for (size_t i = 0; i + 1 < count; ++i) {
        const SkBone& b = s->bones[size_t(d.bones[i])];
        const float scale = std::sqrt(b.a * b.a + b.c * b.c);
        switch (d.spacingMode) {
        case kSkSpacingLength:
            spaces[i + 1] = b.data->length < 1e-5f ? 0 : (b.data->length + p->spacing) * scale;
            break;
        case kSkSpacingFixed:
            spaces[i + 1] = p->spacing * scale;
            break;
        case kSkSpacingPercent:
            spaces[i + 1] = p->spacing;
            break;
        }
    }
    Positions(*s, p, *path, slot, count);
    const float* points = p->positions.data();
    float offset = d.offsetRotation;
    const SkBone& pathBone = *slot.bone;
    const bool tip = offset == 0 && d.rotateMode == kSkRotateChain;
    if (pathBone.a * pathBone.d - pathBone.b * pathBone.c < 0)
        offset = -offset;
    float boneX = points[0], boneY = points[1];
    for (size_t i = 0; i < n; ++i) {
        SkBone& b = s->bones[size_t(d.bones[i])];
        b.worldX += (boneX - b.worldX) * p->translateMix;
        b.worldY += (boneY - b.worldY) * p->translateMix;
        b.applied = kSkAppliedStale;
        // The last bone of a tangent path has no next point: its own stands in.
        const float* next = i + 1 < count ? &points[(i + 1) * 3] : &points[i * 3];
        const float x = next[0], y = next[1], dx = x - boneX, dy = y - boneY;
        if (chainScale) {
            const float length = b.data->length * std::sqrt(b.a * b.a + b.c * b.c);
            if (length > 1e-5f) {
                const float k = (std::sqrt(dx * dx + dy * dy) / length - 1) * p->rotateMix + 1;
                b.a *= k, b.c *= k;
            }
        }
        boneX = x, boneY = y;
        if (p->rotateMix == 0)
            continue;
        float r;
        if (tangents)
            r = points[i * 3 + 2];
        else if (spaces[i + 1] == 0)
            r = next[2];
        else
            r = std::atan2(dy, dx);
        r -= std::atan2(b.c, b.a);
        if (tip) {
            // Chains move each next bone to this one's tip.
            const float c = std::cos(r), sn = std::sin(r), length = b.data->length;
            boneX += (length * (c * b.a - sn * b.c) - dx) * p->rotateMix;
            boneY += (length * (sn * b.a + c * b.c) - dy) * p->rotateMix;
        } else {
            r += offset * kDegRad;
        }
        r = std::remainder(r, 2 * kPi) * p->rotateMix;
        const float c = std::cos(r), sn = std::sin(r);
        const float a = b.a, bb = b.b, cc = b.c, dd = b.d;
        b.a = c * a - sn * cc;
        b.b = c * bb - sn * dd;
        b.c = sn * a + c * cc;
        b.d = sn * bb + c * dd;
    }
}
