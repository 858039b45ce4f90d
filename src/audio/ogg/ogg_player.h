// The Ogg player: four streaming threads that decode streamed and compressed sounds in 16 KB
// blocks into two AL buffers per voice source, queued in turn; the main thread posts play,
// stop and seek requests and frees voices whose stream has ended.
#pragma once

#include <atomic>
#include <cstdint>

struct CSound;
struct CAudioVoice;

// Fills the engine's stream link with the player's operations.
void OggPlayer_Install();

// Threads serve sources t, t + 4, t + 8, ...; `count` sources in all (a multiple of 4).
void OggPlayer_Init(int32_t threads, const uint32_t* sources, int32_t count);
// The channel number within the source's thread, or -1.
int32_t OggPlayer_PlaySound(int32_t sourceIndex, CSound* sound, bool loop, float startSeconds, int32_t mask);
void OggPlayer_Stop(int32_t sourceIndex);
void OggPlayer_SetPosition(int32_t sourceIndex, float seconds);
// A pause holds from the moment it is asked, also for a play the thread has not yet started: that
// stream starts paused, at its start. A resume, or a new play on the channel, lifts it.
void OggPlayer_Pause(int32_t sourceIndex);
void OggPlayer_Resume(int32_t sourceIndex);
bool OggPlayer_IsPaused(int32_t sourceIndex);
// Prints the threads' messages, frees voices whose stream ended and destroyed streams no
// channel holds any more.
void OggPlayer_Tick();
// Ends every streaming thread and releases its channels.
void OggPlayer_Clear();
// Whether the source's channel is still playing (its request posted or its stream running).
bool OggPlayer_IsPlaying(int32_t sourceIndex);
// Whether a channel may still read a sound of the audio group: the stream it has open, or the
// sound of a play posted or taken and not yet over. The group's file stays until none does.
bool OggPlayer_ReadsGroup(int32_t group);
// Blocks the source's channel has finished since its stream opened, and its start offset.
bool OggPlayer_ChannelPosition(int32_t sourceIndex, int32_t* buffersPlayed, float* startSeconds);

// Called by a streaming thread for each request it has just taken (source index, command bits),
// before it acts on them; null in play. Tests hold the thread here.
using OggTakenHook = void (*)(int32_t sourceIndex, uint8_t command);
extern std::atomic<OggTakenHook> g_OggTakenHook;
