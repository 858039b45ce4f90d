// Keeps the OpenGL driver's modules loaded for the life of the process in sanitizer builds.
// The GL library unloads its driver when the last context and display go away; the leak
// checker then can neither name the driver's blocks nor see the driver's globals that still
// hold them, and reports them as leaks of an unknown module at exit.
#pragma once

// True in builds made with AddressSanitizer (the only builds where pinning is done).
bool GlDriver_PinningEnabled();

// Marks every shared object loaded at this moment as never to be unloaded (the driver and
// whatever it pulled in), whatever names the installed Mesa gives them. Does nothing outside
// sanitizer builds. Called once a context is current, so the driver is surely loaded.
void GlDriver_KeepLoaded();
