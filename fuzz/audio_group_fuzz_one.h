// One fuzzing input as an audio-group file: group 1 of three sounds (a WAV, an Ogg decoded while
// playing, an Ogg decoded at load, audio indices 0..2) is loaded from the bytes, its loader
// thread prepares the sounds, each sound that made an AL buffer plays one mixed block on a
// silent device driven here, then everything is freed. Shared by the libFuzzer target and the
// test that replays the corpus in the normal build.
#pragma once

#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "audio/al/al_device.h"
#include "audio/al/al_mixer.h"
#include "audio/al/al_objects.h"
#include "audio/engine/sound.h"
#include "audio/engine/voice.h"
#include "sound/audio_groups.h"
#include "sound/sound_resources.h"
#include "world/run/startup_game_file.h"

namespace audio_group_fuzz {

inline ale::ALCdevice_null* Device()
{
    static ale::ALCdevice_null* device = [] {
        auto* d = new ale::ALCdevice_null;
        ale::ALu_InitPanning(d);
        return d;
    }();
    return device;
}

inline void RunOne(const uint8_t* data, size_t size)
{
    using namespace ale;
    // The group file lies beside a game file, in a folder made for this input and removed with it.
    char folder[] = "/tmp/rt_group_fuzz_XXXXXX";
    if (!mkdtemp(folder))
        return;
    const std::string file = std::string(folder) + "/audiogroup1.dat";
    if (FILE* f = std::fopen(file.c_str(), "wb")) {
        std::fwrite(data, 1, size, f);
        std::fclose(f);
    }
    const std::string savedGame = g_GameFile.name;
    g_GameFile.name = std::string(folder) + "/game.unx";
    const bool savedNoAudio = g_Audio.noAudio;
    g_Audio.noAudio = false;
    ALCcontext* previous = alcGetCurrentContext();
    ALCcontext* context = alcCreateContext(Device());
    alcMakeContextCurrent(context);

    AudioGroups_Create(2);
    const uint8_t kinds[] = {0, 102, 103};
    for (int32_t i = 0; i < 3; ++i) {
        auto* s = new CSound;
        s->audioGroup = 1;
        s->audioIndex = i;
        s->alBuffer = 0;
        s->compressed = kinds[i] == 102;
        s->decodeAtLoad = kinds[i] == 103;
        g_Sounds.push_back(s);
        g_SoundNames.push_back(nullptr);
    }
    AudioGroup_AssignSounds();
    // The loader thread has written every sound it prepares once the progress reads 100.
    if (AudioGroup_StartLoad(1))
        while (AudioGroup_GetLoadProgress(1) < 100.0) {
        }
    for (CSound* s : g_Sounds) {
        if (s->alBuffer <= 0 || s->compressed)
            continue;
        uint32_t source = 0;
        alGenSources(1, &source);
        alSourcei(source, AL_BUFFER, s->alBuffer);
        alSourcePlay(source);
        std::vector<int16_t> out(800 * 2);
        ALu_MixData(Device(), out.data(), 800);
        ALu_AdvanceSources(Device(), 800);
        alSourcei(source, AL_BUFFER, 0);
        alDeleteSources(1, &source);
    }
    AudioGroups_Free();   // joins the loader thread, then frees the file the buffers point into
    Audio_FreeSoundTable();
    alcMakeContextCurrent(previous);
    alcDestroyContext(context);
    g_Audio.noAudio = savedNoAudio;
    g_GameFile.name = savedGame;
    std::remove(file.c_str());
    rmdir(folder);
}

} // namespace audio_group_fuzz
