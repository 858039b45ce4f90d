// CD audio without a device.
#include "platform/system/cd_audio.h"

void CD_Init() {}
bool CD_Present() { return true; }
bool CD_Playing() { return false; }
int32_t CD_Number() { return 0; }
bool CD_Paused() { return false; }
int32_t CD_Track() { return 0; }
int32_t CD_Length() { return 0; }
// The track number is ignored, so no value is out of range.
int32_t CD_TrackLength(int32_t) { return 0; }
int32_t CD_Position() { return 0; }
int32_t CD_TrackPosition() { return 0; }
void CD_Play(int32_t, int32_t) {}
void CD_Stop() {}
void CD_Pause() {}
void CD_Resume() {}
// The position is not stored: CD_Position and CD_TrackPosition still answer 0 after a seek.
void CD_SetPosition(int32_t) {}
void CD_SetTrackPosition(int32_t) {}
void CD_OpenDoor() {}
void CD_CloseDoor() {}
