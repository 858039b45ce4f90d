// The runner's answers to the error reports of the interpreter: whether forms are shown,
// whether errors abort, the form itself and whether the game returns to a calling game.
#pragma once

// Fills those entries of the error report link. Run once at subsystem start.
void ErrorHost_Install();
