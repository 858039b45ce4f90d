// Hands the layer system its sprite and background facts and drawing (element animation,
// tile sets, background, sprite and tile elements).
#pragma once

void LayerAssets_Install();
