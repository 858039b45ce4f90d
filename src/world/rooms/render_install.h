// Plugs rendering into the game world at subsystem start: the frame hooks of the main loop,
// the render-state refresh of every step, the draw-state resets and the rendering built-in
// variables.
#pragma once

void Render_Install();

// Fills rendering's settings with the running game's answers: its step count, a pending room
// switch, the current room's size, which of its views draw to the window and their cameras,
// the instances cameras follow, camera scripts and their placeholder instance. Part of
// Render_Install; a test that drives rendering over world state it set itself calls it alone.
void Render_InstallWorldAnswers();

// Installs the loader hooks that make the game file's texture pages, and the window icon's
// PNG decoder.
void Images_Install();
