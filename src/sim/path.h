// Paths: an ordered list of control points (position and speed factor) and the polyline
// computed from them (straight, or a subdivided quadratic curve through the midpoints), with
// the cumulative distance at every entry. The table is rebuilt after every change so that the
// position lookups, which run every step for every instance on a path, only scan it.
#pragma once

#include <cstdint>
#include <vector>

// A control point; also the layout of a point in the game file (three floats, 12 bytes).
struct PathPoint {
    float x, y, speed;   // speed: percent of the follower's path speed
};

struct PathComputedPoint {
    float x, y, speed;
    float distance;      // along the polyline from the first entry
};

// The length of one segment of the computed polyline, in the single precision the table's
// distances are summed in: whoever keeps a running length of points it will write into a path
// gets the path's own distances by adding these in order.
inline float PathSegmentLength(float ax, float ay, float bx, float by)
{
    const float dx = bx - ax, dy = by - ay;
    return __builtin_sqrtf(dx * dx + dy * dy);
}

class CPath {
public:
    CPath() = default;

    // path_clear_points: no control points; kind, closed flag and precision stay.
    void Clear();
    // Takes kind, closed flag, precision and the points of another path.
    void Assign(const CPath& source);
    // Fills the path from its record of the game file; kind, closed and precision as stored.
    // The caller has checked that the n x 12 point bytes lie inside the file.
    void LoadFromChunk(int32_t kind, bool closed, int32_t precision, const uint8_t* points, int32_t count);

    // Kinds other than 0 and 1 become 0; the precision is clamped to 0..8.
    void SetKind(int32_t kind);
    void SetClosed(bool closed);
    void SetPrecision(int32_t precision);

    // The new point's index.
    int32_t AddPoint(float x, float y, float speed);
    // Indices outside the point list (0..count for an insert) change nothing.
    void InsertPoint(int32_t index, float x, float y, float speed);
    void ChangePoint(int32_t index, float x, float y, float speed);
    void DeletePoint(int32_t index);
    // Copies other's points behind this path's; a missing or empty other changes nothing.
    void Append(const CPath* other);
    // A straight open path of exactly these points, computed once: the same points, table,
    // length and time as clearing it, setting kind 0 and open, and adding them one by one, at
    // the cost of one recomputation. The precision stays; point storage is kept when it holds
    // them.
    void AssignOpenLine(const PathPoint* points, int32_t count);

    void Reverse();
    void Mirror();
    void Flip();
    void Rotate(float degrees);
    void Rescale(float xscale, float yscale);
    void Shift(float dx, float dy);

    // The control point, or the shared default (0, 0, speed 1) outside the list.
    const PathPoint& GetPoint(int32_t index) const;
    // The point at that fraction (clamped to 0..1) of the length; (0, 0, 100) for an empty table.
    void GetPosition(float fraction, float* x, float* y, float* speed) const;
    float GetX(float fraction) const;
    float GetY(float fraction) const;
    float GetSpeed(float fraction) const;

    float GetLength() const { return m_length; }
    float GetTime() const { return m_time; }
    int32_t GetCount() const { return int32_t(m_points.size()); }
    int32_t GetKind() const { return m_kind; }
    bool GetClosed() const { return m_closed; }
    int32_t GetPrecision() const { return m_precision; }
    const std::vector<PathComputedPoint>& Computed() const { return m_computed; }

    // draw_path: a line strip through the path, moved by (x, y) when absolute, else so that
    // its start lies at (x, y); in the draw colour at the drawing depth.
    void Draw(float x, float y, bool absolute) const;

private:
    void Compute();
    void ComputeLinear();
    void ComputeCurve();
    void SubdivideCurve(int32_t depth, PathPoint s, PathPoint k, PathPoint e);
    void AppendComputed(const PathPoint& p);
    // The centre of the control points' bounding box.
    void Centre(float* cx, float* cy) const;

    std::vector<PathPoint> m_points;
    std::vector<PathComputedPoint> m_computed;
    int32_t m_kind = 0;
    bool m_closed = true;
    int32_t m_precision = 4;
    float m_length = 0;
    float m_time = 0;
};
