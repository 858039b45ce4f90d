// Until the parts above them start, instances see no tree, no room, no layers, no physics
// and no sprites.
#include "world/instance_links.h"

#include "world/bbox_sprite.h"

InstanceWorldLink g_InstanceWorld = {};
SpriteLink g_SpriteLink = {};
