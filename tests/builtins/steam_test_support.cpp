/*
 * Runs the Steam service against a fake function table and turns its results into values a test
 * can check. SetUp leaves Steam off; StartWith installs the table and the app id and then
 * registers the built-ins again, which starts the connection. From there a test answers calls,
 * runs Frame and collects the finished requests with TakeEvents as map ids, which it has to
 * destroy. Standard output is captured from StartWith to TearDown, and Output hands it over piece
 * by piece.
 */
#include "builtins/steam_test_support.h"

#include "builtins/registration.h"
#include "data/ds_native.h"
#include "data/ds_tables.h"
#include "platform/system/async_request.h"
#include "services/steam.h"
#include "vm/calls/builtin_table.h"
#include "world/gamefile/header.h"

void SteamTest::SetUp()
{
    // Nothing starts until StartWith.
    FakeSteam_Reset();
    g_GameHeader.steamAppId = 0;
    BuiltinTest::SetUp();
}

void SteamTest::StartWith(int32_t appId, bool library)
{
    table_ = FakeSteam_Table();
    // The table is a member because the service is given its address and goes on using it after
    // this function returns.
    SteamLib_UseTable(library ? &table_ : nullptr);
    // A negative id wraps in the unsigned field: -480 is stored as 4294966816.
    g_GameHeader.steamAppId = uint32_t(appId);
    // Google Test allows one capture of standard output at a time, so a second start keeps the
    // first.
    if (!capturing_)
        testing::internal::CaptureStdout();
    capturing_ = true;
    Function_FreeTable();
    InitBSLFunctions();
}

void SteamTest::TearDown()
{
    // Comes before the table is taken away, since shutting down still calls through it.
    Steam_Shutdown();
    // What was not asked for goes on to the error output, failure messages included.
    if (capturing_)
        fputs(testing::internal::GetCapturedStdout().c_str(), stderr);
    capturing_ = false;
    SteamLib_UseTable(nullptr);
    g_GameHeader.steamAppId = 0;
    AsyncRequest_FreeAll();
    Ds_FreeAll();
    BuiltinTest::TearDown();
}

std::string SteamTest::Output()
{
    if (!capturing_)
        return {};
    fflush(stdout);
    std::string text = testing::internal::GetCapturedStdout();
    testing::internal::CaptureStdout();
    return text;
}

void SteamTest::Frame()
{
    Steam_Update();
}

std::vector<int32_t> SteamTest::TakeEvents()
{
    std::vector<HTTP_REQ_CONTEXT*> done;
    {
        HttpMutexHold hold;
        // Points at the link leading to the current request, so the head and a later one are
        // unlinked alike. Requests not yet complete stay in the list.
        HTTP_REQ_CONTEXT** link = &g_pHttpHead;
        while (*link) {
            HTTP_REQ_CONTEXT* r = *link;
            if (r->State() == kRequestComplete) {
                *link = r->next;
                done.push_back(r);
            } else {
                link = &r->next;
            }
        }
    }
    std::vector<int32_t> maps;
    // The completion callbacks run after the lock is released, on requests no longer in the list.
    for (HTTP_REQ_CONTEXT* r : done) {
        int32_t map = -1;
        const int32_t subtype = r->complete(r, r->userData, &map);
        EXPECT_EQ(subtype, 69);
        if (map >= 0)
            maps.push_back(map);
        if (r->cleanup)
            r->cleanup(r);
        r->resultMap = -1;
        delete r;
    }
    return maps;
}

void SteamTest::DestroyMaps(const std::vector<int32_t>& maps)
{
    for (int32_t m : maps)
        DsMap_Destroy(m);
}

ScriptValue SteamTest::Find(int32_t map, const char* key)
{
    return Call("ds_map_find_value", {R(map), S(key)});
}

double SteamTest::MapReal(int32_t map, const char* key)
{
    ScriptValue v = Find(map, key);
    EXPECT_EQ(ValueKind(v), uint32_t(VALUE_REAL)) << key;
    // The odd fallback makes a value of the wrong kind fail the caller's comparison too.
    const double d = ValueKind(v) == VALUE_REAL ? v.real : -12345;
    ReleaseValue(v);
    return d;
}

std::string SteamTest::MapText(int32_t map, const char* key)
{
    ScriptValue v = Find(map, key);
    EXPECT_EQ(ValueKind(v), uint32_t(VALUE_STRING)) << key;
    // The text is copied before the value is released.
    std::string text = ValueKind(v) == VALUE_STRING && v.str && v.str->text ? v.str->text : "";
    ReleaseValue(v);
    return text;
}

int64_t SteamTest::MapInt64(int32_t map, const char* key)
{
    ScriptValue v = Find(map, key);
    EXPECT_EQ(ValueKind(v), uint32_t(VALUE_INT64)) << key;
    const int64_t i = ValueKind(v) == VALUE_INT64 ? v.i64 : -12345;
    ReleaseValue(v);
    return i;
}

bool SteamTest::MapHas(int32_t map, const char* key)
{
    return Real("ds_map_exists", {R(map), S(key)}) != 0;
}

int32_t SteamTest::MapSize(int32_t map)
{
    return int32_t(Real("ds_map_size", {R(map)}));
}

// Carries ids that a real would round.
ScriptValue SteamTest::I64(int64_t v)
{
    ScriptValue s;
    s.i64 = v;
    s.flags = 0;
    s.kind = VALUE_INT64;
    return s;
}
