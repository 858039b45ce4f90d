// Reading the engine's sound chunks and preparing the sounds. Every offset of the game file
// (or a group file) is checked against that file before it is used.
#include "sound/sound_resources.h"

#include <cstring>

#include "assets/game_file.h"
#include "audio/al/al_objects.h"
#include "audio/al/alut.h"
#include "audio/engine/sound.h"
#include "audio/engine/sound_properties.h"
#include "audio/engine/voice.h"
#include "audio/ogg/ogg_decode.h"
#include "core/system/console.h"
#include "core/memory/memory.h"
#include "sound/audio_groups.h"
#include "sound/sound_text.h"

using namespace ale;

namespace {

// Sounds, names and wave data reach the engine in steps that must keep their order. The sound and
// group lists are read first, then the wave list gives the sounds of one group a pointer into the
// file image, and only then can a sound be prepared as streamed, compressed, decoded or plain.
// g_Sounds and g_SoundNames run in parallel, and a sound's id is its position in both. Wave data
// is never copied here, so an image has to outlive the sounds that point into it until
// Sound_ReleaseBuffer drops those pointers.
constexpr uint32_t kSondEntryBytes = 36;

SoundFileImage GameImage() { return {g_GameData.base, g_GameData.size}; }

// Copied byte by byte because an offset from the file need not be aligned for a 32-bit read.
uint32_t Word(const uint8_t* p)
{
    uint32_t v;
    std::memcpy(&v, p, 4);
    return v;
}

// The list {count, count offsets} at the start of a payload, when it fits.
bool ListFits(const uint8_t* payload, uint64_t length, uint32_t* count)
{
    if (length < 4)
        return false;
    *count = Word(payload);
    // The sum is made in 64 bits: a count of 0x40000000 times 4 would wrap to 0 in 32 bits and
    // pass. A payload of 12 bytes holds 2 offsets, since 4 + 8 = 12, but not 3.
    return 4 + uint64_t(*count) * 4 <= length;
}

// A kind outside these ranges sets no flag, and AudioSound_Prepare then treats the data as a plain
// sound file.
void ApplyKind(CSound* s, int32_t kind)
{
    if ((kind >= 1 && kind <= 100)) {
        s->streamsFromFile = 1;
        s->compressed = 1;
    } else if (kind == 102) {
        s->compressed = 1;
    } else if (kind == 103) {
        s->decodeAtLoad = 1;
    }
}

} // namespace

// Both tables end up empty, so a second call does nothing. The names came from Sound_CopyText and
// go back to the same memory manager.
void Audio_FreeSoundTable()
{
    for (CSound* s : g_Sounds)
        Sound_Free(s);
    g_Sounds.clear();
    for (char* name : g_SoundNames)
        MemoryManager::Free(name);
    g_SoundNames.clear();
}

// Offset 0 stands for no text. The search for the closing zero stops at the end of the image, and
// the result points into the image, so callers that keep it make a copy.
const char* SoundFile_Text(const SoundFileImage& file, uint32_t offset)
{
    if (offset == 0 || offset >= file.size)
        return nullptr;
    const char* text = reinterpret_cast<const char*>(file.base + offset);
    return std::memchr(text, 0, file.size - offset) ? text : nullptr;
}

bool Audio_Load(const GameChunk& chunk)
{
    LoaderConsole->Output("Audio_Load()\n");
    const SoundFileImage file = GameImage();
    uint32_t n = 0;
    if (!ListFits(chunk.payload, chunk.length, &n))
        return GameFile_Fail("the sound list lies outside its chunk");
    // The old table goes only after the new list has passed its check. A failure further down
    // leaves the entries read so far in place.
    Audio_FreeSoundTable();
    g_Sounds.assign(n, nullptr);
    g_SoundNames.assign(n, nullptr);
    for (uint32_t i = 0; i < n; ++i) {
        const uint32_t at = Word(chunk.payload + 4 + 4 * uint64_t(i));
        // An empty entry keeps its null place, so later sounds keep their ids.
        if (at == 0)
            continue;
        // The last field read starts at byte 32 and ends at 36. In a file of 1000 bytes an entry
        // at 964 passes and one at 965 fails.
        if (uint64_t(at) + kSondEntryBytes > file.size)
            return GameFile_Fail("sound %u lies outside the file", i);
        const uint8_t* e = file.base + at;
        const char* name = SoundFile_Text(file, Word(e));
        const uint32_t fileNameAt = Word(e + 12);
        const char* fileName = SoundFile_Text(file, fileNameAt);
        // A name is required, while a file name may be absent, but only by an offset of 0.
        if (!name || (fileNameAt != 0 && !fileName))
            return GameFile_Fail("the name of sound %u lies outside the file", i);
        auto* s = new CSound;
        s->fileName = fileName ? Sound_CopyText(fileName) : nullptr;
        float volume;
        std::memcpy(&volume, e + 20, 4);
        s->gain = volume;
        s->pitch = 1.0f;
        // Position of the sound's data in the wave list, used by Audio_WAVs.
        s->audioIndex = int32_t(Word(e + 32));
        s->alBuffer = 0;
        s->length = -1.0f;
        s->channels = 1;
        s->audioGroup = int32_t(Word(e + 28));
        ApplyKind(s, int32_t(Word(e + 4)));
        g_Sounds[i] = s;
        g_SoundNames[i] = Sound_CopyText(name);
    }
    return true;
}

bool AudioGroup_Load(const GameChunk& chunk)
{
    LoaderConsole->Output("AudioGroup_Load()\n");
    const SoundFileImage file = GameImage();
    uint32_t n = 0;
    if (!ListFits(chunk.payload, chunk.length, &n))
        return GameFile_Fail("the audio group list lies outside its chunk");
    if (n == 0)
        return true;
    AudioGroups_Create(int32_t(n));
    for (uint32_t i = 0; i < n; ++i) {
        const uint32_t at = Word(chunk.payload + 4 + 4 * uint64_t(i));
        if (uint64_t(at) + 4 > file.size)
            return GameFile_Fail("audio group %u lies outside the file", i);
        const char* name = SoundFile_Text(file, Word(file.base + at));
        if (!name)
            return GameFile_Fail("the name of audio group %u lies outside the file", i);
        AudioGroup_SetName(int32_t(i), name);
    }
    return true;
}

bool Audio_WAVs(const uint8_t* payload, uint64_t length, const SoundFileImage& file, int32_t group,
                const char** why)
{
    LoaderConsole->Output("Audio_WAVs()\n");
    uint32_t n = 0;
    if (!ListFits(payload, length, &n)) {
        if (why) *why = "the wave list lies outside its chunk";
        return false;
    }
    // Every entry is checked before any sound takes its data.
    for (uint32_t i = 0; i < n; ++i) {
        const uint32_t at = Word(payload + 4 + 4 * uint64_t(i));
        if (at == 0)
            continue;
        // The length is read only once its own four bytes are known to lie inside. In a file of
        // 100 bytes, an entry at 80 may hold 16 bytes (80 + 4 + 16 = 100) but not 17.
        if (uint64_t(at) + 4 > file.size || uint64_t(at) + 4 + Word(file.base + at) > file.size) {
            if (why) *why = "a wave entry lies outside the file";
            return false;
        }
    }
    // Without groups every sound counts as group 0, so the match below finds them all when the
    // game file is read.
    if (AudioGroups_Count() == 0)
        for (CSound* s : g_Sounds)
            if (s)
                s->audioGroup = 0;
    for (CSound* s : g_Sounds) {
        if (!s || s->audioGroup != group)
            continue;
        const uint32_t index = uint32_t(s->audioIndex);
        // An index past the list, which includes a negative one turned unsigned, gives no data,
        // and AudioSound_Prepare passes over the sound.
        const uint32_t at = index < n ? Word(payload + 4 + 4 * uint64_t(index)) : 0;
        // The pointer stands on the length word; the sound's bytes start 4 further on.
        s->audioData = at ? file.base + at : nullptr;
    }
    return true;
}

bool Audio_ReadGameWAVs(const GameChunk& chunk)
{
    const char* why = nullptr;
    if (!Audio_WAVs(chunk.payload, chunk.length, GameImage(), 0, &why))
        return GameFile_Fail("%s", why);
    return true;
}

void AudioSound_Prepare(int32_t soundId, int32_t group)
{
    CSound* s = soundId >= 0 && soundId < int32_t(g_Sounds.size()) ? g_Sounds[size_t(soundId)] : nullptr;
    if (g_Audio.noAudio || !s || !s->audioData)
        return;
    if (AudioGroups_Count() == 0)
        s->audioGroup = 0;
    else if (s->audioGroup != group)
        return;
    // Nothing is loaded for a streamed sound; a path found earlier is dropped so that it gets
    // resolved anew.
    if (s->streamsFromFile) {
        MemoryManager::Free(s->resolvedPath);
        s->resolvedPath = nullptr;
        return;
    }
    const uint32_t length = Word(s->audioData);
    if (s->decodeAtLoad || s->compressed) {
        s->compressedData = s->audioData + 4;
        // Capped because the field is signed: 0x80000000 would turn negative.
        s->compressedLength = length > 0x7fffffffu ? 0x7fffffff : int32_t(length);
        if (s->decodeAtLoad) {
            const uint32_t buffer = DecompressOgg(s);
            if (buffer) {
                alBufferOwnData(buffer);
                alBufferSetName(buffer, Audio_SoundName(soundId));
            }
            s->alBuffer = int32_t(buffer);
        }
        return;
    }
    // Clears an older error so that the check below sees only what this load caused.
    alGetError();
    const uint32_t buffer = alutCreateBufferFromFileImage(s->audioData + 4, int32_t(length > 0x7fffffffu ? 0x7fffffff : length));
    if (alGetError() == AL_NO_ERROR && buffer != 0) {
        s->alBuffer = int32_t(buffer);
        alBufferSetName(buffer, Audio_SoundName(soundId));
    }
}

void Audio_Prepare()
{
    if (!Audio_On())
        return;
    AudioGroup_AssignSounds();
    for (size_t i = 0; i < g_Sounds.size(); ++i)
        AudioSound_Prepare(int32_t(i), 0);
}

void Audio_PrepareGroup(int32_t group)
{
    for (size_t i = 0; i < g_Sounds.size(); ++i) {
        CSound* s = g_Sounds[i];
        if (!s || s->audioGroup != group)
            continue;
        AudioSound_Prepare(int32_t(i), group);
        // Counted even if AudioSound_Prepare returned early, as it does for a sound without data.
        AudioGroup_CountPrepared(group);
    }
}

// An id without a sound has nothing to release and gives true. On false the pointers stay, so the
// caller must keep the group's file.
bool Sound_ReleaseBuffer(int32_t soundId)
{
    CSound* s = soundId >= 0 && soundId < int32_t(g_Sounds.size()) ? g_Sounds[size_t(soundId)] : nullptr;
    if (!s)
        return true;
    if (!Sound_DeleteBuffer(s))
        return false;
    // The group's file goes with the release: nothing may point into it afterwards.
    s->audioData = nullptr;
    s->compressedData = nullptr;
    s->compressedLength = 0;
    return true;
}

int32_t Audio_Find(const char* name)
{
    if (!name)
        return -1;
    // Walking backwards makes the last duplicate win: in "a", "b", "a" the name "a" gives 2.
    for (size_t i = g_SoundNames.size(); i-- > 0;)
        if (g_SoundNames[i] && std::strcmp(g_SoundNames[i], name) == 0)
            return int32_t(i);
    return -1;
}

// Empty entries are counted too.
int32_t Audio_SoundCount() { return int32_t(g_SoundNames.size()); }

const char* Audio_SoundNameAt(int32_t index)
{
    return index >= 0 && index < int32_t(g_SoundNames.size()) ? g_SoundNames[size_t(index)] : nullptr;
}

void Audio_GroupStopAll(int32_t group)
{
    if (g_Audio.noAudio)
        return;
    for (CAudioVoice* v : g_Audio.voices) {
        if (!v->active || v->stopping)
            continue;
        const CSound* s = Audio_GetSound(v->soundId);
        if (s && s->audioGroup == group)
            Audio_StopVoice(v, false);
    }
}

void Audio_GroupSetGain(int32_t group, float gain, int32_t milliseconds)
{
    for (size_t i = 0; i < g_Sounds.size(); ++i)
        if (g_Sounds[i] && g_Sounds[i]->audioGroup == group)
            Audio_SoundGain(int32_t(i), gain, milliseconds);
}

// A voice that is still stopping counts as sound here, although Audio_GroupStopAll skips it, so a
// group can stay non-silent for a while after that call.
bool Audio_GroupIsSilent(int32_t group)
{
    for (CAudioVoice* v : g_Audio.voices) {
        if (!v->active)
            continue;
        const CSound* s = Audio_GetSound(v->soundId);
        if (s && s->audioGroup == group)
            return false;
    }
    return true;
}
