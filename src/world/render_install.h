// Plugs rendering into the game world at subsystem start: the frame hooks of the main loop,
// the render-state refresh of every step, the draw-state resets and the rendering built-in
// variables.
#pragma once

void Render_Install();

// Installs the loader hooks that make the game file's texture pages, and the window icon's
// PNG decoder.
void Images_Install();
