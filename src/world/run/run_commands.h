// The operations behind the built-ins that create, change and destroy instances and that
// move between rooms or end and restart the game. Instance operations act at once on the
// running room; room and game commands only set the pending room code, which the tick acts
// on after the frame step.
#pragma once

#include <cstdint>

class CInstance;

// A new instance of the object at (x, y) (at the depth) in the running room, after its
// pre-create and create events; null (with a script error) for an object that does not exist,
// or when no room runs.
CInstance* Command_InstanceCreate(int32_t objectIndex, float x, float y);
// The same with speed and then direction set before the pre-create and create events run.
CInstance* Command_InstanceCreateMotion(int32_t objectIndex, float x, float y, float speed, float direction);
// A new instance in the running room with no report for a missing object (null then), after its
// pre-create and create events.
CInstance* Command_InstanceCreateQuiet(int32_t objectIndex, float x, float y);
CInstance* Command_InstanceCreateDepth(int32_t objectIndex, float x, float y, int32_t depth);
// The same on a layer of the running room, at the layer's depth, found by id or by name
// (ignoring case). An unknown id prints "Specified layer does not exist" on the debug console;
// an unknown name is a fatal script error. Both give null.
CInstance* Command_InstanceCreateLayer(int32_t objectIndex, float x, float y, int32_t layerId);
CInstance* Command_InstanceCreateLayerName(int32_t objectIndex, float x, float y, const char* layerName);
// The destroy and clean-up events once, then the instance is marked for removal.
void Command_Destroy(CInstance* instance);
// Rebinds the instance to the object; with perform, the destroy and clean-up events run
// before and the pre-create and create events after.
void Command_InstanceChange(CInstance* instance, int32_t objectIndex, bool perform);
void Command_PositionDestroy(float x, float y);
void Command_PositionChange(float x, float y, int32_t objectIndex, bool perform);
void Command_InstanceSprite(CInstance* instance, int32_t spriteIndex);

void Command_RoomGoto(int32_t room);
void Command_RoomGotoPrevious();
void Command_RoomGotoNext();
void Command_RoomRestart();
void Command_GameEnd();
void Command_GameRestart();

// The window's pixels as a PNG file in the save area (every pixel opaque); a null or empty
// name is reported (not fatal) and saves nothing.
void Command_ScreenSave(const char* fileName);

// Unpacks every entry of the archive into the destination directory (both already mapped
// game names); the first nameSlots entries' paths go into the slots of slotSize bytes of the
// name buffer. Entries that would land outside the destination are refused. Answers the
// number of entries, or 0 when the archive cannot be opened.
int32_t Command_ZipUnzip(const char* archive, const char* destination, int32_t nameSlots, int32_t slotSize,
                         char* names);
