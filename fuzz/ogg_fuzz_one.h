// One fuzzing input through the Ogg Vorbis paths: the whole-sound decode, the stream info and
// a stream read in 16 KB blocks over the memory reader, looping once at its end. Shared by
// the libFuzzer target and the test that replays the corpus in the normal build.
#pragma once

#include <vorbis/vorbisfile.h>

#include <cstdint>
#include <vector>

#include "audio/al/al_device.h"
#include "audio/al/al_mixer.h"
#include "audio/al/al_objects.h"
#include "audio/engine/sound.h"
#include "audio/ogg/ogg_decode.h"

namespace ogg_fuzz {

inline void RunOne(const uint8_t* data, size_t size)
{
    using namespace ale;
    static ALCdevice_null device;
    ALCcontext* previous = alcGetCurrentContext();
    ALCcontext* context = alcCreateContext(&device);
    alcMakeContextCurrent(context);
    std::vector<uint8_t> bytes(data, data + size);

    CSound sound;
    sound.compressed = 1;
    sound.compressedData = bytes.data();
    sound.compressedLength = int32_t(bytes.size());
    if (uint32_t buffer = DecompressOgg(&sound))
        alBufferOwnData(buffer);
    Ogg_ReadInfo(&sound);

    OggMemoryReader reader{bytes.data(), int64_t(bytes.size()), 0};
    OggVorbis_File file;
    if (Ogg_OpenMemory(&file, &reader) == 0) {
        std::vector<char> block(16384);
        int bitstream = 0;
        bool looped = false;
        for (int blocks = 0; blocks < 64; ++blocks) {
            long n = ov_read(&file, block.data(), int(block.size()), 0, 2, 1, &bitstream);
            if (n < 0)
                break;
            if (n == 0) {
                if (looped || ov_raw_seek(&file, 0) != 0)
                    break;
                looped = true;
            }
        }
        ov_clear(&file);
    }
    alcMakeContextCurrent(previous);
    alcDestroyContext(context);
}

} // namespace ogg_fuzz
