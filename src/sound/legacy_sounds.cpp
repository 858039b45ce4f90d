// The legacy sound table, its loading into the back end and the play operations.
#include "sound/legacy_sounds.h"

#include <cerrno>
#include <cstring>

#include "assets/game_file.h"
#include "audio/engine/voice.h"
#include "core/system/console.h"
#include "core/memory/memory.h"
#include "platform/files/bundle.h"
#include "platform/files/files.h"
#include "platform/files/save_area.h"
#include "sound/legacy_backend.h"
#include "sound/sound_resources.h"
#include "vm/calls/builtin_table.h"

namespace {

// Keeps the table of legacy sounds and connects it to the sound back end. Sound_Init builds the
// records from the game file, and Wave_Init then points them at their wave bytes, so it must run
// second. Loading a record gives it a slot, whose index becomes the record's hardwareId and is
// what playing, stopping and volume calls take. Music has no hardware sound in its slot: it is
// recognised by file name, or by the slot's kind for volume. Sounds can also be added, replaced or
// deleted at run time, and their indices stay stable.
struct LegacySlot {
    bool inUse = false;
    bool wasPlaying = false;
    int32_t kind = 0;
    HardwareSound* sound = nullptr;
};

// The position is the sound's index. A null marks an index that is empty in the game file or was
// deleted, and g_legacyNames must always have the same length.
std::vector<CLegacySound*> g_legacy;
std::vector<std::string*> g_legacyNames;   // null: no name
std::vector<LegacySlot> g_slots;

// Nine 4-byte words, the last one read at offset 32.
constexpr uint32_t kEntryBytes = 36;

// Copied byte by byte because a word in the file image may not be aligned for a direct read.
uint32_t Word(const uint8_t* p)
{
    uint32_t v;
    std::memcpy(&v, p, 4);
    return v;
}

bool EndsWith(const char* name, const char* tail)
{
    const size_t n = std::strlen(name), t = std::strlen(tail);
    return n >= t && std::memcmp(name + n - t, tail, t) == 0;
}

// Takes the first slot not in use or appends one. Appending can move the whole vector, so a
// pointer obtained from Slot must not be kept across this call. Kind 3 is stored as 1, the music
// kind.
int32_t AllocSlot(int32_t kind)
{
    size_t i = 0;
    while (i < g_slots.size() && g_slots[i].inUse)
        ++i;
    if (i == g_slots.size())
        g_slots.emplace_back();
    g_slots[i] = LegacySlot{true, false, kind == 3 ? 1 : kind, nullptr};
    return int32_t(i);
}

// Any id outside the table gives null, including the -1 of a record that has no slot.
LegacySlot* Slot(int32_t id) { return id >= 0 && id < int32_t(g_slots.size()) ? &g_slots[size_t(id)] : nullptr; }

// The sound's hardware copy goes with its data: a buffer must not outlive the bytes it plays.
void ReleaseHardware(CLegacySound* s)
{
    if (LegacySlot* slot = Slot(s->hardwareId)) {
        SoundHardware_Free(slot->sound);
        slot->sound = nullptr;
    }
    s->hardwareId = -1;
}

// Accepts null, so callers can pass an empty table entry without checking it.
void DeleteRecord(CLegacySound* s)
{
    if (!s)
        return;
    ReleaseHardware(s);
    delete s;
}

bool LoadFromFile(CLegacySound* s, const char* fileName, int32_t kind, bool preload)
{
    if (!fileName || !File_Exists(fileName))
        return false;
    s->extension = File_GetExtension(fileName);
    s->fileName = File_GetName(fileName);
    size_t size = 0;
    // The save area is tried before the bundle, so a saved file takes precedence over a bundled
    // one of the same name.
    uint8_t* bytes = LoadSave_ReadSaveFile(fileName, &size);
    if (!bytes && errno != ENOMEM)
        bytes = LoadSave_ReadBundleFile(fileName, &size);
    // A file that is there but could not be held is neither silence nor the bundle's file of
    // that name: the add's failure answer, said as a refusal.
    if (!bytes && errno == ENOMEM) {
        Function_ReportRefusal();
        return false;
    }
    if (bytes) {
        // The record keeps its own copy, so the read buffer can be freed at once.
        s->data.assign(bytes, bytes + size);
        MemoryManager::Free(bytes);
    }
    s->kind = kind;
    s->preload = preload;
    if (preload)
        LegacySound_LoadHardware(s);
    return true;
}

} // namespace

bool Sound_Init(const GameChunk& chunk)
{
    DebugConsole->Output("Sound_Init()\n");
    const SoundFileImage file{g_GameData.base, g_GameData.size};
    // The chunk is a count followed by that many 4-byte offsets. The size is worked out in 64 bits
    // because a count of 0x40000000 times 4 would wrap to 0 in 32 bits and pass.
    if (chunk.length < 4 || 4 + uint64_t(Word(chunk.payload)) * 4 > chunk.length)
        return GameFile_Fail("the sound list lies outside its chunk");
    const uint32_t n = Word(chunk.payload);
    // The old records must be released before the tables are overwritten, or they would leak.
    Sound_Free();
    g_legacy.assign(n, nullptr);
    g_legacyNames.assign(n, nullptr);
    for (uint32_t i = 0; i < n; ++i) {
        // Offset 0 marks an unused index. Its null entry stays in place, so later sounds keep
        // their numbers.
        const uint32_t at = Word(chunk.payload + 4 + 4 * uint64_t(i));
        if (at == 0)
            continue;
        // The whole entry must lie inside the file before any of its words is read.
        if (uint64_t(at) + kEntryBytes > file.size)
            return GameFile_Fail("sound %u lies outside the file", i);
        const uint8_t* e = file.base + at;
        const char* name = SoundFile_Text(file, Word(e));
        const char* extension = SoundFile_Text(file, Word(e + 8));
        const char* fileName = SoundFile_Text(file, Word(e + 12));
        // The name is required. The extension and the file name may be absent, shown by a zero
        // offset, but a nonzero offset must lead to text.
        if (!name || (Word(e + 8) && !extension) || (Word(e + 12) && !fileName))
            return GameFile_Fail("the name of sound %u lies outside the file", i);
        auto* s = new CLegacySound;
        s->kind = int32_t(Word(e + 4));
        s->extension = extension ? extension : "";
        s->fileName = fileName ? fileName : "";
        s->effects = int32_t(Word(e + 16));
        float volume, pan;
        std::memcpy(&volume, e + 20, 4);
        std::memcpy(&pan, e + 24, 4);
        s->volume = volume;
        s->pan = pan;
        s->preload = Word(e + 28) != 0;
        s->waveIndex = int32_t(Word(e + 32));
        g_legacy[i] = s;
        g_legacyNames[i] = new std::string(name);
    }
    return true;
}

bool Wave_Init(const GameChunk& chunk)
{
    DebugConsole->Output("Wave_Init()\n");
    const SoundFileImage file{g_GameData.base, g_GameData.size};
    if (chunk.length < 4 || 4 + uint64_t(Word(chunk.payload)) * 4 > chunk.length)
        return GameFile_Fail("the wave list lies outside its chunk");
    const uint32_t n = Word(chunk.payload);
    for (uint32_t i = 0; i < n; ++i) {
        const uint32_t at = Word(chunk.payload + 4 + 4 * uint64_t(i));
        // Each wave is a length word followed by that many bytes. The first test proves that the
        // length word can be read, so it has to stay ahead of the second. All entries are checked
        // before any record is changed.
        if (at != 0 && (uint64_t(at) + 4 > file.size || uint64_t(at) + 4 + Word(file.base + at) > file.size))
            return GameFile_Fail("a wave entry lies outside the file");
    }
    for (CLegacySound* s : g_legacy) {
        if (!s)
            continue;
        // The cast turns a negative index into a huge number, so -1 fails the index < n test and
        // the sound gets no wave.
        const uint32_t index = uint32_t(s->waveIndex);
        const uint32_t at = index < n ? Word(chunk.payload + 4 + 4 * uint64_t(index)) : 0;
        // Points at the length word inside the game file image. The record does not own these
        // bytes, so the image must stay loaded as long as the record uses them.
        s->waveData = at ? file.base + at : nullptr;
    }
    return true;
}

void Sound_Free()
{
    for (CLegacySound* s : g_legacy)
        DeleteRecord(s);
    for (std::string* name : g_legacyNames)
        delete name;
    g_legacy.clear();
    g_legacyNames.clear();
}

// Clearing the slots resets the hardwareId of all records, so Sound_PrepareSounds must run after
// this or its loads would be thrown away.
void Sound_Prepare()
{
    SoundHardware_Init();
    LegacySlots_Clear();
    Audio_Init();
}

// Sounds without the preload flag are loaded when LegacySound_GetSoundId first asks for them.
bool Sound_PrepareSounds()
{
    for (CLegacySound* s : g_legacy)
        if (s && s->preload)
            LegacySound_LoadHardware(s);
    return true;
}

int32_t Sound_Number() { return int32_t(g_legacy.size()); }
bool Sound_Exists(int32_t i) { return Sound_Data(i) != nullptr; }

const char* Sound_Name(int32_t i)
{
    if (!Sound_Exists(i) || !g_legacyNames[size_t(i)])
        return "<undefined>";
    return g_legacyNames[size_t(i)]->c_str();
}

// The match is exact, including case, and the lowest index wins when names repeat. Deleted sounds
// are skipped.
int32_t Sound_Find(const char* name)
{
    if (!name)
        return -1;
    for (size_t i = 0; i < g_legacy.size(); ++i)
        if (g_legacy[i] && g_legacyNames[i] && *g_legacyNames[i] == name)
            return int32_t(i);
    return -1;
}

CLegacySound* Sound_Data(int32_t i) { return i >= 0 && i < int32_t(g_legacy.size()) ? g_legacy[size_t(i)] : nullptr; }

int32_t Sound_Add(const char* fileName, int32_t kind, bool preload)
{
    // The slot, its name and a cleared record stay even for a file that is not there, so the
    // next add answers the next index.
    auto* s = new CLegacySound;
    g_legacy.push_back(s);
    g_legacyNames.push_back(new std::string(fileName ? fileName : ""));
    // With three sounds in the table, a failed add answers -1 but still takes index 3, so the next
    // successful one answers 4.
    if (!LoadFromFile(s, fileName, kind, preload))
        return -1;
    return int32_t(g_legacy.size()) - 1;
}

// The old record is gone before the new file is read, so a failed load leaves an empty record at
// this index. The entry in the name table is not changed.
bool Sound_Replace(int32_t i, const char* fileName, int32_t kind, bool preload)
{
    if (i < 0 || i >= int32_t(g_legacy.size()))
        return false;
    DeleteRecord(g_legacy[size_t(i)]);
    auto* s = new CLegacySound;
    g_legacy[size_t(i)] = s;
    return LoadFromFile(s, fileName, kind, preload);
}

bool Sound_Delete(int32_t i)
{
    if (!Sound_Exists(i))
        return false;
    DeleteRecord(g_legacy[size_t(i)]);
    // The entry becomes null and is not erased, because erasing it would shift the index of each
    // later sound.
    g_legacy[size_t(i)] = nullptr;
    delete g_legacyNames[size_t(i)];
    g_legacyNames[size_t(i)] = nullptr;
    return true;
}

void LegacySound_LoadHardware(CLegacySound* s)
{
    if (!s)
        return;
    SoundHardware_SetLoadingName(s->fileName.c_str());
    // Music gets a slot but no hardware sound, since it is streamed by name. The comparison covers
    // the first four characters of the extension, with its dot, and is case-sensitive.
    if (s->kind != 0 && s->extension.compare(0, 4, ".mp3") == 0) {
        s->hardwareId = AllocSlot(s->kind);
    } else if (s->kind == 3) {
        s->hardwareId = AllocSlot(3);
    } else if (s->waveData || !s->data.empty()) {
        const int32_t kind = s->kind;
        const int32_t id = AllocSlot(kind);
        // A slot of kind 1 stands for music even when the record has bytes, so nothing is uploaded
        // for it.
        if (g_slots[size_t(id)].kind != 1) {
            // Wave data from the game file starts with its length word, which is skipped here;
            // data read from a file is used from its first byte. With neither, the record gets no
            // slot and hardwareId is left as it was.
            const uint8_t* image = s->waveData ? s->waveData + 4 : s->data.data();
            const uint32_t length = s->waveData ? Word(s->waveData) : uint32_t(s->data.size());
            // The back end takes a signed length, so larger values are capped at its maximum.
            g_slots[size_t(id)].sound = SoundHardware_Load(image, int32_t(length > 0x7fffffffu ? 0x7fffffff : length));
        }
        s->hardwareId = id;
    }
    if (s->hardwareId >= 0)
        Sound_SetVolume(s->hardwareId, s->volume, 0);
}

// Loads on first use. The answer can still be -1 when the record has nothing to load, and the next
// call then tries again. The record must not be null.
int32_t LegacySound_GetSoundId(CLegacySound* s)
{
    if (s->hardwareId < 0)
        LegacySound_LoadHardware(s);
    return s->hardwareId;
}

// Gives up only the hardware copy. The record and its data stay, so a later LegacySound_GetSoundId
// can load it again.
void LegacySound_Discard(CLegacySound* s)
{
    if (s)
        ReleaseHardware(s);
}

// The file name decides first: a lowercase .mp3, .mid or .midi ending goes to the music player,
// and the hardware id is used only for other names.
void Sound_Play(const char* fileName, int32_t hardwareId, bool loop)
{
    if (g_Audio.noAudio)
        return;
    if (fileName && EndsWith(fileName, ".mp3")) {
        SoundHardware_PlayMP3(fileName, loop);
        return;
    }
    if (fileName && (EndsWith(fileName, ".mid") || EndsWith(fileName, ".midi"))) {
        SoundHardware_PlayMIDI(fileName, loop);
        return;
    }
    if (LegacySlot* slot = Slot(hardwareId))
        SoundHardware_Play(slot->sound, loop);
}

namespace {

bool IsMusic(const char* fileName)
{
    if (!fileName || g_SoundHardware.musicName.empty())
        return false;
    if (g_SoundHardware.musicName == fileName)
        return true;
    // A MIDI request is kept under its mp3 name.
    std::string music = fileName;
    const size_t dot = music.rfind('.');
    if (dot == std::string::npos)
        return false;
    // A request for "theme.mid" was recorded as "theme.mp3", so the MIDI name is converted the
    // same way before comparing.
    return (EndsWith(fileName, ".mid") || EndsWith(fileName, ".midi")) &&
           g_SoundHardware.musicName == music.substr(0, dot) + ".mp3";
}

} // namespace

// A name that matches the current music stops the music and leaves the slot alone; otherwise all
// four sources of the slot's sound are stopped.
void Sound_Stop(const char* fileName, int32_t hardwareId)
{
    if (IsMusic(fileName)) {
        SoundHardware_StopMusic();
        return;
    }
    if (LegacySlot* slot = Slot(hardwareId))
        SoundHardware_Stop(slot->sound);
}

bool Sound_IsPlaying(const char* fileName, int32_t hardwareId)
{
    if (g_Audio.noAudio)
        return false;
    if (IsMusic(fileName))
        return SoundHardware_PlayingMP3();
    LegacySlot* slot = Slot(hardwareId);
    return slot && SoundHardware_Playing(slot->sound);
}

void Sound_StopAll()
{
    if (g_Audio.noAudio)
        return;
    for (LegacySlot& slot : g_slots)
        SoundHardware_Stop(slot.sound);
    SoundHardware_StopMusic();
}

void Sound_SetVolume(int32_t hardwareId, double volume, int32_t milliseconds)
{
    LegacySlot* slot = Slot(hardwareId);
    if (!slot)
        return;
    // Music slots share the single music volume, so setting one changes whatever track is playing.
    // The null sound selects that volume in the back end.
    if (slot->kind == 1)
        SoundHardware_SetVolume(nullptr, float(volume), milliseconds);
    else if (slot->sound)
        SoundHardware_SetVolume(slot->sound, float(volume), milliseconds);
}

void Sound_SetGlobalVolume(float volume) { SoundHardware_SetMasterVolume(volume); }

int32_t LegacySlots_Count() { return int32_t(g_slots.size()); }
// Null for an index outside the table as well as for slots without a hardware sound, so the tick
// can walk all slots with one check.
HardwareSound* LegacySlot_Sound(int32_t slot) { return Slot(slot) ? Slot(slot)->sound : nullptr; }

void LegacySlots_Clear()
{
    for (LegacySlot& slot : g_slots)
        SoundHardware_Free(slot.sound);
    g_slots.clear();
    // Ids that outlived the table would point at other sounds once slots are handed out again, so
    // all records go back to -1 and are loaded anew when needed.
    for (CLegacySound* s : g_legacy)
        if (s)
            s->hardwareId = -1;
}
