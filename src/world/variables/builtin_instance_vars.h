// The instance built-in variables: position and motion, identity, alarms, flags and depth, the
// bounding box, sprite and image state, path and timeline state, the physics body's values,
// the layer, and a few values that do not depend on the instance (the maps of asynchronous,
// gesture and purchase events, delta_time). Their setters go through the instance's own
// operations, so that speeds, the bounding box, the collision queue and the depth order follow.
#pragma once

// Registers them in their fixed order; they take the registry's first indices.
void Variable_RegisterInstanceBuiltIns();
