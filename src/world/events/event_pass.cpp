// The step, alarm, timeline and asynchronous event passes.
#include "world/events/event_pass.h"

#include "core/system/profiler.h"
#include "world/events/event_list.h"
#include "world/instances/instance.h"
#include "world/run/main_loop.h"
#include "world/instances/object.h"
#include "world/events/perform_event.h"

namespace {

bool Eligible(const CInstance* instance, int64_t pass)
{
    return !instance->i_marked && !instance->i_deactivated && instance->i_creationstamp <= pass;
}

// An object's instances lie far apart in memory (they were made in room order), so the walk
// would wait for every instance in turn: while one instance's event runs, the next instance's
// line with the walk's test and event lookup is fetched (the variable cells the event reads lie
// just before it). One hint only: every further prefetch instruction here cost more time than
// it saved, the next node's included (the nodes lie in blocks, in order). Always inline:
// called out of line, the compiler takes it for a function without effects and drops it.
[[gnu::always_inline]] inline void PrefetchAhead(const SLinkedList<CInstance>::Node* next)
{
    if (const CInstance* instance = next->item)
        __builtin_prefetch(&instance->i_creationstamp);
}

// Walks the own instances of every object listed for the event; each next link is read
// before the instance is handled. The list is read again for every object: an event may
// rebuild it (a parent change), moving its block.
template <typename Visit>
void WalkAll(int32_t type, int32_t subtype, Visit&& visit)
{
    const int32_t count = EventList_Count(type, subtype);
    for (int32_t i = 0; i < count; ++i) {
        CObjectDef* object = Object_Data(EventList_Objects(type, subtype)[i]);
        if (object == nullptr)
            continue;
        auto* next = object->directInstances.First();
        for (auto* node = next; node != nullptr; node = next) {
            next = node->next;
            if (next != nullptr)
                PrefetchAhead(next);
            if (node->item != nullptr)
                visit(node->item);
        }
    }
}

template <typename Visit>
void WalkObjects(int32_t type, int32_t subtype, int64_t pass, Visit&& visit)
{
    WalkAll(type, subtype, [&](CInstance* instance) {
        if (Eligible(instance, pass))
            visit(instance);
    });
}

int64_t TakePassStamp() { return EventPassCounter++; }

}  // namespace

void EventPass_Walk(int32_t type, int32_t subtype, void (*visit)(CInstance* instance, void* data), void* data)
{
    const int64_t pass = TakePassStamp();
    WalkObjects(type, subtype, pass, [&](CInstance* instance) { visit(instance, data); });
}

int64_t EventPass_TakeStamp() { return TakePassStamp(); }

void EventPass_WalkAt(int32_t type, int32_t subtype, int64_t pass, void (*visit)(CInstance* instance, void* data),
                      void* data)
{
    WalkObjects(type, subtype, pass, [&](CInstance* instance) { visit(instance, data); });
}

void EventPass_WalkObjects(int32_t type, int32_t subtype, void (*visit)(CInstance* instance, void* data), void* data)
{
    WalkAll(type, subtype, [&](CInstance* instance) { visit(instance, data); });
}

void HandleStep(int32_t kind)
{
    const int64_t pass = TakePassStamp();
    WalkObjects(kEventStep, kind, pass,
                [kind](CInstance* instance) { PerformInstanceEvent(instance, instance, kEventStep, kind); });
}

void HandleAlarm()
{
    const ProfileScope section(kProfileSection, kSectionHandleAlarm);
    const int64_t pass = TakePassStamp();
    for (int32_t alarm = 0; alarm < kInstanceAlarmCount; ++alarm) {
        WalkObjects(kEventAlarm, alarm, pass, [alarm](CInstance* instance) {
            int32_t& timer = instance->i_timer[alarm];
            if (timer >= 0)
                --timer;
            if (timer == 0)
                PerformInstanceEvent(instance, instance, kEventAlarm, alarm);
        });
    }
}

void PerformAsyncEvent(int32_t subtype)
{
    constexpr uint32_t kAcceptedMask = 0xFE9F;
    const int32_t bit = subtype - 60;
    if (bit < 0 || bit > 15 || ((kAcceptedMask >> bit) & 1) == 0)
        return;
    const int64_t pass = TakePassStamp();
    WalkObjects(kEventOther, subtype, pass, [subtype](CInstance* instance) {
        PerformEventDirect(instance, instance, instance->i_objindex, kEventOther, subtype);
    });
}

namespace {

// Runs the moments a running timeline passes over this step and moves its position on.
void AdvanceTimeLine(CInstance* instance)
{
    const TimeLineLink& tl = g_TimeLineLink;
    const int32_t line = instance->i_timelineindex;
    const int32_t moments = tl.momentCount(line);
    if (moments < 1)
        return;
    const float p = instance->i_timelineposition;
    const float s = instance->i_timelinespeed;
    if (s == 0) {
        const int32_t end = tl.firstAtOrAfter(line, p + s);
        for (int32_t i = tl.firstAtOrAfter(line, instance->i_timelinepositionprevious); i < end; ++i)
            PerformTimeLineEvent(instance, instance, line, i);
    } else if (s > 0) {
        const int32_t end = tl.firstAtOrAfter(line, p + s);
        for (int32_t i = tl.firstAtOrAfter(line, p); i < end; ++i)
            PerformTimeLineEvent(instance, instance, line, i);
    } else {
        const int32_t last = tl.firstAtOrAfter(line, p + s);
        for (int32_t i = tl.lastAtOrBefore(line, p); i > last; --i)
            PerformTimeLineEvent(instance, instance, line, i);
    }
    if (instance->i_timelineposition == p)
        instance->i_timelineposition = p + s;
    instance->i_timelinepositionprevious = p;
    if (instance->i_timelineloop) {
        const float lastTime = float(tl.momentTime(line, moments - 1));
        if (s >= 0 && instance->i_timelineposition > lastTime)
            instance->i_timelineposition = 0;
        else if (s < 0 && instance->i_timelineposition < 0)
            instance->i_timelineposition = lastTime;
    }
}

}  // namespace

void TimeLine_UpdateInstances()
{
    const int64_t pass = TakePassStamp();
    const TimeLineLink& tl = g_TimeLineLink;
    if (tl.momentCount == nullptr || tl.firstAtOrAfter == nullptr || tl.lastAtOrBefore == nullptr ||
        tl.momentTime == nullptr)
        return;
    CInstance* next = nullptr;
    for (CInstance* instance = Run_ActiveHead(); instance != nullptr; instance = next) {
        next = instance->i_next;
        if (!Eligible(instance, pass) || !instance->i_timelinerunning || instance->i_timelineindex < 0)
            continue;
        AdvanceTimeLine(instance);
    }
}
