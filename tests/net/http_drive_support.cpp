/*
 * Takes the place of the game loop for one request: RunRequest finds it by id, TickUntilComplete
 * steps it until it is complete, and FinishRequest runs its completion and deletes it. The texts
 * of both maps are copied before the result map and the request go, so the returned event outlives
 * them.
 */
#include "net/http_drive_support.h"

#include <cstdio>

#include "data/ds_map.h"
#include "data/ds_tables.h"
#include "net/http_request.h"
#include "platform/system/async_request.h"
#include "wait_until.h"

std::map<std::string, std::string> MapTexts(int32_t index)
{
    std::map<std::string, std::string> out;
    DsMutexHold ds;
    const CDS_Map* map = g_DsMaps.Get(index);
    if (!map)
        return out;
    map->ForEach([&](const CDS_MapEntry& e) {
        auto text = [](const ScriptValue& v) -> std::string {
            if (ValueKind(v) == VALUE_STRING)
                return v.str && v.str->text ? v.str->text : "";
            char number[64];
            // Whole numbers print without a fraction, so 200 becomes "200". A value that is
            // neither text nor real shows up as -12345.
            std::snprintf(number, sizeof number, "%.17g", ValueKind(v) == VALUE_REAL ? v.real : -12345.0);
            return number;
        };
        out[text(e.key)] = text(e.value);
    });
    return out;
}

bool TickUntilComplete(const HTTP_REQ_CONTEXT* r, int seconds)
{
    return WaitUntil([&] {
        if (r->State() == kRequestComplete)
            return true;
        HTTP_Tick();
        return false;
    }, seconds * 1000, 1);
}

HttpEvent FinishRequest(HTTP_REQ_CONTEXT* r)
{
    HTTP_Unlink(r);
    HttpEvent event;
    int32_t map = -1;
    if (r->complete)
        event.subtype = r->complete(r, r->userData, &map);
    event.values = MapTexts(map);
    event.headers = MapTexts(r->resultMap);
    Ds_DestroyMapAt(map);
    if (r->cleanup)
        r->cleanup(r);
    delete r;
    return event;
}

HttpEvent RunRequest(int32_t id)
{
    HTTP_REQ_CONTEXT* r = nullptr;
    {
        HttpMutexHold http;
        r = AsyncRequest_Find(id);
    }
    if (!r || !TickUntilComplete(r))
        return {};
    return FinishRequest(r);
}
