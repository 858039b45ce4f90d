// CD audio: there is no CD device on this platform. A disc is always reported present and
// never playing; every query answers 0 and every command does nothing.
#pragma once

#include <cstdint>

void CD_Init();
bool CD_Present();
bool CD_Playing();
int32_t CD_Number();
bool CD_Paused();
int32_t CD_Track();
int32_t CD_Length();
int32_t CD_TrackLength(int32_t track);
int32_t CD_Position();
int32_t CD_TrackPosition();
void CD_Play(int32_t first, int32_t last);
void CD_Stop();
void CD_Pause();
void CD_Resume();
void CD_SetPosition(int32_t position);
void CD_SetTrackPosition(int32_t position);
void CD_OpenDoor();
void CD_CloseDoor();
