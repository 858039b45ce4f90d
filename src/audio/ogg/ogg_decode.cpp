// Whole-sound Ogg decoding, stream info and the memory reader.
#include "audio/ogg/ogg_decode.h"

#include <vorbis/vorbisfile.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>

#include "audio/al/al_objects.h"
#include "audio/engine/sound.h"
#include "audio/engine/voice.h"
#include "core/memory/memory.h"
#include "core/streams/file_open.h"
#include "platform/files/bundle.h"

namespace {

// Reads Ogg Vorbis data through libvorbisfile, either from a memory block by way of four reader
// callbacks or from a file on disk. DecompressOgg decodes a whole sound from memory to 16-bit
// samples and puts them in a new AL buffer, while Ogg_ReadInfo only opens the stream to fill in
// rate, channels and length. Sounds streamed from a file need their path resolved first, which is
// done once and kept on the sound.
size_t ReadMemory(void* out, size_t size, size_t count, void* source)
{
    auto* r = static_cast<OggMemoryReader*>(source);
    int64_t remaining = std::max<int64_t>(r->length - r->position, 0);
    int64_t wanted = int64_t(std::min<size_t>(size * count, size_t(1) << 30));
    int64_t n = std::min(remaining, wanted);
    if (n > 0)
        std::memcpy(out, r->data + r->position, size_t(n));
    r->position += n;
    return size_t(n);
}

// Seeking past the end fails but still moves the reader there: with length 100 and position 90, a
// step of 20 from the current position leaves it at 100 and returns -1. A target before the start
// fails without moving.
int SeekMemory(void* source, ogg_int64_t offset, int origin)
{
    auto* r = static_cast<OggMemoryReader*>(source);
    int64_t base;
    switch (origin) {
    case SEEK_SET: base = 0; break;
    case SEEK_CUR: base = r->position; break;
    case SEEK_END: base = r->length; break;
    default: return -1;
    }
    int64_t to = base + offset;
    if (to < 0)
        return -1;
    if (to > r->length) {
        r->position = r->length;
        return -1;
    }
    r->position = to;
    return 0;
}

long TellMemory(void* source) { return long(static_cast<OggMemoryReader*>(source)->position); }

// The reader only borrows the sound's data, so closing has nothing to free.
int CloseMemory(void*) { return 0; }

// Mono and stereo are the two layouts DecompressOgg has an AL format for.
bool Usable(const vorbis_info* info) { return info && info->channels >= 1 && info->channels <= 2 && info->rate >= 1; }

} // namespace

// Returns 0 on success. The library keeps the reader's address, so the reader must outlive the
// open file.
int Ogg_OpenMemory(OggVorbis_File* file, OggMemoryReader* reader)
{
    ov_callbacks callbacks{ReadMemory, SeekMemory, CloseMemory, TellMemory};
    return ov_open_callbacks(reader, file, nullptr, 0, callbacks);
}

// Returns the name of a new AL buffer, or 0 on failure. A decode that breaks off part-way still
// yields a buffer of what came out before the break.
uint32_t DecompressOgg(CSound* sound)
{
    if (!sound || !sound->compressedData || sound->compressedLength <= 0)
        return 0;
    const char* name = sound->fileName ? sound->fileName : "<undefined>";
    std::printf("Decoding ogg %s ...\n", name);
    OggMemoryReader reader{sound->compressedData, sound->compressedLength, 0};
    OggVorbis_File file;
    int opened = Ogg_OpenMemory(&file, &reader);
    if (opened != 0) {
        std::printf("Error %d opening ogg stream for %s\n", opened, name);
        return 0;
    }
    const vorbis_info* info = ov_info(&file, -1);
    if (!Usable(info)) {
        ov_clear(&file);
        return 0;
    }
    int channels = info->channels;
    int32_t rate = int32_t(info->rate);
    // The block grows with what actually decodes rather than trusting the stated length.
    int64_t expected = std::max<int64_t>(ov_pcm_total(&file, -1), 0) * 2 * channels;
    // One second of stereo at 44100 Hz is 44100 * 2 * 2 = 176400 bytes. An unknown length counts
    // as 0 and starts at 16384, and a huge stated one is held to the cap.
    int64_t capacity = std::clamp<int64_t>(expected, 16384, kOggDecodeCap);
    auto* block = static_cast<uint8_t*>(MEMORY_ALLOC(size_t(capacity)));
    if (!block) {
        std::printf("ERROR: failed to allocate buffer of %d bytes for sound %s\n", int(capacity), name);
        ov_clear(&file);
        return 0;
    }
    int64_t used = 0;
    int bitstream = 0;
    for (;;) {
        if (used == capacity) {
            if (capacity >= kOggDecodeCap)
                break;
            int64_t bigger = std::min(capacity * 2, kOggDecodeCap);
            auto* grown = static_cast<uint8_t*>(MEMORY_REALLOC(block, size_t(bigger)));
            // The old block stays in use, so the samples decoded so far are kept.
            if (!grown)
                break;
            block = grown;
            capacity = bigger;
        }
        int want = int(std::min<int64_t>(capacity - used, 1 << 20));
        // Asks for little-endian, signed 16-bit samples. A call may return far fewer bytes than
        // wanted, hence the loop.
        long n = ov_read(&file, reinterpret_cast<char*>(block + used), want, 0, 2, 1, &bitstream);
        if (n < 0) {
            std::printf("ov_read error: %d\n", int(n));
            break;
        }
        if (n == 0)
            break;
        // A chained stream that changes its layout mid-way is not one buffer's worth of data.
        const vorbis_info* now = ov_info(&file, -1);
        // Leaving before the count is raised drops the piece just read, which has the new layout.
        if (!now || now->channels != channels)
            break;
        used += n;
    }
    ov_clear(&file);
    // Cuts back to whole sample frames: in stereo a frame is 4 bytes, so 4098 becomes 4096.
    used -= used % (2 * channels);
    if (used != expected)
        std::printf("Ogg unexpected decompressed size: %d (expected: %d)\n", int(used), int(expected));
    if (used <= 0) {
        MemoryManager::Free(block);
        return 0;
    }
    uint32_t buffer = 0;
    ale::alGenBuffers(1, &buffer);
    ale::alBufferData(buffer, channels == 1 ? ale::AL_FORMAT_MONO16 : ale::AL_FORMAT_STEREO16, block,
                      int32_t(used), rate);
    Audio_CheckALError("DecompressOgg: alBufferData");
    ale::ALcLock lock;
    ale::ALbuffer* b = ale::ALc_FindBuffer(lock.context, buffer);
    // The buffer is expected to hold this very block instead of a copy, and then the block belongs
    // to it and must not be freed here. If it holds something else, the upload did not take, and
    // both block and buffer are given up.
    if (!b || b->data != block) {
        MemoryManager::Free(block);
        if (b) {
            ale::alDeleteBuffers(1, &buffer);
        }
        return 0;
    }
    return buffer;
}

// Leaves the path on the sound, where Sound_Free releases it; later calls return at once.
bool Ogg_ResolvePath(CSound* sound, bool report)
{
    if (sound->resolvedPath)
        return true;
    std::string path;
    const char* name = sound->fileName ? sound->fileName : "";
    LoadSave_BundlePath(path, sound->fileName);
    if (path.empty() || path.size() > 1024 || !LoadSave_BundleFileExists(sound->fileName)) {
        if (report)
            std::printf("can't find file for %s at %s\n", name, path.c_str());
        return false;
    }
    sound->resolvedPath = static_cast<char*>(MEMORY_ALLOC(path.size() + 1));
    // Refused for want of memory: the file is there, but without its path the sound cannot be
    // streamed, and going on would report it missing, so the run ends with the report.
    if (!sound->resolvedPath)
        MemoryManager::OnRefused();
    std::memcpy(sound->resolvedPath, path.c_str(), path.size() + 1);
    return true;
}

bool Ogg_FileMissing(const CSound* sound)
{
    if (!sound->streamsFromFile || sound->resolvedPath)
        return false;
    std::printf("COggAudio::PlaySound- could not find audio file for sound %s\n",
                sound->fileName ? sound->fileName : "<undefined>");
    return true;
}

// Where the stream can't be opened, the sound's fields stay as they were.
void Ogg_ReadInfo(CSound* sound)
{
    if (!sound)
        return;
    if (sound->streamsFromFile && !Ogg_ResolvePath(sound, true))
        return;
    OggVorbis_File file;
    OggMemoryReader reader{sound->compressedData, sound->compressedLength, 0};
    if (sound->streamsFromFile) {
        if (!sound->resolvedPath)
            return;
        FILE* f = GameFiles_OpenStreamForReading(sound->resolvedPath);
        if (!f)
            return;
        if (ov_open(f, &file, nullptr, 0) != 0) {
            // A failed ov_open leaves the file to the caller; after a successful one, ov_clear
            // closes it.
            std::fclose(f);
            return;
        }
    } else {
        if (!sound->compressedData || sound->compressedLength <= 0 || Ogg_OpenMemory(&file, &reader) != 0)
            return;
    }
    const vorbis_info* info = ov_info(&file, -1);
    if (info && info->rate >= 1) {
        ogg_int64_t total = ov_pcm_total(&file, -1);
        sound->sampleRate = int32_t(info->rate);
        sound->channels = info->channels;
        sound->totalSamples = total < 0 ? 0 : total;
        // Length is in seconds: 88200 samples at 44100 Hz give 2.0. A negative total is the
        // library's error value and is stored as 0.
        sound->length = total < 0 ? 0.0f : float(double(total) / double(info->rate));
    }
    ov_clear(&file);
}
