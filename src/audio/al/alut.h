// Start-up and shut-down of the AL engine in the manner of the ALUT utility interface, and the
// RIFF/WAVE reader that turns a file image in memory into an AL buffer without copying.
#pragma once

#include <cstdint>

namespace ale {

// Both arguments given or both missing; opens the output device and makes a context current.
bool alutInit(int* argc, char** argv);
bool alutExit();
// The name of a buffer over the image's "data" chunk, 0 when the image is not a PCM WAV the
// engine plays. The image must outlive the buffer.
uint32_t alutCreateBufferFromFileImage(const void* image, int32_t length);

} // namespace ale
