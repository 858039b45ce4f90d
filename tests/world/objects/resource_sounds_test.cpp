// The global "resource" object names the sounds too: the legacy table's, then the audio
// engine's, after the objects, a later name overwriting an earlier one.
#include <gtest/gtest.h>

#include "world/instances/object_runtime.h"
#include "world/objects/js_support.h"
#include "world/run/sound_link.h"

namespace {

int32_t Two() { return 2; }
bool Exists(int32_t i) { return i != 1; }
const char* LegacyName(int32_t i) { return i == 0 ? "snd_shared" : "snd_old"; }
const char* AudioNameShared(int32_t i) { return i == 0 ? "snd_new" : "snd_shared"; }

class ResourceSounds : public JsTest {};

TEST_F(ResourceSounds, LegacyThenEngineSoundsAreNamed)
{
    Load();
    const SoundLink saved = g_SoundLink;
    g_SoundLink.legacyCount = Two;
    g_SoundLink.legacyExists = Exists;
    g_SoundLink.legacyName = LegacyName;
    g_SoundLink.audioCount = Two;
    g_SoundLink.audioExists = [](int32_t) { return true; };
    g_SoundLink.audioName = AudioNameShared;
    JS_InitResourceObject();
    EXPECT_EQ(JsDescribe(At("resource.snd_new")), "number:0");
    EXPECT_EQ(JsDescribe(At("resource.snd_shared")), "number:1");   // the engine's, entered later
    EXPECT_EQ(JsDescribe(At("resource.snd_old")), "unset");     // slot 1 is empty
    g_SoundLink = saved;
}

} // namespace
