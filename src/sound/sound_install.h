// The sound layer's start-up: fills the loader's and the start-up's sound link, the audio
// engine's link to this layer and the finders of sounds by name, then installs the engine.
#pragma once

void Sound_Install();
// Only the loader's readers of the sound chunks and the reset (the loader's fuzzing harness).
void Sound_InstallReaders();

// The steps the link names (the start-up's order of them).
void Sound_InitHook();
bool Sound_PrepareStep();
void Sound_Quit();
void Sound_Shutdown();
