// The system OpenAL library, loaded at run time: the output device that streams mixed blocks
// into it and the capture device that copies its recorded samples into a ring buffer.
#pragma once

#include <cstdint>

namespace ale {

struct ALCdevice_struct;

// An output device started on the system library, or null when the library, its device or
// its context cannot be had or its start fails (one line says why).
ALCdevice_struct* ALsys_OpenOutputDevice();
// A capture device recording 16000 Hz mono 16-bit, or null when the system device did not open.
ALCdevice_struct* ALsys_OpenCaptureDevice(const char* name);

// The library names tried in order; tests point them elsewhere.
extern const char* g_ALsysLibraryNames[2];

} // namespace ale
