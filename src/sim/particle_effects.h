// The twelve ready-made effects (explosion, ring, ellipse, firework, smoke, smoke rising, star,
// spark, flare, cloud, rain, snow), made on two private particle systems drawn below and above
// the instances, with private particle types, scaled to the frame rate.
#pragma once

#include <cstdint>

// Makes the effect of the kind (0-11) of size 0 small, 2 large, other medium, in the colour.
void Effect_Create(bool below, int32_t kind, float x, float y, int32_t size, int32_t colour);
// Frees the particles of both effect systems (effect_clear, and every room start).
void Effect_Clear();
// Makes the two systems when they are not there, and the effect types once.
void Effect_EnsureSystems();
// Forgets the systems and types (subsystem start).
void Effect_Reset();
// The speed factor: 30 divided by the game's rate or by the measured frames per second.
double Effect_SpeedFactor();
// The systems' indices (-1 before the first effect).
int32_t Effect_BelowSystem();
int32_t Effect_AboveSystem();
