// The system OpenAL library link. Not loaded yet: every device falls back to the null device.
#include "audio/al/al_system_output.h"

#include "audio/al/al_device.h"

namespace ale {

const char* g_ALsysLibraryNames[2] = {"libopenal.so", "libopenal.so.1"};

ALCdevice_struct* ALsys_OpenOutputDevice() { return nullptr; }

ALCdevice_struct* ALsys_OpenCaptureDevice(const char*) { return nullptr; }

const char* ALsys_CaptureDeviceList() { return nullptr; }

} // namespace ale
