// The property map of a script object: slot number -> pooled 16-byte cell,
// made on first use with 8 entries, and the pool its cells come from.
#pragma once

#include <cstdint>

#include "core/memory/memory_bucket.h"
#include "core/containers/open_hash_map.h"

struct ScriptValue;

using PropertyMap = OpenHashMap<int32_t, ScriptValue*>;
using ObjectCellPoolType = CBucket<16u, 1048576u, false>;

constexpr int PROPERTY_MAP_INITIAL_CAPACITY = 8;

// Cells of every property map; takes no lock (main thread only).
extern ObjectCellPoolType ObjectCellPool;
