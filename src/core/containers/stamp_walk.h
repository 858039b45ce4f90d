// The rule that makes a walk end when the code it runs for an item may add items to what is
// walked (instances to a list, requests to the request list, calls to a queue): each item
// present at the walk's start gets its visit; an item made during such a visit (a "helper") is
// visited too when the walk reaches it; one made during a helper's visit is not, and waits for
// the next walk. So a visit that makes an item of its own kind cannot keep the walk going.
//
// Items carry creation stamps: the value of a counter when they were made. The walk takes a
// stamp at its start, and each helper is visited between two stamps of its own, whose span it
// records; an item made during the walk whose stamp lies in a recorded span is passed over.
// Taking a stamp advances the counter, so whoever makes items and whoever walks them must
// share it (and whatever guards it). A walk that makes nothing allocates nothing.
//
// A list whose order the visited code changes at once may bring an item the walk visited back
// ahead of it: VisitOnce marks what it visited with the walk's start stamp and passes over what
// carries it. A walk nested in a visit marks with its own stamp, so its items are still visited
// by the walk around it.
#pragma once

#include <cstdint>

class StampWalk {
public:
    // The counter lives as long as the walk; it is read and advanced only by the walk's thread
    // (or under the lock that guards it).
    explicit StampWalk(int64_t* counter) : m_counter(counter), m_start((*counter)++) {}
    ~StampWalk();
    StampWalk(const StampWalk&) = delete;
    StampWalk& operator=(const StampWalk&) = delete;

    // Whether an item made when the counter stood at the stamp is visited in this walk, without
    // visiting it: false only for one made during a helper's visit.
    bool Admits(int64_t made) const { return made <= m_start || !InSpan(made); }

    // Runs visit() for the item unless a helper's visit made it; answers whether it ran. It also
    // does not run (the item waits for the next walk) when there is no memory to record a
    // helper's span: what the helper would make could not be told apart.
    template <typename Run>
    bool VisitMadeAt(int64_t made, Run&& visit)
    {
        if (made <= m_start) {
            visit();
            return true;
        }
        if (!BeginHelper(made))
            return false;
        visit();
        EndHelper();
        return true;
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

    bool InSpan(int64_t stamp) const;
    // Whether a helper with this stamp is to be visited; when it is, its span is opened.
    bool BeginHelper(int64_t stamp);
    void EndHelper();

    int64_t* m_counter;
    int64_t m_start;
    Span* m_spans = nullptr;
    int32_t m_count = 0;
    int32_t m_capacity = 0;
};
