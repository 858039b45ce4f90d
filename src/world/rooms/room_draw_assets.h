// Hands room drawing the ways to draw sprites (instances without a draw event, the cursor),
// backgrounds and tiles, and whether a background exists.
#pragma once

void RoomDrawAssets_Install();
