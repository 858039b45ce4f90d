// The fixture of the Steam built-in tests: the stand-in library of steam_fake_support.h in
// place of the client library, the connection started by the real registration, the debug
// output captured, and the posted Steam events taken off the request list as maps.
#pragma once

#include <string>
#include <vector>

#include "builtins/builtin_call_support.h"
#include "builtins/steam_fake_support.h"
#include "services/steam_api.h"

class SteamTest : public BuiltinTest {
protected:
    // appId: the header's id; 0 leaves Steam off.
    void StartWith(int32_t appId, bool library = true);
    void SetUp() override;
    void TearDown() override;

    // The debug output since the last call.
    std::string Output();
    // Runs the frame's Steam step (callbacks, then the pending store).
    void Frame();
    // The maps of the Steam events posted so far, in posting order; taken off the list.
    std::vector<int32_t> TakeEvents();
    void DestroyMaps(const std::vector<int32_t>& maps);

    ScriptValue Find(int32_t map, const char* key);
    double MapReal(int32_t map, const char* key);
    std::string MapText(int32_t map, const char* key);
    int64_t MapInt64(int32_t map, const char* key);
    bool MapHas(int32_t map, const char* key);
    int32_t MapSize(int32_t map);
    static ScriptValue I64(int64_t v);

    SteamApiTable table_{};
    bool capturing_ = false;
};
