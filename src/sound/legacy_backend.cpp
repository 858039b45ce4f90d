// The legacy back end's sounds, volumes and music requests.
#include "sound/legacy_backend.h"

#include <algorithm>
#include <cstring>

#include "audio/al/al_objects.h"
#include "audio/al/alut.h"
#include "audio/engine/sound_properties.h"
#include "audio/engine/voice.h"
#include "core/system/console.h"
#include "sound/legacy_sounds.h"

using namespace ale;

// Plays short sounds and music requests through OpenAL. A loaded WAV image becomes one buffer
// attached to four sources, and playing it takes the next source in turn. Volume changes are
// stored as a step and a frame count, which the per-frame tick applies to the sounds in the legacy
// slot table and to the music. Music requests are recorded by name in the shared state below and
// passed on to the music player. Initialisation must come before the tick does any work, and most
// calls return early while audio is off.
SoundHardwareState g_SoundHardware;

namespace {

// Kept until the next call that sets it; the load copies it onto the buffer as a label.
std::string g_loadingName;

bool Off() { return g_Audio.noAudio; }

void CheckError()
{
    const int32_t error = alGetError();
    if (error != AL_NO_ERROR)
        DebugConsole->Output("AL Error : %08x(%d)\n", uint32_t(error), error);
}

} // namespace

void SoundHardware_SetLoadingName(const char* name) { g_loadingName = name ? name : ""; }

void SoundHardware_Init()
{
    if (Off())
        return;
    g_SoundHardware.started = true;
    g_SoundHardware.musicName.clear();
    // ALUT wants argument pointers, so it gets an argument count of zero and a list holding one
    // empty string and the closing null.
    int argc = 0;
    char empty[1] = {0};
    char* argv[] = {empty, nullptr};
    alutInit(&argc, argv);
    CheckError();
}

void SoundHardware_Quit()
{
    if (Off() || !g_SoundHardware.started)
        return;
    // The order matters: the music and the slots delete their sources and buffers while the AL
    // context still exists, and alutExit comes last because it destroys that context.
    Music_Shutdown();
    LegacySlots_Clear();
    Audio_Quit();
    alutExit();
    g_SoundHardware.started = false;
    g_SoundHardware.musicName.clear();
    g_SoundHardware.musicVolume = 1.0f;
    g_SoundHardware.musicRampFrames = 0;
}

HardwareSound* SoundHardware_Load(const uint8_t* image, int32_t length)
{
    if (Off())
        return nullptr;
    // Clears an error left by earlier calls, so the check after the creation reports only this
    // load.
    alGetError();
    const uint32_t buffer = alutCreateBufferFromFileImage(image, length);
    if (buffer == 0) {
        DebugConsole->Output("error on loading sfx\n");
        return nullptr;
    }
    const int32_t error = alGetError();
    if (error != AL_NO_ERROR) {
        DebugConsole->Output("AL error on load %08x(%d)\n", uint32_t(error), error);
        // The buffer has no owner yet at this point, so it is deleted here or it would leak.
        alDeleteBuffers(1, &buffer);
        return nullptr;
    }
    auto* s = new HardwareSound;
    s->buffer = buffer;
    alGenSources(4, s->sources);
    CheckError();
    // The four sources share the one buffer as a static attachment, not as a queue, so each can be
    // replayed without attaching it again.
    for (uint32_t source : s->sources) {
        alSourcei(source, AL_BUFFER, int32_t(buffer));
        CheckError();
    }
    alBufferSetName(buffer, g_loadingName.c_str());
    CheckError();
    return s;
}

void SoundHardware_Free(HardwareSound* sound)
{
    if (!sound)
        return;
    // AL refuses to delete a buffer that is still attached to a source, so each source is stopped
    // and detached before anything is deleted.
    for (uint32_t source : sound->sources) {
        alSourceStop(source);
        alSourcei(source, AL_BUFFER, 0);
    }
    alDeleteSources(4, sound->sources);
    alDeleteBuffers(1, &sound->buffer);
    alGetError();
    delete sound;
}

void SoundHardware_Play(HardwareSound* sound, bool loop)
{
    if (Off() || !sound)
        return;
    const uint32_t source = sound->sources[sound->nextSource];
    // The mask wraps the index after four sources: from 3, (3 + 1) & 3 gives 0. A fifth
    // overlapping play therefore restarts the first source and cuts off its copy.
    sound->nextSource = (sound->nextSource + 1) & 3;
    // The gain is set at each play because ramps skip sources that are not playing. A sound gain
    // of 0.5 under a master volume of 0.5 plays at 0.25.
    alSourcef(source, AL_GAIN, sound->gain * g_SoundHardware.masterVolume);
    CheckError();
    alSourcei(source, AL_LOOPING, loop ? 1 : 0);
    CheckError();
    alSourcePlay(source);
    CheckError();
}

void SoundHardware_Stop(HardwareSound* sound)
{
    if (Off() || !sound)
        return;
    for (uint32_t source : sound->sources)
        alSourceStop(source);
}

// One playing source of the four is enough; paused sources do not count.
bool SoundHardware_Playing(HardwareSound* sound)
{
    if (Off() || !sound)
        return false;
    for (uint32_t source : sound->sources) {
        int32_t state = 0;
        alGetSourcei(source, AL_SOURCE_STATE, &state);
        if (state == AL_PLAYING)
            return true;
    }
    return false;
}

// Answers false and changes nothing when no copy is playing. Pausing a source that is not playing
// has no effect in AL, so all four can be told.
bool SoundHardware_Pause(HardwareSound* sound)
{
    if (!SoundHardware_Playing(sound))
        return false;
    for (uint32_t source : sound->sources)
        alSourcePause(source);
    return true;
}

void SoundHardware_Resume(HardwareSound* sound)
{
    if (Off() || !sound)
        return;
    for (uint32_t source : sound->sources)
        alSourcePlay(source);
}

// Only stored here; the play call and the ramp in the tick multiply it in.
void SoundHardware_SetMasterVolume(float volume) { g_SoundHardware.masterVolume = volume; }

void SoundHardware_SetVolume(HardwareSound* sound, float volume, int32_t milliseconds)
{
    if (Off())
        return;
    // Turns the time into a number of ticks. The change is then split evenly: from 1.0 to 0.25 in
    // 3 ticks is a step of -0.25. Nothing is sent to AL until the tick runs.
    const int32_t frames = Audio_FadeTicks(milliseconds);
    if (!sound) {
        g_SoundHardware.musicStep = (volume - g_SoundHardware.musicVolume) / float(frames);
        g_SoundHardware.musicRampFrames = frames;
        return;
    }
    sound->gainStep = (volume - sound->gain) / float(frames);
    sound->rampFrames = frames;
}

void SoundHardware_PlayMP3(const char* name, bool loop)
{
    if (Off())
        return;
    if (!g_SoundHardware.musicName.empty()) {
        g_SoundHardware.musicName.clear();
        Music_Stop();
    }
    g_SoundHardware.musicName = name;
    DebugConsole->Output("OpenAL_PlayMP3: %s\n", name);
    Music_Play(name, loop);
}

void SoundHardware_PlayMIDI(const char* name, bool loop)
{
    if (Off())
        return;
    // "theme.mid" and "theme.midi" both become "theme.mp3": the extension is replaced whole.
    std::string music = name;
    // A dot counts as the start of an extension only if no slash follows it, so "a.b/theme"
    // becomes "a.b/theme.mp3" and not "a.mp3".
    const size_t dot = music.rfind('.');
    if (dot != std::string::npos && music.find('/', dot) == std::string::npos)
        music.resize(dot);
    music += ".mp3";
    if (!g_SoundHardware.musicName.empty()) {
        g_SoundHardware.musicName.clear();
        Music_Stop();
    }
    g_SoundHardware.musicName = music;
    DebugConsole->Output("OpenAL_PlayMP3: %s\n", music.c_str());
    Music_Play(music.c_str(), loop);
}

void SoundHardware_StopMusic()
{
    if (Off())
        return;
    g_SoundHardware.musicName.clear();
    Music_Stop();
}

void SoundHardware_PauseMP3()
{
    if (!Off())
        Music_Pause();
}

void SoundHardware_ResumeMP3()
{
    if (!Off())
        Music_Resume();
}

bool SoundHardware_PlayingMP3() { return !Off() && Music_IsActive(); }

// Refills the music first, then advances each sound's ramp and last the music's ramp by one step,
// so ramp length is counted in calls of this method.
void SoundHardware_Tick()
{
    if (Off() || g_Audio.suspended || !g_SoundHardware.started)
        return;
    Audio_CheckALError("SoundHardware::Tick");
    Music_Tick();
    const int32_t count = LegacySlots_Count();
    for (int32_t i = 0; i < count; ++i) {
        // Slots without a hardware sound, such as music slots, give null and are skipped.
        HardwareSound* s = LegacySlot_Sound(i);
        if (!s || s->rampFrames <= 0)
            continue;
        s->gain = std::clamp(s->gain + s->gainStep, 0.0f, 1.0f);
        --s->rampFrames;
        // Only playing sources need the new gain now; the others receive it when they are next
        // played.
        for (uint32_t source : s->sources) {
            int32_t state = 0;
            alGetSourcei(source, AL_SOURCE_STATE, &state);
            if (state == AL_PLAYING)
                alSourcef(source, AL_GAIN, s->gain * g_SoundHardware.masterVolume);
        }
    }
    if (g_SoundHardware.musicRampFrames > 0) {
        g_SoundHardware.musicVolume += g_SoundHardware.musicStep;
        --g_SoundHardware.musicRampFrames;
        Music_SetVolume(g_SoundHardware.musicVolume);
    }
}
