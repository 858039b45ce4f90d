// Instance iterators: the walk over the instances that a built-in's designating argument
// names: -1 self, -2 other, -3 all, an instance id (100000 and above), or an object index,
// which stands for the instances of that object and its descendants, including instances
// changed to it or (de)activated earlier in the step that the lists do not show yet, and,
// when asked, the deactivated ones. Marked and deactivated instances are yielded; callers
// skip what they must.
#pragma once

#include <cstdint>

#include "core/containers/linked_list_nodes.h"

class CInstance;
class CObjectDef;

constexpr int32_t kTargetSelf = -1;
constexpr int32_t kTargetOther = -2;
constexpr int32_t kTargetAll = -3;
constexpr int32_t kTargetNoone = -4;

class InstanceIterator {
public:
    // Walk states.
    static constexpr int32_t kSingle = -1;         // one instance (self, other or an id)
    static constexpr int32_t kActiveList = -2;     // the room's active list (all)
    static constexpr int32_t kObjectList = 0;      // the object's all-instances list
    static constexpr int32_t kObjectChanges = 1;   // pending object changes to the target
    static constexpr int32_t kActivations = 2;     // pending activation changes of the target
    static constexpr int32_t kDeactivated = 3;     // the room's deactivated list

    SLinkedList<CInstance>::Node* node = nullptr;
    CInstance* cursor = nullptr;
    CInstance* deactivatedCursor = nullptr;
    CObjectDef* object = nullptr;
    CInstance* single = nullptr;
    int32_t target = 0;
    int32_t state = kSingle;
    int32_t position = 0;
    bool includeDeactivated = false;

    void Init(int32_t target, CInstance* self, CInstance* other, bool includeDeactivated);
    // The current instance, or null when the walk is over.
    CInstance* Current();
    // Moves past the current instance; call it before using the instance, which may then be
    // destroyed or changed without disturbing the walk.
    void Next();

private:
    // Past the current entry of a pending list of count entries, or on to the next state.
    void StepPending(int32_t count, int32_t nextState);
};

// Installs the instance lookups the interpreter uses (variable access by object, id and
// all, and the with-blocks) into its world link.
void InstanceIterator_InstallLinks();
