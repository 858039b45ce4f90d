// Installation of the sprite subsystem's entries in the links of the layers below it: the
// collision record and mask tests of the instances, the sprite size of the built-in
// variables, the sprite table's look-up by name for named assets, and marking the instances
// of a changed sprite.
#pragma once

void Sprites_Install();
// The skeleton states' part of the link and what skeleton posing needs of the world.
void Skeletons_Install();
