// Hands room drawing the ways to draw sprites (instances without a draw event, the cursor) and,
// once they exist, backgrounds.
#pragma once

void RoomDrawAssets_Install();
