// The "Particle.." group of built-in functions: particle types, systems, particles, emitters
// and the ready-made effects.
#pragma once

// Registers the group (the three layer built-ins only for version-2 games).
void Function_Particle_Init();
