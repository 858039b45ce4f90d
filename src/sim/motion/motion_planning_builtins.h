// The motion-planning built-ins of the "Game.." group (mp_linear_step .. mp_grid_to_ds_grid).
#pragma once

// Registers the 21 names in the group's order.
void GameFns_RegisterMotionPlanning();
