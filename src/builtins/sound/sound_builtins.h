// The "Sound.." group: the legacy sound, CD and multimedia-command built-ins, then the audio
// engine's; and the sound half of the resource group's sounds-and-fonts family.
#pragma once

// Function_Sound_Init: the 42 legacy names, then the engine's names (legacy_sound_builtins.cpp,
// audio_builtins.cpp and the buffer-sound and sync-group files).
void Function_Sound_Init();
void Sound_RegisterLegacyBuiltins();
void Sound_RegisterAudioBuiltins();

// sound_name .. audio_delete (resource_sounds.cpp).
void ResourceFns_RegisterSounds();
