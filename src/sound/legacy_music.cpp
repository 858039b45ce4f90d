// The music player of the legacy back end: one Ogg Vorbis file streamed through two AL
// buffers on one source, decoded a little each frame.
#include <vorbis/vorbisfile.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstdio>
#include <cstring>

#include "audio/al/al_objects.h"
#include "core/streams/file_open.h"
#include "core/system/console.h"
#include "platform/files/bundle.h"
#include "sound/legacy_backend.h"

using namespace ale;

namespace {

// Streams one music track at a time from an Ogg Vorbis file to an AL source. A play request opens
// the file, fills two buffers with decoded 16-bit samples and starts the source. After that the
// per-frame tick decodes a small share into a staging area, refills the buffers the source has
// finished and queues them again. The tick also restarts a source that ran dry, or closes the file
// once no data is left. All of it works on one shared player state, whose AL objects are made at
// the first open and reused until shutdown.
constexpr int32_t kStageBytes = 32768;

struct MusicPlayer {
    // Belongs to the Vorbis decoder once the open succeeds, so it is not closed through this
    // pointer.
    FILE* file = nullptr;
    // Zero means no tick has run yet.
    int64_t lastTick = 0;
    // Bytes decoded into the stage but not yet given to a buffer, from 0 to kStageBytes.
    int32_t staged = 0;
    bool active = false;
    // True while the AL buffers and the source exist, which can be long after a track has ended.
    bool made = false;
    // Whether the latest fill produced a block. It lets the tick tell a source that ran dry from a
    // track that has ended.
    bool moreData = false;
    bool looping = false;
    // True while the decoder holds a stream that must be cleared; it keeps Close from clearing one
    // that was never opened.
    bool open = false;
    float gain = 1.0f;
    OggVorbis_File vorbis{};
    int32_t channels = 1;
    int32_t rate = 0;
    uint32_t buffers[2] = {};
    uint32_t source = 0;
    int32_t format = AL_FORMAT_MONO16;
    uint8_t stage[kStageBytes];
    // Each buffer's samples stay in a block of their own while the buffer is queued.
    uint8_t blocks[2][kStageBytes];
};

MusicPlayer g_music;

void CheckError()
{
    const int32_t error = alGetError();
    if (error != AL_NO_ERROR)
        DebugConsole->Output("OpenAL error: %d\n", error);
}

// A steady clock never steps back, so changing the system time cannot produce a negative elapsed
// time.
int64_t NowMs()
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// Reads into the stage until it holds `target` bytes; false on a decode error.
bool Decode(int32_t target, bool wrap)
{
    // ov_read may return fewer bytes than asked for, so it is called until the target is reached.
    // The arguments 0, 2, 1 ask for little-endian, 16-bit, signed samples.
    while (g_music.staged < target) {
        int section = 0;
        const long got = ov_read(&g_music.vorbis, reinterpret_cast<char*>(g_music.stage + g_music.staged),
                                 target - g_music.staged, 0, 2, 1, &section);
        if (got > 0) {
            g_music.staged += int32_t(got);
            continue;
        }
        if (got < 0) {
            DebugConsole->Output("ov_read error: %d\n", int(got));
            return false;
        }
        // At the end of a track that does not wrap, the stage may stay short of the target. That
        // still counts as success, and the caller looks at the staged count.
        if (!wrap || !g_music.looping)
            break;
        // Rewinding inside the loop puts the start of the track directly after its end in the same
        // block, so a looping track has no gap.
        const int error = ov_raw_seek(&g_music.vorbis, 0);
        if (error != 0) {
            DebugConsole->Output("ov_raw_seek error %d\n", error);
            break;
        }
    }
    return true;
}

int32_t BufferSlot(uint32_t buffer) { return buffer == g_music.buffers[0] ? 0 : 1; }

// Tops up what Update has already staged to a full block and uploads it. The last block of a track
// that does not loop may be shorter. False means a decode error or nothing left to play.
bool FillBuffer(uint32_t buffer)
{
    if (!Decode(kStageBytes, true))
        return false;
    if (g_music.staged == 0)
        return false;
    uint8_t* block = g_music.blocks[BufferSlot(buffer)];
    std::memcpy(block, g_music.stage, size_t(g_music.staged));
    alBufferData(buffer, g_music.format, block, g_music.staged, g_music.rate);
    g_music.staged = 0;
    CheckError();
    return true;
}

void Close()
{
    // Only processed buffers can be unqueued, and stopping the source marks all queued ones as
    // processed, so the stop must come first.
    alSourceStop(g_music.source);
    int32_t queued = 0;
    alGetSourcei(g_music.source, AL_BUFFERS_QUEUED, &queued);
    while (queued-- > 0) {
        uint32_t b = 0;
        alSourceUnqueueBuffers(g_music.source, 1, &b);
        CheckError();
    }
    if (g_music.open)
        ov_clear(&g_music.vorbis);   // closes the file
    g_music.open = false;
    g_music.file = nullptr;
}

bool Start()
{
    int32_t state = 0;
    alGetSourcei(g_music.source, AL_SOURCE_STATE, &state);
    if (state == AL_PLAYING)
        return true;
    // Drops bytes staged from an earlier track, which would otherwise be heard at the start of
    // this one.
    g_music.staged = 0;
    int32_t filled = 0;
    if (FillBuffer(g_music.buffers[0]))
        ++filled;
    // A track that does not loop and fits in the first block leaves nothing for this fill; the
    // count is then 1 and only the first buffer is queued.
    if (FillBuffer(g_music.buffers[1]))
        ++filled;
    if (filled == 0)
        return false;
    alSourceQueueBuffers(g_music.source, filled, g_music.buffers);
    alSourcePlay(g_music.source);
    g_music.moreData = true;
    return true;
}

bool Open(const std::string& path, bool loop)
{
    if (!g_music.made) {
        alGenBuffers(2, g_music.buffers);
        alGenSources(1, &g_music.source);
        CheckError();
        // A volume set before the source existed was only stored, so it is applied now.
        alSourcef(g_music.source, AL_GAIN, g_music.gain);
        g_music.made = true;
    }
    FILE* f = GameFiles_OpenStreamForReading(path.c_str());
    if (!f)
        return false;
    const int error = ov_open(f, &g_music.vorbis, nullptr, 0);
    if (error != 0) {
        // When ov_open fails the file still belongs to the caller and must be closed here; after a
        // success ov_clear closes it.
        std::fclose(f);
        DebugConsole->Output("Could not open Ogg stream: Error %d\n", error);
        return false;
    }
    g_music.file = f;
    g_music.open = true;
    const vorbis_info* info = ov_info(&g_music.vorbis, -1);
    g_music.channels = info ? info->channels : 0;
    g_music.rate = info ? int32_t(info->rate) : 0;
    // The two AL formats used here cover one or two channels, so other channel counts and a
    // missing rate are refused.
    if (g_music.channels < 1 || g_music.channels > 2 || g_music.rate < 1) {
        ov_clear(&g_music.vorbis);
        g_music.open = false;
        g_music.file = nullptr;
        DebugConsole->Output("Could not open Ogg stream: Error %d\n", -1);
        return false;
    }
    g_music.format = g_music.channels == 1 ? AL_FORMAT_MONO16 : AL_FORMAT_STEREO16;
    // Looping is known before the first fills, so a short track wraps from its first block.
    g_music.looping = loop;
    if (!Start()) {
        Close();
        return false;
    }
    g_music.active = true;
    DebugConsole->Output("playing %s\n", path.c_str());
    return true;
}

bool Update(int64_t elapsed)
{
    // Decodes about as much as was played since the last tick, rounded to a multiple of 256 bytes,
    // to spread the work over frames. For 16 ms of stereo at 44100 Hz, want is 2822, and (2822 +
    // 128) with the low bits cleared is 2816. The total never exceeds the stage.
    const int64_t want = int64_t(double(elapsed) * g_music.rate * g_music.channels * 2 * 0.001);
    const int32_t target = int32_t(std::min<int64_t>(kStageBytes, g_music.staged + ((want + 128) & ~int64_t(255))));
    while (g_music.staged < target) {
        int section = 0;
        const long got = ov_read(&g_music.vorbis, reinterpret_cast<char*>(g_music.stage + g_music.staged),
                                 target - g_music.staged, 0, 2, 1, &section);
        // The end of the track is not handled here; FillBuffer decodes the rest and wraps if the
        // track loops.
        if (got <= 0)
            break;
        g_music.staged += int32_t(got);
    }
    int32_t processed = 0;
    alGetSourcei(g_music.source, AL_BUFFERS_PROCESSED, &processed);
    while (processed-- > 0) {
        uint32_t b = 0;
        alSourceUnqueueBuffers(g_music.source, 1, &b);
        CheckError();
        g_music.moreData = FillBuffer(b);
        // A buffer that got no data stays off the queue, so the source can run out and stop.
        if (g_music.moreData) {
            alSourceQueueBuffers(g_music.source, 1, &b);
            CheckError();
        }
    }
    return g_music.moreData;
}

} // namespace

std::string Music_Path(const char* name)
{
    std::string path;
    // A name starting with a slash or backslash is used as given; others are lowercased and placed
    // under the bundle prefix.
    if (name[0] == '/' || name[0] == '\\') {
        path = name;
    } else {
        path = GetBundlePrefix();
        for (const char* p = name; *p; ++p)
            path += char(std::tolower(static_cast<unsigned char>(*p)));
    }
    const size_t nameLength = std::strlen(name);
    // Replaces the last four characters whatever they are, so "Theme.mp3" ends as "theme.ogg"
    // under the prefix. Names of three characters or fewer keep their ending.
    if (nameLength > 3 && path.size() >= 4)
        path.replace(path.size() - 4, 4, ".ogg");
    return path;
}

bool Music_Play(const char* name, bool loop)
{
    if (g_music.active)
        Close();
    g_music.active = false;
    g_music.moreData = false;
    g_music.looping = false;
    return Open(Music_Path(name), loop);
}

void Music_Stop()
{
    if (g_music.active)
        Close();
    g_music.active = false;
    g_music.moreData = false;
    g_music.looping = false;
}

void Music_Pause()
{
    if (g_music.active)
        alSourcePause(g_music.source);
}

void Music_Resume()
{
    if (!g_music.active)
        return;
    int32_t state = 0;
    alGetSourcei(g_music.source, AL_SOURCE_STATE, &state);
    // Playing a source that already plays would restart it, so only a paused one is resumed.
    if (state == AL_PAUSED)
        alSourcePlay(g_music.source);
}

void Music_SetVolume(float gain)
{
    g_music.gain = gain;
    if (g_music.made)
        alSourcef(g_music.source, AL_GAIN, gain);
}

bool Music_IsActive() { return g_music.active; }

void Music_Tick()
{
    const int64_t now = NowMs();
    const int64_t elapsed = g_music.lastTick == 0 ? 16 : now - g_music.lastTick;
    // Updated even when no music is active, so idle time is not counted as elapsed when a track
    // starts.
    g_music.lastTick = now;
    if (!g_music.active)
        return;
    int32_t state = 0;
    alGetSourcei(g_music.source, AL_SOURCE_STATE, &state);
    if (state != AL_PAUSED)
        Update(elapsed);
    // The state was read before the refill. If a long frame let both buffers run out, Update has
    // queued new data and the source only needs starting again; without more data the track is
    // over.
    if (state == AL_STOPPED) {
        if (g_music.moreData) {
            alSourcePlay(g_music.source);
        } else {
            Close();
            g_music.active = false;
        }
    }
}

void Music_Shutdown()
{
    Music_Stop();
    if (g_music.made) {
        // The source goes first, since a buffer still attached to a source cannot be deleted.
        alDeleteSources(1, &g_music.source);
        alDeleteBuffers(2, g_music.buffers);
    }
    g_music.made = false;
    g_music.lastTick = 0;
    g_music.gain = 1.0f;
}
