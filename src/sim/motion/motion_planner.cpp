// The linear and potential-field planners and the potential settings.
//
// The path forms collect their positions in a buffer with a running length summed exactly as
// the path sums its table, and write the path once at the end: the same points, table and
// lengths as adding each point to the path, without recomputing the whole path per point.
#include "sim/motion/motion_planner.h"

#include <cmath>

#include "world/collision/collision_query.h"
#include "world/instances/instance.h"

namespace {

constexpr double kPi = 3.1415927;
constexpr float kRouteSpeed = 100.0f;
// More consecutive potential steps than this that leave the path's length unchanged end the
// potential path.
constexpr int32_t kMaxUnchangedSteps = 100;

PotentialSettings s_settings;

bool Finite(float v) { return std::isfinite(v); }

bool FreeSpot(CInstance* instance, double px, double py, int32_t obstacle, bool checkAll)
{
    const float x = float(px), y = float(py);
    if (!Finite(x) || !Finite(y))
        return false;
    if (obstacle == kMotionAllInstances)
        return checkAll ? Command_PlaceEmpty(instance, x, y) : Command_PlaceFree(instance, x, y);
    return !Command_PlaceMeeting(instance, x, y, obstacle);
}

bool OnGoal(const CInstance* instance, float x, float y) { return instance->i_x == x && instance->i_y == y; }

void MoveTo(CInstance* instance, float x, float y)
{
    instance->SetDirection(Motion_Direction(double(x) - instance->i_x, double(y) - instance->i_y));
    instance->SetPosition(x, y);
}

// Where and how an instance stood before a path form ran it.
struct SavedPlace {
    float x, y, direction;

    explicit SavedPlace(const CInstance* instance)
        : x(instance->i_x), y(instance->i_y), direction(instance->i_direction) {}
    void Restore(CInstance* instance) const
    {
        instance->SetPosition(x, y);
        instance->SetDirection(direction);
    }
};

}  // namespace

void MotionRoute::Add(float x, float y)
{
    if (!points.empty())
        length += PathSegmentLength(points.back().x, points.back().y, x, y);
    points.push_back({x, y, kRouteSpeed});
}

void MotionRoute::WriteTo(CPath* path) const { path->AssignOpenLine(points.data(), int32_t(points.size())); }

// ---- settings ----

void Motion_PotentialSettings(float maxRotation, float rotateStep, float aheadFactor, bool onSpot)
{
    s_settings.maxRotation = maxRotation >= 1 ? maxRotation : 1;
    s_settings.rotateStep = rotateStep >= 1 ? rotateStep : 1;
    s_settings.aheadFactor = aheadFactor >= 1 ? aheadFactor : 1;
    s_settings.onSpot = onSpot;
}

const PotentialSettings& Motion_GetPotentialSettings() { return s_settings; }

void Motion_ResetPotentialSettings() { s_settings = PotentialSettings{}; }

// ---- directions ----

float Motion_Direction(double dx, double dy)
{
    if (dx != 0) {
        const double a = std::atan2(dy, dx) * 180.0 / kPi;
        return float(a <= 0 ? -a : 360.0 - a);
    }
    return dy > 0 ? 270.0f : dy < 0 ? 90.0f : 0.0f;
}

double Motion_AngleDifference(double a, double b)
{
    const auto wrap = [](double d) {
        d = std::fmod(d, 360.0);
        if (d < 0)
            d += 360.0;
        return d >= 360.0 ? d - 360.0 : d;
    };
    const double d = std::fabs(wrap(a) - wrap(b));
    return d > 180.0 ? 360.0 - d : d;
}

// ---- steps ----

bool Motion_LinearStep(CInstance* instance, float x, float y, float stepSize, int32_t obstacle, bool checkAll)
{
    if (instance == nullptr || !Finite(x) || !Finite(y) || !Finite(stepSize))
        return false;
    if (OnGoal(instance, x, y))
        return true;
    const double dx = double(x) - instance->i_x, dy = double(y) - instance->i_y;
    const double d = std::sqrt(dx * dx + dy * dy);
    const bool reached = d <= stepSize;
    const float tx = reached ? x : float(instance->i_x + dx * stepSize / d);
    const float ty = reached ? y : float(instance->i_y + dy * stepSize / d);
    if (FreeSpot(instance, tx, ty, obstacle, checkAll))
        MoveTo(instance, tx, ty);
    return reached;
}

bool Motion_PotentialTryDirection(float direction, CInstance* instance, float stepSize, int32_t obstacle,
                                  bool checkAll)
{
    if (instance == nullptr || !Finite(direction) || !Finite(stepSize))
        return false;
    if (Motion_AngleDifference(direction, instance->i_direction) > s_settings.maxRotation)
        return false;
    const double r = direction * kPi / 180.0;
    const double cx = std::cos(r), sy = std::sin(r);
    const double ahead = double(s_settings.aheadFactor) * stepSize;
    if (!FreeSpot(instance, instance->i_x + ahead * cx, instance->i_y - ahead * sy, obstacle, checkAll))
        return false;
    const double sx = instance->i_x + double(stepSize) * cx, sy2 = instance->i_y - double(stepSize) * sy;
    if (!FreeSpot(instance, sx, sy2, obstacle, checkAll))
        return false;
    instance->SetDirection(direction);
    instance->SetPosition(float(sx), float(sy2));
    return true;
}

bool Motion_PotentialStep(CInstance* instance, float x, float y, float stepSize, int32_t obstacle, bool checkAll)
{
    if (instance == nullptr || !Finite(x) || !Finite(y) || !Finite(stepSize))
        return false;
    if (OnGoal(instance, x, y))
        return true;
    const double dx = double(x) - instance->i_x, dy = double(y) - instance->i_y;
    if (std::sqrt(dx * dx + dy * dy) <= stepSize) {
        if (FreeSpot(instance, x, y, obstacle, checkAll))
            MoveTo(instance, x, y);
        return true;
    }
    const float goal = Motion_Direction(dx, dy);
    for (float offset = 0; offset < 180; offset += s_settings.rotateStep) {
        if (Motion_PotentialTryDirection(goal - offset, instance, stepSize, obstacle, checkAll) ||
            Motion_PotentialTryDirection(goal + offset, instance, stepSize, obstacle, checkAll))
            return false;
    }
    // An infinite rotation has no direction to turn to.
    const float turned = instance->i_direction + s_settings.maxRotation;
    if (s_settings.onSpot && Finite(turned))
        instance->SetDirection(turned);
    return false;
}

// ---- paths ----

bool Motion_LinearPath(CInstance* instance, CPath* path, float x, float y, float stepSize, int32_t obstacle,
                       bool checkAll)
{
    if (instance == nullptr || path == nullptr || !(stepSize > 0) || !Finite(stepSize) || !Finite(x) || !Finite(y))
        return false;
    const SavedPlace saved(instance);
    MotionRoute route;
    route.Add(instance->i_x, instance->i_y);
    bool reached = false;
    for (int32_t step = 0; step < kMotionPathStepLimit; ++step) {
        const float bx = instance->i_x, by = instance->i_y;
        if (Motion_LinearStep(instance, x, y, stepSize, obstacle, checkAll)) {
            route.Add(x, y);
            reached = true;
            break;
        }
        if (instance->i_x == bx && instance->i_y == by)
            break;
        route.Add(instance->i_x, instance->i_y);
    }
    route.WriteTo(path);
    saved.Restore(instance);
    return reached;
}

bool Motion_PotentialPath(CInstance* instance, CPath* path, float x, float y, float stepSize, float lengthFactor,
                          int32_t obstacle, bool checkAll)
{
    if (!(lengthFactor >= 1) || !Finite(lengthFactor) || instance == nullptr || path == nullptr ||
        !(stepSize > 0) || !Finite(stepSize) || !Finite(x) || !Finite(y))
        return false;
    const double dx = double(x) - instance->i_x, dy = double(y) - instance->i_y;
    const float direct = float(std::sqrt(dx * dx + dy * dy));
    const SavedPlace saved(instance);
    MotionRoute route;
    route.Add(instance->i_x, instance->i_y);
    bool reached = false;
    float previous = 0;
    int32_t unchanged = 0;
    for (int32_t step = 0; step < kMotionPathStepLimit; ++step) {
        if (Motion_PotentialStep(instance, x, y, stepSize, obstacle, checkAll)) {
            route.Add(x, y);
            reached = true;
            break;
        }
        route.Add(instance->i_x, instance->i_y);
        const float length = route.length;
        if (length > lengthFactor * direct)
            break;
        if (length == previous) {
            if (++unchanged > kMaxUnchangedSteps)
                break;
        } else {
            unchanged = 0;
        }
        previous = length;
    }
    route.WriteTo(path);
    saved.Restore(instance);
    return reached;
}
