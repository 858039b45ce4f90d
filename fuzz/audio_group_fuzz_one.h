// One fuzzing input as an audio-group file and what a game does with its sounds while they
// play. The whole input is written as `audiogroup1.dat` beside a game file; the bytes past the
// file's FORM length (the word at offset 4, plus 8) are the operations. Group 1 holds three
// sounds (a WAV, an Ogg decoded while playing, an Ogg decoded at load: audio indices 0..2) and
// is loaded on its loader thread, over the audio engine started on a silent device that is
// mixed here, block by block; a fourth sound outside the group streams a copy of the group's
// streamed Ogg. The operations play the sounds (the streamed ones on the Ogg player's threads),
// stop, seek, pause and resume voices or sounds, unload and load the group, tick the engine and
// mix a block, or wait for the streaming threads to take a pass; an input without operations
// plays the WAV and the decoded Ogg and mixes a block. Everything is freed at the end (the
// engine shut down, its threads ended, the group's posted events dropped); each input gets its
// own folder, removed after it. Shared by the libFuzzer target and the test that replays the
// corpus in the normal build.
#pragma once

#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "audio/al/al_device.h"
#include "audio/al/al_mixer.h"
#include "audio/al/al_objects.h"
#include "audio/engine/sound.h"
#include "audio/engine/sound_properties.h"
#include "audio/engine/voice.h"
#include "data/ds_native.h"
#include "platform/system/async_request.h"
#include "platform/system/command_line.h"
#include "sound/audio_groups.h"
#include "sound/sound_resources.h"
#include "world/gamefile/options.h"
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

// The engine's switches and links as the input found them, put back at its end.
struct SavedEngine {
    std::string gameName = g_GameFile.name;
    bool commandLineAudio = g_CommandLine.audio;
    bool newAudioEngine = g_GameOptions.newAudioEngine;
    bool noAudio = g_Audio.noAudio;
    bool newAudio = g_Audio.newAudio;
    int32_t voiceLimit = g_Audio.voiceLimit;
    int32_t sourceCount = g_Audio.sourceCount;
    AudioLink link = g_AudioLink;
    ~SavedEngine()
    {
        g_GameFile.name = gameName;
        g_CommandLine.audio = commandLineAudio;
        g_GameOptions.newAudioEngine = newAudioEngine;
        g_Audio.noAudio = noAudio;
        g_Audio.newAudio = newAudio;
        g_Audio.voiceLimit = voiceLimit;
        g_Audio.sourceCount = sourceCount;
        g_AudioLink = link;
    }
};

// The last request on the asynchronous list, after which the events of the input are posted.
inline HTTP_REQ_CONTEXT* LastRequest()
{
    HttpMutexHold hold;
    HTTP_REQ_CONTEXT* last = g_pHttpHead;
    while (last && last->next)
        last = last->next;
    return last;
}

// Takes the events posted after `last` (the group's load events) off the list and frees them
// with their maps, so that no later game sees them.
inline void DropEventsAfter(HTTP_REQ_CONTEXT* last)
{
    HTTP_REQ_CONTEXT* r;
    {
        HttpMutexHold hold;
        HTTP_REQ_CONTEXT** link = last ? &last->next : &g_pHttpHead;
        r = *link;
        *link = nullptr;
    }
    while (r) {
        HTTP_REQ_CONTEXT* next = r->next;
        int32_t map = -1;
        if (r->complete)
            r->complete(r, r->userData, &map);
        if (map >= 0)
            DsMap_Destroy(map);
        if (r->cleanup)
            r->cleanup(r);
        r->resultMap = -1;
        delete r;
        r = next;
    }
}

// One engine tick and one mixed block of `frames`.
inline void Frame(int32_t frames)
{
    Audio_Tick();
    std::vector<int16_t> out(size_t(frames) * 2);
    ale::ALu_MixData(Device(), out.data(), frames);
    ale::ALu_AdvanceSources(Device(), frames);
}

// The group's load, carried to its end: the loader thread prepares the sounds, a tick then
// marks the group loaded. False when the file is refused.
inline bool LoadGroup()
{
    if (!AudioGroup_StartLoad(1))
        return false;
    while (!AudioGroup_IsLoaded(1)) {
        std::this_thread::sleep_for(std::chrono::microseconds(100));
        Audio_Tick();
    }
    return true;
}

// The operations: an operation byte, then its argument byte (a missing one reads as 0). A
// voice-or-sound argument names one of the last four voices played (0-3) or a sound (4-7); the
// sounds' ids start at `first`. At most 256 operations run and at most 8 waits, so that an input
// stays quick.
inline void RunOperations(const uint8_t* ops, size_t size, int32_t first)
{
    static const float kSeconds[] = {0, 0.01f, 0.05f, 0.2f, 1, 100, -1, 1e30f};
    static const int32_t kFrames[] = {800, 256, 4096, 1};
    int32_t voices[4] = {-1, -1, -1, -1};
    int32_t played = 0, waits = 0;
    size_t at = 0;
    const auto next = [&] { return at < size ? ops[at++] : uint8_t(0); };
    const auto target = [&](uint8_t b) { return b % 8 < 4 ? voices[b % 4] : first + b % 4; };
    for (int32_t count = 0; at < size && count < 256; ++count) {
        const uint8_t op = next();
        const uint8_t arg = next();
        switch (op % 12) {
        case 0: voices[played++ % 4] = Audio_PlaySimpleSound(first + arg % 4, 1, (arg & 4) ? 1 : 0); break;
        case 1: Audio_StopSound(target(arg)); break;   // stopped with its short fade
        case 2: Audio_StopVoice(Audio_FindVoice(voices[arg % 4]), true); break;
        case 3: Audio_SoundSetTrackPosition(target(arg), kSeconds[(arg >> 3) % 8]); break;
        case 4: Audio_PauseSound(target(arg)); break;
        case 5: Audio_ResumeSound(target(arg)); break;
        case 6:
            if (arg & 1)
                Audio_ResumeAll();
            else
                Audio_PauseAll();
            break;
        case 7: AudioGroup_Unload(1); break;
        case 8:
            if (arg & 1)
                LoadGroup();
            else
                AudioGroup_StartLoad(1);   // carried on by the ticks that follow
            break;
        case 9:
        case 10: Frame(kFrames[arg % 4]); break;
        case 11:
            // A pass of the streaming threads: a stream opens, a stop or seek is carried out.
            if (waits++ < 8)
                std::this_thread::sleep_for(std::chrono::milliseconds(20));
            break;
        }
    }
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
    // The operations follow the FORM chunk.
    uint32_t formLength = 0;
    if (size >= 8)
        std::memcpy(&formLength, data + 4, 4);
    const uint64_t formEnd = size >= 8 ? 8 + uint64_t(formLength) : uint64_t(size);
    static const uint8_t kPlayAndMix[] = {0, 0, 0, 2, 9, 0};
    const uint8_t* ops = formEnd < size ? data + formEnd : kPlayAndMix;
    const size_t opsSize = formEnd < size ? size_t(size - formEnd) : sizeof kPlayAndMix;

    SavedEngine saved;
    HTTP_REQ_CONTEXT* const lastRequest = LastRequest();
    g_GameFile.name = std::string(folder) + "/game.unx";
    ALCcontext* previous = alcGetCurrentContext();
    ALCcontext* context = alcCreateContext(Device());
    alcMakeContextCurrent(context);
    // The engine as a game with the newer audio system starts it, with eight sources (two for
    // each streaming thread), and the group's hooks as the runner installs them.
    g_CommandLine.audio = true;
    g_GameOptions.newAudioEngine = true;
    g_Audio.voiceLimit = 7;
    g_AudioLink.groupTick = AudioGroup_Tick;
    g_AudioLink.groupLoaded = AudioGroup_IsLoaded;
    g_AudioLink.freeGroups = AudioGroups_Free;
    Audio_Init();

    AudioGroups_Create(2);
    const int32_t first = int32_t(g_Sounds.size());
    const uint8_t kinds[] = {0, 102, 103};
    for (int32_t i = 0; i < 3; ++i) {
        auto* s = new CSound;
        s->audioGroup = 1;
        s->audioIndex = i;
        s->alBuffer = 0;
        s->compressed = kinds[i] == 102;
        s->decodeAtLoad = kinds[i] == 103;
        s->length = -1.0f;
        g_Sounds.push_back(s);
        g_SoundNames.push_back(nullptr);
    }
    AudioGroup_AssignSounds();
    // The sound outside the group streams a copy of the group's streamed Ogg, which stays while
    // the group is unloaded; the engine's shut-down ends its stream before the copy goes.
    std::vector<uint8_t> otherOgg;
    auto* other = new CSound;
    other->compressed = 1;
    other->length = -1.0f;
    g_Sounds.push_back(other);
    g_SoundNames.push_back(nullptr);
    const CSound* streamed = g_Sounds[size_t(first) + 1];
    if (LoadGroup() && streamed->compressedData) {
        otherOgg.assign(streamed->compressedData, streamed->compressedData + streamed->compressedLength);
        other->compressedData = otherOgg.data();
        other->compressedLength = int32_t(otherOgg.size());
    }
    RunOperations(ops, opsSize, first);

    Audio_Quit();   // ends the streams and the loader thread, then frees the groups and sounds
    AudioGroups_Free();
    Audio_FreeSoundTable();
    DropEventsAfter(lastRequest);
    alcMakeContextCurrent(previous);
    alcDestroyContext(context);
    std::remove(file.c_str());
    rmdir(folder);
}

} // namespace audio_group_fuzz
