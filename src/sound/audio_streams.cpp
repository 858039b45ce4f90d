// Creating and destroying streams.
#include "sound/audio_streams.h"

#include <string>

#include "audio/engine/sound.h"
#include "audio/engine/voice.h"
#include "core/system/console.h"
#include "platform/files/bundle.h"
#include "platform/files/save_area.h"
#include "sound/sound_text.h"

// Keeps opened streams as records in g_Streams, where the position in the table plus kStreamBase
// is the id. Creation only resolves the path and fills a record; no audio data is read here.
// Destruction stops the voices and marks the record, which keeps its slot.
int32_t Audio_CreateStream(const char* fileName)
{
    std::string path;
    if (!(fileName && LoadSave_SaveFileExists(fileName) && LoadSave_SavePath(path, fileName)) &&
        !(fileName && LoadSave_BundleFileExists(fileName) && LoadSave_BundlePath(path, fileName))) {
        DebugConsole->Output("audio_create_stream : could not file file '%s'\n", fileName ? fileName : "");
        return -1;
    }
    size_t slot = 0;
    // The first empty slot is reused before the table grows, so an id can return once its old
    // record is gone: slot 2 gives 300002.
    while (slot < g_Streams.size() && g_Streams[slot])
        ++slot;
    if (slot == g_Streams.size())
        g_Streams.push_back(nullptr);
    auto* s = new CSound;
    s->alBuffer = 0;
    s->channels = 1;
    s->length = 0.0f;
    s->streamsFromFile = 1;
    s->compressed = 1;
    s->fileName = Sound_CopyText(path.c_str());
    s->resolvedPath = Sound_CopyText(path.c_str());
    g_Streams[slot] = s;
    const int32_t id = kStreamBase + int32_t(slot);
    DebugConsole->Output("create stream %d\n", id);
    return id;
}

int32_t Audio_DestroyStream(int32_t id)
{
    if (id < kStreamBase || id >= kVoiceIdBase) {
        DebugConsole->Output("audio_destroy_stream : Invalid stream id: %d\n", id);
        return -1;
    }
    const size_t slot = size_t(id - kStreamBase);
    CSound* s = slot < g_Streams.size() ? g_Streams[slot] : nullptr;
    // A marked record counts as gone, so a second destroy returns -1.
    if (!s || s->destroyed)
        return -1;
    for (CAudioVoice* v : g_Audio.voices)
        if (v->soundId == id && (v->active || v->streamed))
            Audio_StopVoice(v, true);
    s->destroyed = 1;
    return 1;
}
