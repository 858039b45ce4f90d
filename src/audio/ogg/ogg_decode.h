// Ogg Vorbis sounds: decoding a whole sound into an AL buffer, reading a stream's length and
// format, and the reader that serves Ogg bytes held in memory to the decoder.
#pragma once

#include <cstdint>

struct CSound;
struct OggVorbis_File;

// Decodes the sound's compressed bytes into a new AL buffer (16-bit, mono or stereo); 0 when
// the data is not a Vorbis stream of one or two channels at a rate above 0. The decoded block
// is the caller's to hand to the buffer (alBufferOwnData).
uint32_t DecompressOgg(CSound* sound);
// Finds a file sound's file in the bundle and keeps the path as its resolved path; false
// (with a message when `report`) when it is not there.
bool Ogg_ResolvePath(CSound* sound, bool report);
// Whether the Ogg player must refuse the sound: it streams from a file that was never found.
// Prints the refusal.
bool Ogg_FileMissing(const CSound* sound);
// Stores length (seconds), sample rate, channels and total samples of the sound's stream.
void Ogg_ReadInfo(CSound* sound);

// The decoder over `length` bytes at `data`; `position` is the read position it keeps.
struct OggMemoryReader
{
    const uint8_t* data = nullptr;
    int64_t length = 0;
    int64_t position = 0;
};
// ov_open_callbacks over the reader; the decoder's result (0 on success).
int Ogg_OpenMemory(OggVorbis_File* file, OggMemoryReader* reader);

// Most bytes a whole-sound decode may produce (guards against streams claiming huge lengths).
constexpr int64_t kOggDecodeCap = int64_t(256) * 1024 * 1024;
