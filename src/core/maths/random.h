// The script-visible random generator: WELL512 seeded through a linear congruential
// generator. Process-wide and unlocked (the main thread uses it). Seeded with 0 before main.
#pragma once

#include <cstdint>

// Stores the seed and refills the state from it; returns the seed.
int32_t Random_SetSeed(int32_t seed);
int32_t Random_GetSeed();

// One WELL512 step: the state word just written.
uint32_t Random_Next();

// Random_Next scaled to [0, 1), multiplied by limit unless limit is exactly 1.
double Random_Real(double limit);

// Random_Next modulo |n| (unsigned), 0 to |n| - 1; 0 for n = 0.
int32_t Random_Int(int32_t n);

// The random_use_old_version switch; the sequence does not depend on it.
void Random_SetOldVersion(bool on);
bool Random_IsOldVersion();
