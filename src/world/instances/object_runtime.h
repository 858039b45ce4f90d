// Where the object runtime of object-globals games plugs into the game world.
#pragma once

// Installs the runtime: its start at header time, the "resource" object after loading, the
// accessors of new instances, and its hooks into the interpreter.
void ObjectRuntime_Install();
// The global "resource" object: each resource's name with its index (objects, scripts, rooms;
// the other kinds join as their tables arrive).
void JS_InitResourceObject();
