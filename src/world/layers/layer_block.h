// The ROOM record's layer block: its check (before any room is built) and its reading into a
// stored room (CLayerManager::BuildRoomLayers).
#pragma once

#include <cstddef>
#include <cstdint>

// Checks the layer list at file offset `at` and everything it points at: counts and offsets
// inside the file, names that are texts, tile data of w x h words (w, h >= 0, sized in 64
// bits) inside the file and aligned. False with the reason written into `reason`.
bool LayerBlock_Check(uint32_t at, char* reason, size_t size);
