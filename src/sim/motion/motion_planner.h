// Step planners: move an instance toward a goal one step per call, either straight along the
// line (linear, stopping at obstacles) or turning away from obstacles within a limited
// rotation (potential field). The path forms repeat the step from the instance's position,
// record every position in a path and put the instance back where and as it was.
//
// Obstacles: kMotionAllInstances stands for every instance (solid ones only, or all of them
// with check all); any other value is an object index or instance id whose instances are the
// only obstacles. No NaN or infinity ever reaches an instance: a non-finite goal, step size
// or length factor changes nothing and answers false, and a spot whose coordinates are not
// finite is never free.
#pragma once

#include <cstdint>
#include <vector>

#include "sim/path.h"

class CInstance;

constexpr int32_t kMotionAllInstances = -3;
// The path forms give up (false) after this many steps; the path keeps what was recorded.
constexpr int32_t kMotionPathStepLimit = 100000;

// The positions a path form passes (speed 100 each) and the length the path will have up to
// the last one, summed as the path sums its table; written into the path once at the end.
struct MotionRoute {
    std::vector<PathPoint> points;
    float length = 0;

    void Add(float x, float y);
    // The path becomes straight and open with exactly these points.
    void WriteTo(CPath* path) const;
};

struct PotentialSettings {
    float maxRotation = 30;     // degrees a heading may differ from the current direction
    float rotateStep = 10;      // degrees between the headings tried
    float aheadFactor = 3;      // look-ahead distance in steps
    bool onSpot = true;         // turn by maxRotation when no heading works
};

// Stores the three numbers, each raised to 1 when below 1 (or not a number), and the flag.
void Motion_PotentialSettings(float maxRotation, float rotateStep, float aheadFactor, bool onSpot);
const PotentialSettings& Motion_GetPotentialSettings();
// Back to 30, 10, 3 and on (the start of every run).
void Motion_ResetPotentialSettings();

// The direction (degrees, 0 right, 90 up on a screen whose y axis points down) of the vector
// (dx, dy); 270 straight down, 90 straight up, 0 for no vector.
float Motion_Direction(double dx, double dy);
// The difference of two directions, 0..180.
double Motion_AngleDifference(double a, double b);

// True when the goal was within reach of this step (the instance moving there only when the
// spot is free); otherwise one step toward it when that spot is free.
bool Motion_LinearStep(CInstance* instance, float x, float y, float stepSize, int32_t obstacle, bool checkAll);
bool Motion_PotentialStep(CInstance* instance, float x, float y, float stepSize, int32_t obstacle, bool checkAll);
// Turns and moves the instance one step along direction when that heading is within the
// maximum rotation and both the look-ahead and the step spot are free.
bool Motion_PotentialTryDirection(float direction, CInstance* instance, float stepSize, int32_t obstacle,
                                  bool checkAll);

// True when the goal was reached; the path (straight, open) holds the positions passed.
bool Motion_LinearPath(CInstance* instance, CPath* path, float x, float y, float stepSize, int32_t obstacle,
                       bool checkAll);
// Also false at once for a length factor below 1, and when the path grows beyond factor times
// the direct distance or its length stays the same for more than 100 steps.
bool Motion_PotentialPath(CInstance* instance, CPath* path, float x, float y, float stepSize, float lengthFactor,
                          int32_t obstacle, bool checkAll);
