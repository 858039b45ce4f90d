// Until the parts above them start, instances see no tree, no room, no layers, no physics
// and no sprites.
#include "world/instances/instance_links.h"

#include "world/collision/bbox_sprite.h"

InstanceWorldLink g_InstanceWorld = {};
SpriteLink g_SpriteLink = {};
