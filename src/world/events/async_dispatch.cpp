// The dispatch walk. Game code runs inside it holding "HttpMutex" and "DsMutex" (both
// recursive), so handlers may make and destroy requests and use maps.
#include "world/events/async_dispatch.h"

#include "data/ds_tables.h"
#include "platform/system/async_request.h"
#include "vm/links/builtin_globals_link.h"
#include "world/events/event_pass.h"
#include "world/run/main_loop_hooks.h"

AsyncProducers g_AsyncProducers;
int32_t g_AsyncLoad = -1;
int32_t g_EventData = -1;

namespace {

void Call(void (*fn)())
{
    if (fn)
        fn();
}

int32_t AsyncLoad() { return g_AsyncLoad; }
int32_t EventData() { return g_EventData; }

// Runs a complete request's event and deletes it; it is already unlinked.
void Finish(HTTP_REQ_CONTEXT* r)
{
    g_AsyncLoad = -1;
    if (r->complete) {
        const int32_t subtype = r->complete(r, r->userData, &g_AsyncLoad);
        if (subtype > 59)
            PerformAsyncEvent(subtype);
        if (g_AsyncLoad >= 0)
            Ds_DestroyMapAt(g_AsyncLoad);
    }
    g_AsyncLoad = -1;
    if (r->cleanup)
        r->cleanup(r);
    delete r;
}

}  // namespace

void HandleAsyncEvents()
{
    Call(g_AsyncProducers.iapProcessEvents);
    Call(g_AsyncProducers.pushProcessQueue);
    Call(g_AsyncProducers.scriptCallbacksProcessQueue);
    Call(g_AsyncProducers.httpTick);

    HttpMutexHold http;
    DsMutexHold ds;
    HTTP_REQ_CONTEXT* previous = nullptr;
    HTTP_REQ_CONTEXT* r = g_pHttpHead;
    while (r) {
        if (r->active) {
            if (r->perFrame)
                r->perFrame(r);
            if (r->State() == kRequestComplete) {
                HTTP_REQ_CONTEXT* next = r->next;   // read after the hook, which may link more
                if (previous)
                    previous->next = next;
                else
                    g_pHttpHead = next;
                Finish(r);
                previous = nullptr;
                r = g_pHttpHead;
                continue;
            }
        }
        previous = r;
        r = r->next;
    }
}

void Async_Install()
{
    g_GameLoopHooks.handleAsyncEvents = HandleAsyncEvents;
    g_BuiltinVarLink.asyncLoad = AsyncLoad;
    g_BuiltinVarLink.eventData = EventData;
}
