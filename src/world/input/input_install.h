// Plugs the input layer into the rest of the runner: the event pump's key and button
// handlers, the frame step's input phases, the built-in variables of input, the error
// report's and the game start's clearing, room end and the options file's virtual buttons.
#pragma once

void Input_Install();
