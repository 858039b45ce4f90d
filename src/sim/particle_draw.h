// Drawing of particle systems: each particle with its type's sprite, with the game file's
// embedded image for its shape, or with the shape's built-in texture through the vertex
// batch; the depth order of automatically drawn systems for games without layers; the shape
// textures' start-up and shut-down.
#pragma once

#include <cstdint>

// Draws the system in its draw order, whatever its automatic-draw flag (part_system_drawit).
void ParticleSystem_Draw(int32_t system);
// The same when automatic draw is on (what a particle-system layer element draws).
void ParticleSystem_AutoDraw(int32_t system);
// Draws the particles from index first to end (exclusive) by step.
void ParticleSystem_DrawRange(int32_t system, int32_t first, int32_t end, int32_t step);

// Games without layers: the greatest depth among automatically drawn systems (-1e9: none),
// the greatest such depth below d, and the drawing of every such system within 0.01 of d.
float ParticleSystem_GetMaxDepth();
float ParticleSystem_GetDepthBelow(float depth);
void ParticleSystem_DrawAtDepth(float depth);

// Start-up: shape n's texture from built-in image n + 1.
void Particle_CreateTextures();
// After the embedded images are read: the embedded image whose name contains a shape's name
// is drawn for that shape.
void Particle_FindShapeImages();
// Forgets the embedded shape images (a new game file).
void Particle_ForgetShapeImages();
// Program end: every system, type and shape texture goes.
void Particle_Shutdown();
