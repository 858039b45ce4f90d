// Sync groups: the group threads, their mixing and the operations scripts call.
#include "sound/sync_groups.h"

#include <vorbis/vorbisfile.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "audio/al/al_objects.h"
#include "audio/engine/audio_debug_draw.h"
#include "audio/engine/sound.h"
#include "audio/engine/voice.h"
#include "audio/ogg/ogg_decode.h"
#include "core/streams/file_open.h"
#include "core/system/console.h"
#include "core/system/thread.h"
#include "render/state/debug_overlay.h"
#include "sound/audio_groups.h"

using namespace ale;

namespace {

// Several Ogg sounds are decoded along one shared timeline and mixed into a single AL source, so
// they cannot drift apart. Each group has its own thread, which keeps two buffers queued and
// refills them as they finish. Script calls only set request flags or pending sounds under the
// group's lock; the thread picks them up on its next pass. Errors and a failed start travel back
// the same way, and SyncGroups_Tick prints them and destroys finished groups. SyncMixer runs the
// same decoding and mixing without a thread or a source.
constexpr int32_t kBlockSamples = kSyncBlockBytes / 2;
// Below this gain a member is not decoded.
constexpr float kAudible = 0.01f;

// While open, the decoder refers to the reader beside it, so a member must not move; the vector of
// members is sized once and never grows.
struct Member {
    CSound* pending = nullptr;   // added, not yet opened (main thread, under the lock)
    CSound* sound = nullptr;     // the member's sound from the first start on
    OggVorbis_File file{};
    OggMemoryReader reader;
    bool open = false;
    bool playing = false;
    // Gain reached at the end of the last block mixed, where the next block's ramp begins.
    float mixGain = 0.0f;
    // Length in samples per channel, the same unit as samplesQueued.
    int64_t total = 0;
    int32_t channels = 1;
    int32_t rate = 0;
    int16_t block[kBlockSamples];
};

// Shared between the thread that makes the calls and the group's own thread. The lock is not
// recursive, so nothing that takes it, such as AddError or CloseMember, may be called with it
// held.
struct SyncGroup {
    int32_t index = -1;
    bool looping = false;
    std::mutex lock;             // requests, pending sounds, the error text, the flags below
    CThread thread;
    // The owner sets quit to end the thread; the thread sets finished when a member fails to open.
    bool quit = false, finished = false;
    bool startRequest = false, stopRequest = false, pauseRequest = false, resumeRequest = false;
    // Follows the start and stop calls, not the source, so a paused group still counts as playing.
    bool playing = false;
    std::string error;
    // Can pass the capacity, so loops over members need a second bound.
    int32_t added = 0;
    std::vector<Member> members = std::vector<Member>(kSyncGroupCapacity);
    // The thread's own from here on.
    int32_t count = 0;
    // The timeline: frames mixed since the start. Each member's position is derived from it.
    int64_t samplesQueued = 0;
    // Atomic because Audio_SyncGroupGetTrackPos reads these two without the lock.
    std::atomic<int64_t> samplesPlayed{0};
    std::atomic<int32_t> rate{0};
    int32_t underruns = 0;
    uint32_t source = 0;
    uint32_t buffers[2] = {};
    int32_t format = AL_FORMAT_MONO16;
    int32_t blockFrames = kBlockSamples;
    int32_t half = 0;
    int16_t mix[2][kBlockSamples];
};

std::vector<SyncGroup*> g_groups;
int32_t g_debugGroup = -1;

SyncGroup* Get(int32_t g) { return g >= 0 && g < int32_t(g_groups.size()) ? g_groups[size_t(g)] : nullptr; }

void AddError(SyncGroup* g, const char* text)
{
    std::lock_guard<std::mutex> hold(g->lock);
    g->error += text;
}

// Compressed data in memory is read through the member's reader, anything else from the resolved
// path. On false no decoder or file is left open.
bool OpenMember(Member& m)
{
    CSound* s = m.sound;
    if (s->compressed && !s->streamsFromFile) {
        m.reader = OggMemoryReader{s->compressedData, s->compressedLength, 0};
        if (!s->compressedData || Ogg_OpenMemory(&m.file, &m.reader) != 0)
            return false;
    } else {
        FILE* f = s->resolvedPath ? GameFiles_OpenStreamForReading(s->resolvedPath) : nullptr;
        if (!f)
            return false;
        // On success the decoder owns the file and ov_clear closes it; on failure it is still ours
        // to close.
        if (ov_open(f, &m.file, nullptr, 0) != 0) {
            std::fclose(f);
            return false;
        }
    }
    const vorbis_info* info = ov_info(&m.file, -1);
    // The mix is 16-bit mono or stereo, so other channel counts are refused.
    if (!info || info->channels < 1 || info->channels > 2 || info->rate < 1) {
        ov_clear(&m.file);
        return false;
    }
    m.channels = info->channels;
    m.rate = int32_t(info->rate);
    m.total = ov_pcm_total(&m.file, -1);
    m.open = true;
    m.playing = true;
    return true;
}

// The sound pointer stays, so the next Start opens the member again.
void CloseMember(SyncGroup* g, Member& m)
{
    if (m.open)
        ov_clear(&m.file);
    m.open = false;
    std::lock_guard<std::mutex> hold(g->lock);
    m.playing = false;
}

// Decodes one block of the member and adds it into `out`; the bytes decoded.
int32_t DecodeAndMix(SyncGroup* g, Member& m, int16_t* out, bool looping)
{
    int32_t got = 0;
    char* into = reinterpret_cast<char*>(m.block);
    // ov_read hands out small pieces, so it is called until the block is full. A looping member
    // goes back to its beginning in mid-block, which leaves no gap at the seam.
    while (got < kSyncBlockBytes) {
        int section = 0;
        const long n = ov_read(&m.file, into + got, kSyncBlockBytes - got, 0, 2, 1, &section);
        if (n > 0) {
            got += int32_t(n);
            continue;
        }
        if (n < 0) {
            char text[64];
            std::snprintf(text, sizeof text, "ov_read error: %d\n", int(n));
            AddError(g, text);
            // Zero tells the caller to close the member.
            return 0;
        }
        if (!looping)
            break;
        const int r = ov_raw_seek(&m.file, 0);
        if (r != 0) {
            char text[64];
            std::snprintf(text, sizeof text, "ov_raw_seek error %d\n", r);
            AddError(g, text);
            break;
        }
    }
    if (got > 1) {
        // The gain moves from the last block's value to the current one across the block, which
        // avoids a click when it changes.
        const float g1 = Sound_Gain(m.sound);
        SyncGroup_MixInto(out, m.block, got / 2, m.mixGain, g1);
        m.mixGain = g1;
    }
    return got;
}

void MixChannels(SyncGroup* g, int16_t* out)
{
    for (int32_t i = 0; i < g->count; ++i) {
        Member& m = g->members[size_t(i)];
        if (!m.open || !m.playing || m.total <= 0)
            continue;
        // Both gains have to be low: a member fading out still gets one block to ramp down.
        if (m.mixGain < kAudible && Sound_Gain(m.sound) < kAudible)
            continue;
        // Position on the shared timeline: with 2500 frames queued and a length of 1000, the
        // member belongs at 500. The seek runs only when the decoder is elsewhere, for instance
        // after blocks skipped as silent.
        const int64_t p = g->samplesQueued % m.total;
        if (ov_pcm_tell(&m.file) != p)
            ov_pcm_seek(&m.file, p);
        if (DecodeAndMix(g, m, out, g->looping) == 0)
            CloseMember(g, m);
    }
}

void UnqueueAll(SyncGroup* g)
{
    // Stopping marks every queued buffer as processed; AL would refuse to unqueue them otherwise.
    alSourceStop(g->source);
    int32_t queued = 0;
    alGetSourcei(g->source, AL_BUFFERS_QUEUED, &queued);
    for (int32_t i = 0; i < queued; ++i) {
        uint32_t b = 0;
        alSourceUnqueueBuffers(g->source, 1, &b);
    }
}

void CloseAll(SyncGroup* g)
{
    for (Member& m : g->members)
        if (m.open)
            CloseMember(g, m);
    // With a count of 0 the thread does not take the stopped source for one that ran dry.
    g->count = 0;
}

void Start(SyncGroup* g)
{
    // Whatever a previous run left open is closed first: every member starts again at 0.
    CloseAll(g);
    // Mixing adds to what is there, so the blocks must begin as silence.
    std::memset(g->mix, 0, sizeof g->mix);
    g->samplesQueued = 0;
    g->samplesPlayed.store(0);
    {
        std::lock_guard<std::mutex> hold(g->lock);
        for (int32_t i = 0; i < kSyncGroupCapacity; ++i) {
            Member& m = g->members[size_t(i)];
            // Sounds added while the group plays wait here and join at the next start.
            if (m.pending) {
                m.sound = m.pending;
                m.pending = nullptr;
            }
            // Ends as the last used index plus one.
            if (m.sound)
                g->count = i + 1;
        }
    }
    for (int32_t i = 0; i < g->count; ++i) {
        Member& m = g->members[size_t(i)];
        if (!m.sound)
            continue;
        m.mixGain = Sound_Gain(m.sound);
        if (!OpenMember(m)) {
            AddError(g, "failed to open stream file!");
            std::lock_guard<std::mutex> hold(g->lock);
            // The thread ends on its next pass, and SyncGroups_Tick then destroys the group.
            g->finished = true;
            return;
        }
        // A member without samples has no timeline to keep in step with.
        if (m.total <= 0 || (Sound_Gain(m.sound) >= kAudible && DecodeAndMix(g, m, g->mix[0], true) == 0))
            CloseMember(g, m);
    }
    // The first member decides format and rate for the whole group; without one it is mono at
    // 44100 Hz.
    const Member& first = g->members[0];
    const int32_t channels = first.sound ? first.channels : 1;
    g->format = channels == 1 ? AL_FORMAT_MONO16 : AL_FORMAT_STEREO16;
    g->rate.store(first.rate > 0 ? first.rate : 44100);
    g->blockFrames = kBlockSamples / channels;
    alBufferData(g->buffers[0], g->format, g->mix[0], kSyncBlockBytes, g->rate.load());
    // Advanced before the second block is mixed, so that block continues where the first one
    // ended.
    g->samplesQueued += g->blockFrames;
    MixChannels(g, g->mix[1]);
    alBufferData(g->buffers[1], g->format, g->mix[1], kSyncBlockBytes, g->rate.load());
    g->samplesQueued += g->blockFrames;
    alSourceQueueBuffers(g->source, 2, g->buffers);
    alSourcePlay(g->source);
    // The source was created with gain 0 and becomes audible here.
    alSourcef(g->source, AL_GAIN, 1.0f);
    g->half = 0;
}

void Refill(SyncGroup* g, bool underrun)
{
    int32_t processed = 0;
    alGetSourcei(g->source, AL_BUFFERS_PROCESSED, &processed);
    for (int32_t i = 0; i < processed; ++i) {
        uint32_t b = 0;
        alSourceUnqueueBuffers(g->source, 1, &b);
        // A buffer counts as played once it leaves the queue; the part of the current one is added
        // from the source's offset by Audio_SyncGroupGetTrackPos.
        g->samplesPlayed.fetch_add(g->blockFrames);
        // Each AL buffer has its own mix block, found by comparing names.
        int16_t* out = g->mix[b == g->buffers[0] ? 0 : 1];
        std::memset(out, 0, kSyncBlockBytes);
        MixChannels(g, out);
        alBufferData(b, g->format, out, kSyncBlockBytes, g->rate.load());
        g->samplesQueued += g->blockFrames;
        alSourceQueueBuffers(g->source, 1, &b);
    }
    if (underrun) {
        // A source that ran out of buffers has stopped and does not resume by itself when new ones
        // are queued.
        alSourcePlay(g->source);
        ++g->underruns;
    }
}

int SyncThread(CThread* thread)
{
    auto* g = static_cast<SyncGroup*>(thread->GetUserData());
    for (;;) {
        bool quit, finished, start, stop, pause, resume;
        {
            // The requests are copied and cleared in one go, then handled without the lock,
            // because Start and the closing functions take it themselves.
            std::lock_guard<std::mutex> hold(g->lock);
            quit = g->quit;
            finished = g->finished;
            start = g->startRequest;
            stop = g->stopRequest;
            pause = g->pauseRequest;
            resume = g->resumeRequest;
            g->startRequest = g->stopRequest = g->pauseRequest = g->resumeRequest = false;
        }
        if (quit || finished) {
            UnqueueAll(g);
            CloseAll(g);
            return 0;
        }
        int32_t state = AL_INITIAL;
        // Read once, before the requests are handled, so the tests below see the state from before
        // this pass.
        alGetSourcei(g->source, AL_SOURCE_STATE, &state);
        if (start) {
            if (state == AL_PLAYING)
                AddError(g, "OggSyncThread already playing, ignoring new play request\n");
            else
                Start(g);
        }
        if (stop) {
            UnqueueAll(g);
            CloseAll(g);
        }
        // A source stopped without a request while members are in use has run dry, and Refill has
        // to start it again.
        if (state == AL_PLAYING || (state == AL_STOPPED && g->count > 0 && !stop))
            Refill(g, state == AL_STOPPED);
        if (pause && state == AL_PLAYING)
            alSourcePause(g->source);
        if (resume && state == AL_PAUSED)
            alSourcePlay(g->source);
        std::this_thread::sleep_for(std::chrono::milliseconds(start ? 1 : 16));
    }
}

void Destroy(size_t slot)
{
    SyncGroup* g = g_groups[slot];
    {
        std::lock_guard<std::mutex> hold(g->lock);
        // The lock is released before the join; holding it would leave the thread waiting for it
        // and the join waiting for the thread.
        g->quit = true;
    }
    g->thread.Join();
    if (!g->error.empty())
        DebugConsole->Output("(%d): %s", g->index, g->error.c_str());
    alSourceStop(g->source);
    // AL does not delete a buffer that is still attached to a source, so the queue is detached
    // first.
    alSourcei(g->source, AL_BUFFER, 0);
    alDeleteSources(1, &g->source);
    alDeleteBuffers(2, g->buffers);
    delete g;
    g_groups[slot] = nullptr;
}

} // namespace

void SyncGroup_MixInto(int16_t* out, const int16_t* in, int32_t count, float g0, float g1)
{
    for (int32_t k = 0; k < count; ++k) {
        // With g0 = 0, g1 = 1 and four samples the gains are 0, 0.25, 0.5 and 0.75; the next block
        // starts at 1. A sum such as 20000 + 20000 is cut to 32767 instead of wrapping.
        const float gain = g0 + (g1 - g0) * float(k) / float(count);
        const float v = float(in[k]) * gain + float(out[k]);
        out[k] = int16_t(std::clamp(v, -32767.0f, 32767.0f));
    }
}

int32_t Audio_CreateSyncGroup(bool looping)
{
    if (!Audio_On())
        return -1;
    size_t slot = 0;
    // The first empty slot is used again, so the number of a destroyed group can return for a new
    // one.
    while (slot < g_groups.size() && g_groups[slot])
        ++slot;
    if (slot == g_groups.size())
        g_groups.push_back(nullptr);
    auto* g = new SyncGroup;
    g->index = int32_t(slot);
    g->looping = looping;
    alGetError();
    alGenSources(1, &g->source);
    alGenBuffers(2, g->buffers);
    // Silent until Start has queued its buffers.
    alSourcef(g->source, AL_GAIN, 0.0f);
    alSourcei(g->source, AL_SOURCE_RELATIVE, 1);
    alSourcei(g->source, AL_DISTANCE_MODEL, AL_NONE);
    alSourcei(g->source, AL_SOURCE_FLAT, 1);
    Audio_CheckALError("Audio_CreateSyncGroup");
    g_groups[slot] = g;
    if (!g->thread.Start(SyncThread, g)) {
        DebugConsole->Output("Error %d creating ogg thread\n", g->thread.GetError());
        alDeleteSources(1, &g->source);
        alDeleteBuffers(2, g->buffers);
        delete g;
        g_groups[slot] = nullptr;
        return -1;
    }
    return int32_t(slot);
}

void Audio_DestroySyncGroup(int32_t group)
{
    if (Get(group))
        Destroy(size_t(group));
}

int32_t Audio_PlayInSyncGroup(int32_t group, int32_t soundId)
{
    if (!Audio_On())
        return -1;
    CSound* s = Audio_GetSound(soundId);
    if (!s) {
        DebugConsole->Output("Error: no sound exists for soundid %d\n", soundId);
        return -1;
    }
    // Members are decoded by the group's thread, so a sound held as plain samples cannot join.
    if (!s->IsStreamed()) {
        DebugConsole->Output("Error: cannot play uncompressed sounds in a sync group\n");
        return -1;
    }
    if (!AudioGroup_IsLoaded(s->audioGroup)) {
        DebugConsole->Output("%s: Audio Group %d is not loaded\n", Audio_SoundName(soundId), s->audioGroup);
        return -1;
    }
    // A member whose file is missing is refused here: at the group's start it would end the
    // whole group.
    if (s->streamsFromFile)
        Ogg_ResolvePath(s, false);
    if (Ogg_FileMissing(s))
        return -1;
    SyncGroup* g = Get(group);
    if (!g)
        return 0;
    std::lock_guard<std::mutex> hold(g->lock);
    // Past the capacity the count still grows and the caller gets the index, with the message.
    const int32_t index = g->added++;
    if (index >= kSyncGroupCapacity) {
        DebugConsole->Output("Too many sounds added to sync group, not adding this one.\n");
        return index;
    }
    // Start takes the sound over from here; until then the thread does not touch it.
    g->members[size_t(index)].pending = s;
    return index;
}

void Audio_StartSyncGroup(int32_t group)
{
    if (SyncGroup* g = Get(group)) {
        std::lock_guard<std::mutex> hold(g->lock);
        // A group without sounds ignores the call.
        if (g->added > 0) {
            g->startRequest = true;
            g->playing = true;
        }
    }
}

void Audio_StopSyncGroup(int32_t group)
{
    if (SyncGroup* g = Get(group)) {
        std::lock_guard<std::mutex> hold(g->lock);
        g->stopRequest = true;
        // Changes at once, while the thread silences the source on a later pass.
        g->playing = false;
    }
}

void Audio_PauseSyncGroup(int32_t group)
{
    if (SyncGroup* g = Get(group)) {
        std::lock_guard<std::mutex> hold(g->lock);
        g->pauseRequest = true;
    }
}

void Audio_ResumeSyncGroup(int32_t group)
{
    if (SyncGroup* g = Get(group)) {
        std::lock_guard<std::mutex> hold(g->lock);
        g->resumeRequest = true;
    }
}

double Audio_SyncGroupGetTrackPos(int32_t group)
{
    SyncGroup* g = Get(group);
    if (!g)
        return -1.0;
    // The rate is 0 until the first start.
    if (g->rate.load() <= 0)
        return 0.0;
    int32_t offset = 0;
    alGetSourcei(g->source, AL_SAMPLE_OFFSET, &offset);
    // At 44100 Hz, 88200 frames played and an offset of 22050 give 2.5 seconds. The value keeps
    // growing when the group loops.
    return double(g->samplesPlayed.load() + offset) / double(g->rate.load());
}

bool Audio_SyncGroupIsPlaying(int32_t group)
{
    SyncGroup* g = Get(group);
    if (!Audio_On() || !g)
        return false;
    std::lock_guard<std::mutex> hold(g->lock);
    return g->playing;
}

void Audio_SyncGroupDebug(int32_t group)
{
    g_debugGroup = group;
    // Replaces all the overlay flags, not just the one for sync groups.
    DebugOverlay_Flags() = group == -1 ? 0 : int(kOverlaySyncGroups);
}

void Audio_SyncGroupDebugDraw()
{
    SyncGroup* g = Get(g_debugGroup);
    if (!g || !g_AudioOverlayCalls.text)
        return;
    char line[256];
    std::snprintf(line, sizeof line, "Audio Sync Count %d Debug %d, %d channels, %d fails", int(g_groups.size()),
                  g->index, g->added, g->underruns);
    g_AudioOverlayCalls.text(10, 100, line, 0xFFFFFFFF);
    int32_t queued = 0;
    {
        // A bar per buffer queued on the group's source, then their count.
        ALcLock lock;
        const ALsource* source = lock.context ? ALc_FindSource(lock.context, g->source) : nullptr;
        if (source) {
            queued = source->queued;
            Audio_DrawQueueBars(source, 10, 114, 14, 0xFFFFFFFF);
        }
    }
    std::snprintf(line, sizeof line, "%d buffers queued", queued);
    g_AudioOverlayCalls.text(10, 128, line, 0xFFFFFFFF);
    std::lock_guard<std::mutex> hold(g->lock);
    for (int32_t i = 0; i < g->added && i < kSyncGroupCapacity; ++i) {
        const Member& m = g->members[size_t(i)];
        // A sound not yet taken over by a start is shown from its pending place.
        const CSound* s = m.sound ? m.sound : m.pending;
        std::snprintf(line, sizeof line, "Channel %d : %s : %lld bytes %d channels %d hz synclen %lld (%lld)", i,
                      s && s->fileName ? s->fileName : "NULL", (long long)(s ? s->compressedLength : 0), m.channels,
                      m.rate, (long long)m.total, (long long)(m.total > 0 ? g->samplesQueued % m.total : 0));
        g_AudioOverlayCalls.text(10, 142 + 14.0f * float(i), line, s && s->gain > kAudible ? 0xFF00FF00 : 0xFF0000FF);
    }
}

void SyncGroups_Tick()
{
    for (size_t i = 0; i < g_groups.size(); ++i) {
        SyncGroup* g = g_groups[i];
        if (!g)
            continue;
        bool finished;
        std::string error;
        {
            std::lock_guard<std::mutex> hold(g->lock);
            finished = g->finished;
            // Swapping empties the text under the lock, so each message is printed once and the
            // printing does not hold up the thread.
            error.swap(g->error);
        }
        if (!error.empty())
            DebugConsole->Output("(%d): %s", g->index, error.c_str());
        // Destroy takes the lock and joins the thread, so it runs after the block above has let
        // go.
        if (finished)
            Destroy(i);
    }
}

void SyncGroups_Free()
{
    for (size_t i = 0; i < g_groups.size(); ++i)
        if (g_groups[i])
            Destroy(i);
    g_groups.clear();
    g_debugGroup = -1;
}

// Members that are closed count as well, since a later start would open their sounds again.
bool SyncGroups_Hold(const CSound* sound)
{
    for (SyncGroup* g : g_groups) {
        if (!g)
            continue;
        std::lock_guard<std::mutex> hold(g->lock);
        for (const Member& m : g->members)
            if (m.sound == sound || m.pending == sound)
                return true;
    }
    return false;
}

// Checks pending sounds too: the next start would read their data.
bool SyncGroups_HoldGroup(int32_t audioGroup)
{
    for (SyncGroup* g : g_groups) {
        if (!g)
            continue;
        std::lock_guard<std::mutex> hold(g->lock);
        for (const Member& m : g->members)
            for (const CSound* s : {m.sound, m.pending})
                if (s && s->audioGroup == audioGroup)
                    return true;
    }
    return false;
}

uint32_t SyncGroup_Source(int32_t group)
{
    SyncGroup* g = Get(group);
    return g ? g->source : 0;
}

// A group used only for its members and timeline; its thread is never started and its source stays
// 0.
struct SyncMixer {
    SyncGroup group;
};

// The sounds are kept by pointer and must live until SyncMixer_Close. One that fails to open is
// left out and the rest still mix, unlike in Start, where it ends the group.
SyncMixer* SyncMixer_Open(CSound* const* sounds, int32_t count, bool looping)
{
    auto* m = new SyncMixer;
    SyncGroup* g = &m->group;
    g->looping = looping;
    g->count = std::min(count, kSyncGroupCapacity);
    for (int32_t i = 0; i < g->count; ++i) {
        Member& member = g->members[size_t(i)];
        member.sound = sounds[i];
        member.mixGain = Sound_Gain(sounds[i]);
        if (!OpenMember(member))
            member.sound = nullptr;
    }
    g->blockFrames = kBlockSamples / std::max(1, g->members[0].channels);
    return m;
}

// Writes kSyncBlockBytes to `out`. The timeline moves on after mixing, so the first call gives the
// block at position 0.
void SyncMixer_MixBlock(SyncMixer* m, int16_t* out)
{
    std::memset(out, 0, kSyncBlockBytes);
    MixChannels(&m->group, out);
    m->group.samplesQueued += m->group.blockFrames;
}

// The decoders must be closed before the delete, because Member has no destructor that clears
// them.
void SyncMixer_Close(SyncMixer* m)
{
    CloseAll(&m->group);
    delete m;
}
