// The object runtime in the game world: it starts when an object-globals game's header is
// applied, gives instances their built-in variables as accessors, and makes the global
// "resource" object once the resources are loaded.
#include "world/object_runtime.h"

#include "objects/js_runtime.h"
#include "render/shader_table.h"
#include "vm/script.h"
#include "script/variable_names.h"
#include "world/chunk_table.h"
#include "world/instance_links.h"
#include "world/object.h"
#include "world/room_table.h"

namespace {

struct ResourceKind {
    int32_t (*count)();
    bool (*exists)(int32_t index);
    const char* (*name)(int32_t index);
};

int32_t ObjectCount() { return g_ObjectCount; }
bool ShaderExists(int32_t index) { return Shader_Exists(index); }
const char* ShaderName(int32_t index) { return Shader_Get(index)->name; }

// Kinds in the order their names are entered (a later name overwrites an earlier one).
const ResourceKind kResourceKinds[] = {
    {ObjectCount, Object_Exists, Object_Name},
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
}

void ObjectRuntime_Install()
{
    JS_InstallRuntime();
    g_LoaderHooks.startObjectRuntime = JS_Init;
    g_LoaderHooks.buildResourceObject = JS_InitResourceObject;
    g_InstanceWorld.newNativeAccessor = JS_NewNativeAccessor;
}
