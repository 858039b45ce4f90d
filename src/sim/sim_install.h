// Start-up and end of the paths and motion planning, and of what the world's motion passes
// reach above it.
#pragma once

// Empties the path table, installs the world's path and boundary-camera links, and puts the
// potential-field settings back to their defaults (the start of every run).
void Sim_Install();
// The end of a run: every motion-planning grid and the search's storage go.
void Sim_Shutdown();
