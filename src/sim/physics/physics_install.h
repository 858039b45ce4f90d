// Start-up of physics: the world's links for rooms, instances, the frame step, the loader and
// the phy_ variables.
#pragma once

void Physics_Install();
