// The maps async requests hand their results in. The maps belong to the data structures above
// this layer, which install these entries at start-up; without them a request gets no map (-1)
// and a dialog's answer map is -1.
#pragma once

#include <cstdint>

// One pair of a new map: key -> the text when not null, else the real.
struct AsyncMapPair {
    const char* key;
    double real;
    const char* text;
};

struct AsyncMapLink {
    void (*lock)();    // the maps' lock, held while a request's map is made and filled
    void (*unlock)();
    int32_t (*create)();                     // a new empty map of 256 buckets, lock held; -1 when refused
    void (*destroy)(int32_t map);
    // Lock held; no map: nothing. False only when memory was refused to the pair (a repeated
    // key keeps its first value).
    bool (*addText)(int32_t map, const char* key, const char* text);
    // Finished before it takes its id. A map, pair or id refused for want of memory ends the
    // run (a runner thread other than the main one throws std::bad_alloc).
    int32_t (*createWithPairs)(int32_t n, const AsyncMapPair* pairs);
};
extern AsyncMapLink g_AsyncMapLink;

// Holds the maps' lock, when installed, for a scope.
struct AsyncMapHold {
    AsyncMapHold() { if (g_AsyncMapLink.lock) g_AsyncMapLink.lock(); }
    ~AsyncMapHold() { if (g_AsyncMapLink.unlock) g_AsyncMapLink.unlock(); }
    AsyncMapHold(const AsyncMapHold&) = delete;
    AsyncMapHold& operator=(const AsyncMapHold&) = delete;
};
