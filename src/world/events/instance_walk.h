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
// The rule and its bookkeeping are StampWalk's (stamp_walk.h); an instance's stamp is
// EventPassCounter when it was made (i_creationstamp), and a layer's its madeStamp.
#pragma once

#include "core/containers/stamp_walk.h"
#include "world/instances/instance.h"

class InstanceWalk : public StampWalk {
public:
    InstanceWalk() : StampWalk(&EventPassCounter) {}

    // Runs visit() for the instance unless a helper's visit made it. The caller has read the
    // instance's successor and applied its own filter (marked, deactivated...) first.
    template <typename Run>
    void Visit(const CInstance* instance, Run&& visit)
    {
        VisitMadeAt(instance->i_creationstamp, visit);
    }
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
