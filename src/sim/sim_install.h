// Start-up of the paths and of what the world's motion passes reach above it.
#pragma once

// Empties the path table and installs the world's path and boundary-camera links.
void Sim_Install();
