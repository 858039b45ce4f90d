// Walks that run game code on every instance (or layer) of a list: Room Start and End, Game
// Start and End, no more lives and health, the clean-up walks, position_destroy and
// position_change, instance_destroy of an object or all, the animation pass, network events and
// the draw walks. Each walk ends, and gives every instance present at its start one visit.
//
// The walk reads an instance's successor before visiting it, so an instance a visit makes is
// reached when it lands further on in the list. One made while an instance present at the start
// was visited (a "helper") is visited too: a controller that makes a helper in Room Start, with
// other instances after it, has always seen the helper get Room Start. One made while a helper
// was visited is not, so an event that makes an instance of its own kind cannot keep the walk
// going.
//
// Which instances a helper's visit made is told by creation stamps (EventPassCounter, copied
// into every new instance): the walk takes a stamp at its start, and each helper is visited
// between two stamps of its own, whose span it records; an instance made during the walk whose
// stamp lies in a recorded span is passed over.
//
// A list whose order game code changes at once (a layer's elements, a room's layers) may bring
// an item the walk visited back ahead of it: VisitOnce marks what it visited with the walk's
// start stamp and passes over what carries it. A walk nested in a visit marks with its own stamp,
// so its items are still visited by the walk around it.
#pragma once

#include <cstdint>

#include "world/instances/instance.h"

class InstanceWalk {
public:
    InstanceWalk() : m_start(EventPassCounter++) {}
    ~InstanceWalk();
    InstanceWalk(const InstanceWalk&) = delete;
    InstanceWalk& operator=(const InstanceWalk&) = delete;

    // Runs visit() for the instance unless a helper's visit made it. The caller has read the
    // instance's successor and applied its own filter (marked, deactivated...) first.
    template <typename Run>
    void Visit(const CInstance* instance, Run&& visit)
    {
        VisitMadeAt(instance->i_creationstamp, visit);
    }

    // The same for an item made when EventPassCounter stood at the stamp.
    template <typename Run>
    void VisitMadeAt(int64_t made, Run&& visit)
    {
        if (made <= m_start) {
            visit();
            return;
        }
        if (!BeginHelper(made))
            return;
        visit();
        EndHelper();
    }

    // Visits an item once in this walk: *visited holds the start stamp of the walk that visited
    // it last.
    template <typename Run>
    void VisitOnce(int64_t made, int64_t* visited, Run&& visit)
    {
        if (*visited == m_start)
            return;
        *visited = m_start;
        VisitMadeAt(made, visit);
    }

private:
    // The span of stamps during which a helper was visited: lo < stamp <= hi.
    struct Span {
        int64_t lo, hi;
    };

    // Whether a helper with this stamp is to be visited (one that a helper's visit made is
    // not, nor one whose span there is no memory to record); when it is, its span is opened.
    bool BeginHelper(int64_t stamp);
    void EndHelper();

    int64_t m_start;
    Span* m_spans = nullptr;
    int32_t m_count = 0;
    int32_t m_capacity = 0;
};

// The walk over a list from its head: visit(instance) for every instance that passes
// filter(instance) and the walk's rule.
template <typename Filter, typename Visit>
void InstanceWalk_List(CInstance* head, Filter&& filter, Visit&& visit)
{
    InstanceWalk walk;
    CInstance* next = nullptr;
    for (CInstance* instance = head; instance != nullptr; instance = next) {
        next = instance->i_next;
        if (filter(instance))
            walk.Visit(instance, [&] { visit(instance); });
    }
}
