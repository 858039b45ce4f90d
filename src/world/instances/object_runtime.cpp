// The object runtime in the game world: it starts when an object-globals game's header is
// applied, gives instances their built-in variables as accessors, and makes the global
// "resource" object once the resources are loaded.
#include "world/instances/object_runtime.h"

#include "objects/js_runtime.h"
#include "render/shaders/shader_table.h"
#include "vm/code/script.h"
#include "vm/links/world_link.h"
#include "vm/variables/runtime_globals.h"
#include "script/variable_names.h"
#include "world/gamefile/chunk_table.h"
#include "world/instances/instance.h"
#include "world/instances/instance_links.h"
#include "world/instances/object.h"
#include "world/rooms/room_table.h"
#include "world/run/sound_link.h"

namespace {

struct ResourceKind {
    int32_t (*count)();
    bool (*exists)(int32_t index);
    const char* (*name)(int32_t index);
};

int32_t ObjectCount() { return g_ObjectCount; }
bool ShaderExists(int32_t index) { return Shader_Exists(index); }
const char* ShaderName(int32_t index) { return Shader_Get(index)->name; }

// The sounds, through the sound layer once it is installed (none before).
int32_t LegacySoundCount() { return g_SoundLink.legacyCount ? g_SoundLink.legacyCount() : 0; }
bool LegacySoundExists(int32_t i) { return g_SoundLink.legacyExists && g_SoundLink.legacyExists(i); }
const char* LegacySoundName(int32_t i) { return g_SoundLink.legacyName ? g_SoundLink.legacyName(i) : nullptr; }
int32_t AudioSoundCount() { return g_SoundLink.audioCount ? g_SoundLink.audioCount() : 0; }
bool AudioSoundExists(int32_t i) { return g_SoundLink.audioExists && g_SoundLink.audioExists(i); }
const char* AudioSoundName(int32_t i) { return g_SoundLink.audioName ? g_SoundLink.audioName(i) : nullptr; }

// Kinds in the order their names are entered (a later name overwrites an earlier one).
const ResourceKind kResourceKinds[] = {
    {ObjectCount, Object_Exists, Object_Name},
    {LegacySoundCount, LegacySoundExists, LegacySoundName},
    {AudioSoundCount, AudioSoundExists, AudioSoundName},
    {Script_Count, Script_Exists, Script_GetName},
    {Room_Number, Room_Exists, Room_Name},
    {Shader_Count, ShaderExists, ShaderName},
};

} // namespace

void JS_InitResourceObject()
{
    QNObjectBase* global = g_VariableNames.globalObject;
    if (!global)
        return;
    QNObjectBase* resource = JS_NewPlainObject();
    for (const ResourceKind& kind : kResourceKinds) {
        const int32_t count = kind.count();
        for (int32_t i = 0; i < count; ++i)
            if (kind.exists(i))
                if (const char* name = kind.name(i))
                    resource->AddReal(name, double(i), PROP_ENUMERABLE);
    }
    global->AddObject("resource", resource, PROP_ENUMERABLE);
    // The runtime's own, as JS_Init's objects are: a load gives it back.
    RuntimeGlobals_Record(global, Variable_FindSlot(global, "resource"));
}

void ObjectRuntime_Install()
{
    JS_InstallRuntime();
    g_LoaderHooks.startObjectRuntime = JS_Init;
    g_LoaderHooks.buildResourceObject = JS_InitResourceObject;
    g_InstanceWorld.newNativeAccessor = JS_NewNativeAccessor;
    g_VMWorld.builtinFieldSlot = Instance_BuiltinFieldSlot;
}
