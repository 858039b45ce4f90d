// Degrees and radians as the game sees them: every angle conversion uses the single-precision
// value of pi, widened where it computes in double precision.
#pragma once

constexpr float kPiFloat = 3.1415927f;
constexpr double kPiWidened = double(kPiFloat);   // 3.1415927410125732

inline double DegToRad(double degrees) { return degrees * kPiWidened / 180.0; }
inline double RadToDeg(double radians) { return radians * 180.0 / kPiWidened; }

// The float form: d x pi / 180, left to right in single precision.
inline float DegToRadFloat(float degrees) { return degrees * kPiFloat / 180.0f; }
