// The dispatch walk. Game code runs inside it holding "HttpMutex" and "DsMutex" (both
// recursive), so handlers may make and destroy requests and use maps. Every call ends: each
// request on the list at its start, and each one made during such a request's event, is
// dispatched when complete; one made during the event of a request made in the call waits for
// the next call (stamp_walk.h).
#include "world/events/async_dispatch.h"

#include "core/containers/stamp_walk.h"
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
    // After each event the walk starts again from the head, where requests the event made are
    // linked. A request made during the event of one made in this walk waits for the next frame
    // (passed over, hook and all), so an event that starts a request which completes at once
    // cannot keep the frame from ending.
    StampWalk walk(&g_AsyncRequestStamp);
    HTTP_REQ_CONTEXT* previous = nullptr;
    HTTP_REQ_CONTEXT* r = g_pHttpHead;
    while (r) {
        if (r->active && walk.Admits(r->madeStamp)) {
            if (r->perFrame)
                r->perFrame(r);
            if (r->State() == kRequestComplete) {
                HTTP_REQ_CONTEXT* next = r->next;   // read after the hook, which may link more
                const bool finished = walk.VisitMadeAt(r->madeStamp, [&] {
                    if (previous)
                        previous->next = next;
                    else
                        g_pHttpHead = next;
                    Finish(r);
                });
                if (finished) {
                    previous = nullptr;
                    r = g_pHttpHead;
                    continue;
                }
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
