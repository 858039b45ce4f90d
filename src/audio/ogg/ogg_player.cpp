// The Ogg player's threads, channels and main-thread side. The rule to keep: a channel field both
// sides touch is written, on either side, only under its thread's lock; the thread does its
// decoding and most AL work outside it.
#include "audio/ogg/ogg_player.h"

#include <vorbis/vorbisfile.h>

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <string>
#include <vector>

#include "audio/al/al_objects.h"
#include "audio/engine/sound.h"
#include "audio/engine/voice.h"
#include "audio/ogg/ogg_decode.h"
#include "core/system/clock.h"
#include "core/system/mutex.h"
#include "core/system/thread.h"
#include "core/memory/memory.h"
#include "core/streams/file_open.h"
#include "vm/calls/builtin_table.h"

using namespace ale;

namespace {

constexpr int32_t kHalf = 16384;
// The request bits of a channel's command byte. A pause is no request the thread takes: it is
// kept in the channel (`paused`) for as long as it holds.
constexpr uint8_t kPlay = 1, kLoop = 2, kStop = 8, kSeek = 16;
enum StreamState : int32_t { kIdle = 0, kOnce = 1, kLooping = 2, kDraining = 3 };

// One decoder slot. The streaming thread owns the decoder, the halves, the AL buffers and the
// stream state; every field the main thread also reads or writes (marked "shared") is written
// on either side only under the thread's lock. `source`, `sourceIndex` and `buffers` are fixed
// before the thread starts.
struct SOggChannel
{
    OggVorbis_File file{};
    bool open = false;
    int32_t rate = 0;
    int32_t channels = 0;
    uint8_t* halves = nullptr;
    int32_t half = 0;
    uint32_t buffers[2] = {};
    uint32_t source = 0;
    int32_t sourceIndex = -1;
    CSound* current = nullptr; // shared: the sound of the play the thread took last
    CSound* reading = nullptr; // shared: the sound of the open stream
    OggMemoryReader reader;
    int32_t state = kIdle;
    bool playing = false;        // shared
    bool paused = false;         // shared: the game's pause of the stream posted or playing
    uint8_t command = 0;         // shared
    CSound* pending = nullptr;   // shared
    int32_t mask = 1;            // shared: the listener mask of the last play posted
    int32_t buffersPlayed = 0;   // shared
    int32_t startOffsetMs = 0;   // shared: written when the thread takes a request
    float requestedTime = 0.0f;  // shared
};

struct COggThread
{
    std::string errors;
    bool quit = false;
    bool started = false;
    std::vector<SOggChannel> channels;
    std::vector<uint8_t> commands;
    int32_t index = -1;
    CMutex lock{"OggMutex"};
    CThread thread;

    void AddError(const char* format, ...) __attribute__((format(printf, 2, 3)))
    {
        char text[256];
        va_list args;
        va_start(args, format);
        std::vsnprintf(text, sizeof text, format, args);
        va_end(args);
        lock.Lock();
        if (errors.size() + std::string(text).size() < 2048)
            errors += text;
        lock.Unlock();
    }
};

struct OggPlayer
{
    std::vector<COggThread*> threads;
    int32_t threadCount = 4;
    int32_t channelCount = 0;
    std::vector<uint32_t> sources;
};
OggPlayer g_player;

void SleepMillis(int64_t ms)
{
    timespec ts{time_t(ms / 1000), long((ms % 1000) * 1000000)};
    nanosleep(&ts, nullptr);
}

// Stops the source and takes both stream buffers off it (the null buffer detaches the queue of a
// stopped source), so that they can be filled again.
void DetachBuffers(SOggChannel& c)
{
    alSourceStop(c.source);
    alSourcei(c.source, AL_BUFFER, 0);
}

// The sound whose data the channel's stream reads, told to the main thread, which keeps that
// data (a stream's sound, an audio group's file) until the stream is closed; the count of blocks
// played starts again with it.
void SetReading(COggThread* t, SOggChannel& c, CSound* sound)
{
    t->lock.Lock();
    c.reading = sound;
    c.buffersPlayed = 0;
    t->lock.Unlock();
}

void AddPlayed(COggThread* t, SOggChannel& c, int32_t blocks)
{
    t->lock.Lock();
    c.buffersPlayed += blocks;
    t->lock.Unlock();
}

// Starts the source on what is queued, as the game last asked: paused when it has paused the
// stream, also before the thread first started it. Under the lock, so that a pause or resume the
// main thread posts meanwhile is either seen here or acts on the started source; within one hold
// of the AL context, so that a paused start mixes nothing.
void StartSource(COggThread* t, SOggChannel& c)
{
    t->lock.Lock();
    {
        ALcLock hold;
        Audio_PlaySource(c.source, c.mask);
        if (c.paused)
            alSourcePause(c.source);
    }
    t->lock.Unlock();
}

void CloseStream(COggThread* t, SOggChannel& c)
{
    if (!c.open)
        return;
    DetachBuffers(c);
    ov_clear(&c.file);
    c.open = false;
    c.state = kIdle;
    SetReading(t, c, nullptr);
}

// The channel's stream is over. A play posted since the thread took this pass's requests is a
// newer sound on the same voice: its flag stands until that play has been carried out, or the
// tick would free the voice while the thread starts the new stream on its source.
void ClearPlaying(COggThread* t, SOggChannel& c)
{
    t->lock.Lock();
    if (!(c.command & kPlay))
        c.playing = false;
    t->lock.Unlock();
}

// Decodes up to one block into the current half and loads it into `buffer`; the bytes read.
int32_t FillBuffer(COggThread* t, SOggChannel& c, uint32_t buffer, bool looping)
{
    uint8_t* out = c.halves + c.half * kHalf;
    int32_t got = 0;
    int bitstream = 0;
    bool seekedEmpty = false;
    while (got < kHalf) {
        long n = ov_read(&c.file, reinterpret_cast<char*>(out + got), kHalf - got, 0, 2, 1, &bitstream);
        if (n < 0) {
            t->AddError("ov_read error: %d\n", int(n));
            got = 0;
            break;
        }
        if (n == 0) {
            // A looping stream that gives nothing right after a seek would spin for ever.
            if (!looping || seekedEmpty)
                break;
            int r = ov_raw_seek(&c.file, 0);
            if (r != 0) {
                t->AddError("ov_raw_seek error %d\n", r);
                break;
            }
            seekedEmpty = true;
            continue;
        }
        seekedEmpty = false;
        got += int32_t(n);
    }
    int32_t frame = 2 * c.channels;
    got -= got % frame;
    if (got > 0)
        alBufferData(buffer, c.channels == 1 ? AL_FORMAT_MONO16 : AL_FORMAT_STEREO16, out, got, c.rate);
    c.half ^= 1;
    return got;
}

bool OpenStream(COggThread* t, SOggChannel& c, CSound* sound)
{
    if (!sound)
        return false;
    if (sound->compressed && !sound->streamsFromFile) {
        c.reader = OggMemoryReader{sound->compressedData, sound->compressedLength, 0};
        int r = Ogg_OpenMemory(&c.file, &c.reader);
        if (r != 0) {
            t->AddError("ov_open_callbacks error %d\n", r);
            return false;
        }
    } else {
        FILE* f = sound->resolvedPath ? GameFiles_OpenStreamForReading(sound->resolvedPath) : nullptr;
        if (!f) {
            t->AddError("Could not open Ogg file %s\n", sound->resolvedPath ? sound->resolvedPath : "");
            return false;
        }
        int r = ov_open(f, &c.file, nullptr, 0);
        if (r != 0) {
            std::fclose(f);
            t->AddError("ov_open error %d\n", r);
            return false;
        }
    }
    const vorbis_info* info = ov_info(&c.file, -1);
    if (!info || info->channels < 1 || info->channels > 2 || info->rate < 1) {
        ov_clear(&c.file);
        t->AddError("ov_open error %d\n", -1);
        return false;
    }
    c.channels = info->channels;
    c.rate = int32_t(info->rate);
    c.open = true;
    SetReading(t, c, sound);
    return true;
}

// Fills both buffers from the stream's position and starts the source; false when nothing decoded.
bool Prime(COggThread* t, SOggChannel& c)
{
    bool looping = c.state == kLooping;
    c.half = 0;
    if (FillBuffer(t, c, c.buffers[0], looping) == 0)
        return false;
    int32_t count = FillBuffer(t, c, c.buffers[1], looping) > 0 ? 2 : 1;
    alSourceQueueBuffers(c.source, count, c.buffers);
    return true;
}

void Service(COggThread* t, SOggChannel& c, uint8_t command)
{
    // A stop replaces the byte, so with the play bit clear it is the last stop or play posted: a
    // seek added after it does not undo it. A play posted after a stop replaces the stop.
    if (!(command & kPlay) && (command & kStop)) {
        CloseStream(t, c);
        ClearPlaying(t, c);
        return;
    }
    if (command & kPlay) {
        CloseStream(t, c);
        if (!OpenStream(t, c, c.current)) {
            ClearPlaying(t, c);
            return;
        }
        c.state = (command & kLoop) ? kLooping : kOnce;
        alGetError();
        alSourcei(c.source, AL_BUFFER, 0);
        if (int32_t e = alGetError())
            t->AddError("AL Error %x detaching buffer", unsigned(e));
        alSourcei(c.source, AL_LOOPING, 0);
        if (int32_t e = alGetError())
            t->AddError("AL Error %x set looping to false", unsigned(e));
        if ((command & kSeek) && c.startOffsetMs > 0)
            ov_time_seek(&c.file, c.startOffsetMs / 1000.0);
        if (!Prime(t, c)) {
            CloseStream(t, c);
            ClearPlaying(t, c);
            return;
        }
        StartSource(t, c);
    } else if ((command & kSeek) && c.open) {
        DetachBuffers(c);
        SetReading(t, c, c.reading);
        ov_time_seek(&c.file, c.startOffsetMs / 1000.0);
        if (!Prime(t, c)) {
            CloseStream(t, c);
            ClearPlaying(t, c);
            return;
        }
        StartSource(t, c);
    }
    if (!c.open)
        return;
    int32_t processed = 0, played = 0;
    alGetSourcei(c.source, AL_BUFFERS_PROCESSED, &processed);
    for (int32_t i = 0; i < processed; ++i) {
        uint32_t b = 0;
        alSourceUnqueueBuffers(c.source, 1, &b);
        if (b == 0)
            break;
        ++played;
        if (c.state == kDraining || FillBuffer(t, c, b, c.state == kLooping) == 0)
            c.state = kDraining;
        else
            alSourceQueueBuffers(c.source, 1, &b);
    }
    if (played > 0)
        AddPlayed(t, c, played);
    int32_t state = 0;
    alGetSourcei(c.source, AL_SOURCE_STATE, &state);
    if (state == AL_STOPPED) {
        if (c.state == kDraining) {
            CloseStream(t, c);
            ClearPlaying(t, c);
        } else {
            StartSource(t, c);
        }
    }
}

int StreamThread(CThread* thread)
{
    auto* t = static_cast<COggThread*>(thread->GetUserData());
    for (;;) {
        int64_t t0 = Timing_GetTime();
        t->lock.Lock();
        bool quit = t->quit || thread->IsQuitRequested();
        for (size_t k = 0; k < t->channels.size(); ++k) {
            SOggChannel& c = t->channels[k];
            t->commands[k] = c.command;
            if (c.command) {
                c.current = c.pending;
                c.startOffsetMs = int32_t(c.requestedTime * 1000.0f);
            }
            c.command = 0;
        }
        t->lock.Unlock();
        if (auto hook = g_OggTakenHook.load(std::memory_order_acquire))
            for (size_t k = 0; k < t->channels.size(); ++k)
                if (t->commands[k])
                    hook(t->channels[k].sourceIndex, t->commands[k]);
        if (quit) {
            for (SOggChannel& c : t->channels) {
                CloseStream(t, c);
                ClearPlaying(t, c);
            }
            return 0;
        }
        for (size_t k = 0; k < t->channels.size(); ++k)
            if (t->commands[k] || t->channels[k].open)
                Service(t, t->channels[k], t->commands[k]);
        int64_t wait = 16 - (Timing_GetTime() - t0) / 1000;
        if (wait > 0)
            SleepMillis(wait);
    }
}

// The channels' AL buffers and halves, of a thread that is not running (a channel not yet
// made holds none).
void ReleaseChannels(COggThread* t)
{
    for (SOggChannel& c : t->channels) {
        alDeleteBuffers(2, c.buffers);
        MemoryManager::Free(c.halves);
    }
    t->channels.clear();
}

bool StartThread(COggThread* t, int32_t index)
{
    int32_t perThread = g_player.channelCount / g_player.threadCount;
    if (perThread < 1 || (perThread - 1) * g_player.threadCount + index >= int32_t(g_player.sources.size()))
        return false;
    t->channels.assign(size_t(perThread), SOggChannel{});
    t->commands.assign(size_t(perThread), 0);
    for (int32_t k = 0; k < perThread; ++k) {
        SOggChannel& c = t->channels[size_t(k)];
        c.sourceIndex = index + k * g_player.threadCount;
        c.source = g_player.sources[size_t(c.sourceIndex)];
        Audio_CheckALError("SOggChannel before alGenBuffers");
        alGenBuffers(2, c.buffers);
        Audio_CheckALError("SOggChannel alGenBuffers");
        c.halves = static_cast<uint8_t*>(MemoryManager::Alloc(2 * kHalf, __FILE__, __LINE__, false));
        // Refused for want of memory: the thread does not start and the sound is not played;
        // the play says so as any built-in refused memory does.
        if (!c.halves) {
            Function_ReportRefusal();
            ReleaseChannels(t);
            return false;
        }
    }
    t->index = index;
    t->quit = false;
    if (t->thread.Start(StreamThread, t) != 1) {
        std::printf("Error %d creating ogg thread\n", t->thread.GetError());
        ReleaseChannels(t);
        return false;
    }
    t->started = true;
    return true;
}

// The started thread serving a source, with its channel; null when none.
COggThread* ThreadFor(int32_t sourceIndex, bool start, SOggChannel** channel)
{
    if (sourceIndex < 0 || sourceIndex >= g_player.channelCount || g_player.threads.empty())
        return nullptr;
    COggThread* t = g_player.threads[size_t(sourceIndex % g_player.threadCount)];
    if (!t->started && (!start || !StartThread(t, sourceIndex % g_player.threadCount)))
        return nullptr;
    *channel = &t->channels[size_t(sourceIndex / g_player.threadCount)];
    return t;
}

void StopThread(COggThread* t)
{
    if (t->started) {
        t->lock.Lock();
        t->quit = true;
        t->lock.Unlock();
        t->thread.Stop();
        ReleaseChannels(t);
    }
    delete t;
}

// Whether a channel may still read a sound `match` picks: the stream it has open, or the sound of
// a play posted or taken and not yet over (the thread opens it, or is about to).
template <typename Match>
bool AnyChannelReads(Match match)
{
    bool reads = false;
    for (COggThread* t : g_player.threads) {
        if (!t->started)
            continue;
        t->lock.Lock();
        for (const SOggChannel& c : t->channels) {
            const bool requested = c.playing || c.command;
            reads = reads || (c.reading && match(c.reading)) ||
                    (requested && ((c.current && match(c.current)) || (c.pending && match(c.pending))));
        }
        t->lock.Unlock();
    }
    return reads;
}

} // namespace

std::atomic<OggTakenHook> g_OggTakenHook{nullptr};

void OggPlayer_Init(int32_t threads, const uint32_t* sources, int32_t count)
{
    OggPlayer_Clear();
    g_player.threadCount = std::max(threads, 1);
    g_player.channelCount = count - count % g_player.threadCount;
    g_player.sources.assign(sources, sources + std::max(count, 0));
    for (int32_t i = 0; i < g_player.threadCount; ++i)
        g_player.threads.push_back(new COggThread);
}

int32_t OggPlayer_PlaySound(int32_t sourceIndex, CSound* sound, bool loop, float startSeconds, int32_t mask)
{
    if (!sound || Ogg_FileMissing(sound))
        return -1;
    SOggChannel* c = nullptr;
    COggThread* t = ThreadFor(sourceIndex, true, &c);
    if (!t)
        return -1;
    t->lock.Lock();
    c->command = loop ? (kPlay | kLoop) : kPlay;
    c->mask = mask;
    if (startSeconds > 0.0f) {
        c->requestedTime = startSeconds;
        c->command |= kSeek;
    } else {
        c->requestedTime = 0.0f;
    }
    c->pending = sound;
    c->playing = true;
    c->paused = false;
    c->buffersPlayed = 0;
    t->lock.Unlock();
    return sourceIndex / g_player.threadCount;
}

void OggPlayer_Stop(int32_t sourceIndex)
{
    SOggChannel* c = nullptr;
    if (COggThread* t = ThreadFor(sourceIndex, true, &c)) {
        t->lock.Lock();
        c->command = kStop;
        t->lock.Unlock();
    }
}

void OggPlayer_SetPosition(int32_t sourceIndex, float seconds)
{
    SOggChannel* c = nullptr;
    if (COggThread* t = ThreadFor(sourceIndex, true, &c)) {
        t->lock.Lock();
        c->requestedTime = seconds;
        c->command |= kSeek;
        t->lock.Unlock();
    }
}

// A pause or resume is kept in the channel for the thread's next start of the source (a play
// not yet started, a seek, a refill after the source ran dry) and acts on the source at once when
// it plays the channel's stream: not while a play is posted that the thread has not taken, when
// the source still plays what the voice played before.
void OggPlayer_Pause(int32_t sourceIndex)
{
    SOggChannel* c = nullptr;
    COggThread* t = ThreadFor(sourceIndex, false, &c);
    if (!t)
        return;
    t->lock.Lock();
    c->paused = true;
    int32_t state = 0;
    alGetSourcei(c->source, AL_SOURCE_STATE, &state);
    if (!(c->command & kPlay) && state == AL_PLAYING)
        alSourcePause(c->source);
    t->lock.Unlock();
}

void OggPlayer_Resume(int32_t sourceIndex)
{
    SOggChannel* c = nullptr;
    COggThread* t = ThreadFor(sourceIndex, false, &c);
    if (!t)
        return;
    t->lock.Lock();
    c->paused = false;
    int32_t state = 0;
    alGetSourcei(c->source, AL_SOURCE_STATE, &state);
    if (!(c->command & kPlay) && state == AL_PAUSED)
        Audio_PlaySource(c->source, c->mask);
    t->lock.Unlock();
}

bool OggPlayer_IsPaused(int32_t sourceIndex)
{
    SOggChannel* c = nullptr;
    COggThread* t = ThreadFor(sourceIndex, false, &c);
    if (!t)
        return false;
    t->lock.Lock();
    const bool paused = c->paused;
    t->lock.Unlock();
    return paused;
}

bool OggPlayer_IsPlaying(int32_t sourceIndex)
{
    SOggChannel* c = nullptr;
    COggThread* t = ThreadFor(sourceIndex, false, &c);
    if (!t)
        return false;
    t->lock.Lock();
    bool playing = c->playing;
    t->lock.Unlock();
    return playing;
}

bool OggPlayer_ChannelPosition(int32_t sourceIndex, int32_t* buffersPlayed, float* startSeconds)
{
    SOggChannel* c = nullptr;
    COggThread* t = ThreadFor(sourceIndex, false, &c);
    if (!t)
        return false;
    t->lock.Lock();
    *buffersPlayed = c->buffersPlayed;
    *startSeconds = float(c->startOffsetMs) / 1000.0f;
    t->lock.Unlock();
    return true;
}

void OggPlayer_Tick()
{
    for (COggThread* t : g_player.threads) {
        if (!t->started)
            continue;
        t->lock.Lock();
        std::string errors;
        errors.swap(t->errors);
        t->lock.Unlock();
        if (!errors.empty())
            std::printf("(%d): %s", t->index, errors.c_str());
        for (SOggChannel& c : t->channels) {
            if (c.sourceIndex >= int32_t(g_Audio.voices.size()))
                break;
            CAudioVoice* v = g_Audio.voices[size_t(c.sourceIndex)];
            if (!v->active || !v->streamed)
                continue;
            // Freed only with no request outstanding: a posted stop, play or seek still has the
            // thread touch the source.
            t->lock.Lock();
            bool held = c.playing || c.command != 0;
            t->lock.Unlock();
            if (!held)
                Voice_Free(v);
        }
    }
    for (size_t i = g_Streams.size(); i-- > 0;) {
        CSound* s = g_Streams[i];
        if (!s || !s->destroyed)
            continue;
        bool held = AnyChannelReads([s](const CSound* x) { return x == s; });
        if (!held && g_AudioLink.soundHeld)
            held = g_AudioLink.soundHeld(s);
        if (!held) {
            for (COggThread* t : g_player.threads) {
                t->lock.Lock();
                for (SOggChannel& c : t->channels) {
                    if (c.current == s)
                        c.current = nullptr;
                    if (c.pending == s)
                        c.pending = nullptr;
                }
                t->lock.Unlock();
            }
            Sound_Free(s);
            g_Streams[i] = nullptr;
        }
    }
}

bool OggPlayer_ReadsGroup(int32_t group)
{
    return AnyChannelReads([group](const CSound* s) { return s->audioGroup == group; });
}

void OggPlayer_Clear()
{
    for (COggThread* t : g_player.threads)
        StopThread(t);
    g_player.threads.clear();
}

void OggPlayer_Install()
{
    g_AudioStreamLink.play = [](CSound* sound, CAudioVoice* voice, bool loop, float offset, int32_t mask) {
        return OggPlayer_PlaySound(voice->source, sound, loop, offset, mask);
    };
    g_AudioStreamLink.stop = [](CAudioVoice* v) { OggPlayer_Stop(v->source); };
    g_AudioStreamLink.pause = [](CAudioVoice* v) { OggPlayer_Pause(v->source); };
    g_AudioStreamLink.resume = [](CAudioVoice* v) { OggPlayer_Resume(v->source); };
    g_AudioStreamLink.paused = [](const CAudioVoice* v) { return OggPlayer_IsPaused(v->source); };
    g_AudioStreamLink.setPosition = [](CAudioVoice* v, float s) { OggPlayer_SetPosition(v->source, s); };
    g_AudioStreamLink.tick = OggPlayer_Tick;
    g_AudioStreamLink.clear = OggPlayer_Clear;
    g_AudioStreamLink.init = OggPlayer_Init;
}
