// Audio groups: sounds whose data lives in a file of their own ("audiogroup%d.dat" beside the
// game file), loaded and unloaded at run time. Loading reads and checks the file on the main
// thread and prepares the group's sounds on a loader thread; the audio tick marks the group
// loaded (posting the completion event) and releases an unloading group once no voice plays its
// sounds and no streaming channel or sync group reads them.
#pragma once

#include <cstdint>

// The table made by the AGRP chunk: `count` unloaded groups (ids 0 .. count - 1).
void AudioGroups_Create(int32_t count);
void AudioGroup_SetName(int32_t id, const char* name);
int32_t AudioGroups_Count();
// Stops every loader thread and frees every group with its file data.
void AudioGroups_Free();

// Every sound of the sound table joins the list of the group it names.
void AudioGroup_AssignSounds();
// One more sound of the group is prepared (loader thread).
void AudioGroup_CountPrepared(int32_t id);

bool AudioGroup_StartLoad(int32_t id);
bool AudioGroup_Unload(int32_t id);
bool AudioGroup_IsLoaded(int32_t id);
double AudioGroup_GetLoadProgress(int32_t id);
const char* AudioGroup_GetName(int32_t id);
void AudioGroup_Tick();
