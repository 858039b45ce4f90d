// The layer system's item pools (kinds: 0 layers, else the element type).
#pragma once

#include <cstdint>

#include "world/layers/layer.h"

void LayerPools_MakeFirstBatches();
// An item of the kind, uninitialised; null only when memory ran out.
void* LayerPools_Take(int32_t kind);
void LayerPools_Give(int32_t kind, void* item);

// Fresh values: a layer with id -1, visible, no scripts or shader; an element of the type
// with id -1 and its type's defaults.
void ResetLayer(CLayer* layer);
void ResetElement(CLayerElement* element, int32_t type);
