// Shared steps of the layer built-ins: the target room, layer and element arguments, the
// argument-count check and the two kinds of report (error form or debug output).
#pragma once

#include <cstdint>

#include "core/system/console.h"
#include "script/value.h"
#include "vm/calls/arg_getters.h"
#include "vm/calls/builtin_table.h"
#include "vm/debug/error_report.h"
#include "world/layers/layer_manager.h"
#include "world/rooms/room.h"

class CInstance;

// The layer an argument names: a string by name (ignoring case), anything else as an id.
inline CLayer* LayerArg(CRoom* room, ScriptValue* args, int i)
{
    if (room == nullptr)
        return nullptr;
    if (ValueKind(args[i]) == VALUE_STRING)
        return CLayerManager::GetLayerFromName(room, GetArgString(args, i));
    return CLayerManager::GetLayerFromID(room, GetArgInt32(args, i));
}

// The element of that type an argument's id names, or null.
template <typename T>
T* ElementArg(CRoom* room, ScriptValue* args, int i, int32_t type)
{
    CLayerElement* e = CLayerManager::GetElementFromID(room, GetArgInt32(args, i));
    return e != nullptr && e->type == type ? static_cast<T*>(e) : nullptr;
}

// False (after reporting the message through the error form) when argc is not `want`.
inline bool CountIs(int argc, int want, const char* message)
{
    if (argc == want)
        return true;
    ShowError(message, false);
    return false;
}

inline void Debug(const char* text) { DebugConsole->Output("%s", text); }

inline void SetBool(ScriptValue* result, bool value)
{
    SetReal(*result, value ? 1.0 : 0.0);
    result->kind = VALUE_BOOL;
}

// Whether the target room is the running room (elements added there are built at once).
inline bool TargetIsRunning(CRoom* room) { return room != nullptr && room == g_CurrentRoom; }

// The families of Function_Layer_Init, in registration order.
void LayerFns_RegisterGeneral();
void LayerFns_RegisterBackgrounds();
void LayerFns_RegisterSprites();
void LayerFns_RegisterActivation();
void LayerFns_RegisterTilemaps();
void LayerFns_RegisterTileData();
void LayerFns_RegisterLegacyTiles();
