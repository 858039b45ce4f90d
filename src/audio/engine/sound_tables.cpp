// The sound tables and the id rule.
#include "audio/engine/sound.h"

#include "audio/al/al_objects.h"
#include "core/memory/memory.h"
#include "data/buffer_pins.h"

// Maps one integer id space onto four tables: plain sounds from 0, then buffer sounds, queues and
// streams, each of these from its own base up to the next one. A lookup picks the range, subtracts
// the base and gives null for an empty slot or an id past the table's end. Freeing a sound goes
// through its AL buffer first.
std::vector<CSound*> g_Sounds;
std::vector<char*> g_SoundNames;
std::vector<CSound*> g_BufferSounds;
std::vector<CSound*> g_PlayQueues;
std::vector<CSound*> g_Streams;

namespace {

CSound* Slot(const std::vector<CSound*>& table, int64_t index)
{
    return index >= 0 && index < int64_t(table.size()) ? table[size_t(index)] : nullptr;
}

} // namespace

CSound* Audio_GetSound(int32_t id)
{
    if (id >= 0 && id < int32_t(g_Sounds.size()))
        return g_Sounds[size_t(id)];
    if (id >= kBufferSoundBase && id < kQueueBase)
        return Slot(g_BufferSounds, int64_t(id) - kBufferSoundBase);
    if (id >= kQueueBase && id < kStreamBase)
        return Slot(g_PlayQueues, int64_t(id) - kQueueBase);
    if (id >= kStreamBase && id < kVoiceIdBase) {
        CSound* s = Slot(g_Streams, int64_t(id) - kStreamBase);
        // A destroyed stream can still sit in its slot; lookups treat it as gone.
        return s && !s->destroyed ? s : nullptr;
    }
    return nullptr;
}

const char* Audio_SoundName(int32_t id)
{
    if (id >= 0 && id < int32_t(g_SoundNames.size()) && g_SoundNames[size_t(id)])
        return g_SoundNames[size_t(id)];
    return "<undefined>";
}

bool Sound_DeleteBuffer(CSound* sound)
{
    const uint32_t name = uint32_t(sound->alBuffer);
    if (sound->alBuffer > 0 && ale::alIsBuffer(name)) {
        ale::alDeleteBuffers(1, &name);
        // Still a buffer after the delete means AL refused it, so alBuffer keeps its name and the
        // error is read off here.
        if (ale::alIsBuffer(name)) {
            ale::alGetError();
            return false;
        }
    }
    sound->alBuffer = -1;
    return true;
}

void Sound_Free(CSound* sound)
{
    if (!sound)
        return;
    MemoryManager::Free(sound->fileName);
    MemoryManager::Free(sound->resolvedPath);
    // The pinned block is let go only once no AL buffer can refer to it.
    if (Sound_DeleteBuffer(sound))
        Buffer_UnpinBlock(sound->pinnedBlock);
    delete sound;
}
