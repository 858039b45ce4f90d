// Building and reading the per-object tables of resolved handlers.
#include "world/events/event_table.h"

#include "core/memory/memory.h"
#include "world/instances/object.h"
#include "world/instances/object_event.h"

// Resolves, for one object at a time, which handler each event reaches along the parent chain, and
// stores the result in the object's table. EventTable_Build collects the chain once and fills a
// row per event type from it. Raising the generation makes all tables stale without touching them,
// since each keeps the generation it was built at.
uint32_t g_EventTableGeneration = 1;
const ResolvedEvent g_NoResolvedEvent = {nullptr, -1};

// The loops below index the table's rows by event type, so a mismatch would run past the arrays.
static_assert(sizeof(ResolvedEventTable::counts) / sizeof(int32_t) == kEventTypeCount,
              "a resolved table has a row for every event type");

namespace {

// The object's ancestors (itself first) into chain; false when the chain is longer than the
// object count (a parent loop), where a table would be wrong.
bool CollectChain(CObjectDef* object, CObjectDef** chain, int32_t capacity, int32_t* length)
{
    int32_t n = 0;
    for (CObjectDef* at = object; at != nullptr;) {
        // A chain without a loop cannot hold more entries than there are objects, so filling the
        // capacity means some object came round again.
        if (n == capacity)
            return false;
        chain[n++] = at;
        const int32_t parent = at->parentIndex;
        // A parent index with no object behind it ends the chain like having no parent.
        at = parent >= 0 ? Object_Data(parent) : nullptr;
    }
    *length = n;
    return true;
}

// The defined handler in the object's own table, or null.
CEvent* OwnHandler(const CObjectDef* object, int32_t type, int32_t subtype)
{
    const ObjectEventTable& table = object->events[type];
    if (subtype >= table.count)
        return nullptr;
    CEvent* event = table.events[subtype];
    // An undefined event counts as absent, so the search goes on to the parent.
    return (event != nullptr && event->IsDefined()) ? event : nullptr;
}

}  // namespace

void EventTable_Invalidate()
{
    // Skips 0, the mark of a table never built.
    if (++g_EventTableGeneration == 0)
        g_EventTableGeneration = 1;
}

void EventTable_Build(CObjectDef* object)
{
    ResolvedEventTable& t = object->resolved;
    EventTable_Free(&t);
    // Stamped before anything can fail: a failed table counts as current, with no answers, until
    // the next invalidation.
    t.generation = g_EventTableGeneration;
    const int32_t capacity = g_ObjectCount + 1;
    CObjectDef** chain = static_cast<CObjectDef**>(MEMORY_ALLOC_OR_END(sizeof(CObjectDef*) * size_t(capacity)));
    int32_t length = 0;
    if (chain == nullptr || !CollectChain(object, chain, capacity, &length)) {
        MemoryManager::Free(chain);
        return;
    }
    for (int32_t type = 0; type < kEventTypeCount; ++type) {
        if (type == kEventCollision)
            continue;
        // The row must reach the largest count on the chain: with 2 events of its own and 5 in its
        // parent, the object needs 5 entries to show the inherited ones.
        int32_t count = 0;
        for (int32_t c = 0; c < length; ++c)
            if (chain[c]->events[type].count > count)
                count = chain[c]->events[type].count;
        if (count == 0)
            continue;
        auto* items = static_cast<ResolvedEvent*>(MEMORY_ALLOC_OR_END(sizeof(ResolvedEvent) * size_t(count)));
        if (items == nullptr) {
            MemoryManager::Free(chain);
            // Drops the rows already filled, so a half-built table never remains.
            EventTable_Free(&t);
            return;
        }
        for (int32_t s = 0; s < count; ++s) {
            items[s] = {nullptr, object->index};
            // The chain starts with the object itself, so the nearest handler wins.
            for (int32_t c = 0; c < length; ++c) {
                if (CEvent* event = OwnHandler(chain[c], type, s)) {
                    items[s] = {event, chain[c]->index};
                    break;
                }
            }
        }
        t.items[type] = items;
        t.counts[type] = count;
    }
    MemoryManager::Free(chain);
    // Set last, once all rows stand. Types with no handlers are included, as an empty row is an
    // answer too; only collisions are left out.
    t.answers = uint16_t(((1u << kEventTypeCount) - 1) & ~(1u << kEventCollision));
}

void EventTable_Free(ResolvedEventTable* table)
{
    for (int32_t type = 0; type < kEventTypeCount; ++type) {
        MemoryManager::Free(table->items[type]);
        // Cleared along with the counts, so the table can be freed twice or built again.
        table->items[type] = nullptr;
        table->counts[type] = 0;
    }
    table->answers = 0;
}
