// The start-up splash: when the bundle holds "splash.png", the image is shown stretched over
// the whole window for 180 frames after start-up, before the main loop takes over. While those
// frames run the splash-active flag is set, so that the modal dialog pump drains the X events
// once per frame even when the window was closed meanwhile.
#pragma once

// The splash of a run; nothing when the bundle has no "splash.png".
void Splash_Show();

// Draws one splash frame, reading the file and making its texture on the first call; a
// negative step frees both. A file that exists but cannot be read ends the process with
// status 1 after "Unable to load the splash file" on the standard error.
void Splash_Draw(int step);

// True while the splash frames run.
bool Splash_Active();
