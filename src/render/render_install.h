// Plugs rendering into the game world at subsystem start: the frame hooks of the main loop,
// the render-state refresh of every step, the draw-state resets, the rendering built-in
// variables, and the start-up state of the circle table and the window.
#pragma once

void Render_Install();
