// The system OpenAL library, opened at run time: its handle and the addresses of the calls
// the engine makes into it. Its own types are plain integers here; its headers are never used.
#pragma once

#include <cstdint>

namespace ale {

struct ALsysLibrary
{
    void* handle = nullptr;
    void* (*alcCreateContext)(void* device, const int32_t* attributes) = nullptr;
    void* (*alcOpenDevice)(const char* name) = nullptr;
    uint8_t (*alcMakeContextCurrent)(void* context) = nullptr;
    void (*alGenBuffers)(int32_t n, uint32_t* names) = nullptr;
    void (*alGenSources)(int32_t n, uint32_t* names) = nullptr;
    int32_t (*alGetError)() = nullptr;
    void (*alBufferData)(uint32_t buffer, int32_t format, const void* data, int32_t size, int32_t frequency) = nullptr;
    void (*alSourceQueueBuffers)(uint32_t source, int32_t n, const uint32_t* names) = nullptr;
    void (*alSourcePlay)(uint32_t source) = nullptr;
    void (*alSourceStop)(uint32_t source) = nullptr;
    void (*alGetSourcei)(uint32_t source, int32_t param, int32_t* out) = nullptr;
    void (*alSourceUnqueueBuffers)(uint32_t source, int32_t n, uint32_t* names) = nullptr;
    void (*alDeleteSources)(int32_t n, const uint32_t* names) = nullptr;
    void (*alDeleteBuffers)(int32_t n, const uint32_t* names) = nullptr;
    void (*alcDestroyContext)(void* context) = nullptr;
    uint8_t (*alcCloseDevice)(void* device) = nullptr;
    const char* (*alcGetString)(void* device, int32_t param) = nullptr;
    void (*alcGetIntegerv)(void* device, int32_t param, int32_t size, int32_t* out) = nullptr;
    void* (*alcCaptureOpenDevice)(const char* name, uint32_t frequency, int32_t format, int32_t size) = nullptr;
    uint8_t (*alcCaptureCloseDevice)(void* device) = nullptr;
    void (*alcCaptureStart)(void* device) = nullptr;
    void (*alcCaptureStop)(void* device) = nullptr;
    void (*alcCaptureSamples)(void* device, void* buffer, int32_t samples) = nullptr;
    // Beyond those: keeping the library from panning the finished mix again.
    uint8_t (*alIsExtensionPresent)(const char* name) = nullptr;
    void (*alSourcei)(uint32_t source, int32_t param, int32_t value) = nullptr;
};

// Opens the library once (the names of g_ALsysLibraryNames in order); null when neither
// loads. It stays loaded for the rest of the process.
ALsysLibrary* ALsys_Library();

} // namespace ale
