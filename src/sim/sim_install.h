// Start-up and end of the paths, motion planning and particles, and of what the world's
// passes reach above it.
#pragma once

// Empties the path and particle tables, installs the world's path, boundary-camera and
// particle links, and puts the potential-field settings back to their defaults (the start of
// every run).
void Sim_Install();
// The end of a run: every motion-planning grid and the search's storage go.
void Sim_Shutdown();
