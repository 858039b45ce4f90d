// Instance iterators over self, other, all, ids and objects (with descendants, pending
// object and activation changes, deactivated instances), and the interpreter's view of them.
#include <gtest/gtest.h>

#include <vector>

#include "vm/links/world_link.h"
#include "world/instances/instance.h"
#include "world/instances/instance_pending.h"
#include "world/instance_support.h"
#include "world/instances/iterator.h"
#include "world/instances/object.h"

namespace {

class IteratorTest : public WorldTest {
public:
    std::vector<CInstance*> Walk(int32_t target, bool includeDeactivated = false, CInstance* self = nullptr,
                                 CInstance* other = nullptr)
    {
        std::vector<CInstance*> out;
        InstanceIterator it;
        it.Init(target, self, other, includeDeactivated);
        while (it.Current() != nullptr) {
            CInstance* instance = it.Current();
            it.Next();
            out.push_back(instance);
        }
        return out;
    }
};

using List = std::vector<CInstance*>;

} // namespace

TEST_F(IteratorTest, SingleTargetsAndTargetsThatNameNothing)
{
    const int32_t o = NewObject();
    CInstance* a = NewInstance(o);
    CInstance* b = NewInstance(o);
    EXPECT_EQ(Walk(kTargetSelf, false, a, b), List{a});
    EXPECT_EQ(Walk(kTargetOther, false, a, b), List{b});
    EXPECT_EQ(Walk(kTargetAll), (List{a, b}));
    EXPECT_EQ(Walk(b->i_id), List{b});
    EXPECT_EQ(Walk(kTargetNoone), List{});
    EXPECT_EQ(Walk(-7), List{});
    EXPECT_EQ(Walk(o + 50), List{}) << "an index that names no object";
    EXPECT_EQ(Walk(999999), List{}) << "an id that names no instance";
    Deactivate(b);
    EXPECT_EQ(Walk(b->i_id), List{b}) << "an id finds a deactivated instance";
}

TEST_F(IteratorTest, AnObjectWalksItsDescendantsChangesAndWhenAskedItsDeactivatedInstances)
{
    const int32_t parent = NewObject(), child = NewObject(parent), other = NewObject();
    CInstance* own = NewInstance(parent);
    CInstance* kid1 = NewInstance(child);
    CInstance* kid2 = NewInstance(child);
    EXPECT_EQ(Walk(parent), (List{own, kid1, kid2}));

    // Changed to parent earlier in the step: found through the pending list, and still
    // through its old object's lists until the change is applied.
    CInstance* changed = NewInstance(other);
    changed->ChangeObject(parent);
    EXPECT_EQ(Walk(parent), (List{own, kid1, kid2, changed}));
    EXPECT_EQ(Walk(other), List{changed});
    changed->ApplyObjectChange();
    g_ObjectChanges.Clear();
    EXPECT_EQ(Walk(parent), (List{own, kid1, kid2, changed}));

    // Deactivated instances: only when asked, a child's one included.
    Deactivate(kid2);
    EXPECT_EQ(Walk(parent), (List{own, kid1, changed}));
    EXPECT_EQ(Walk(parent, true), (List{own, kid1, changed, kid2}));

    // An instance whose activation changed this step is walked through that list, for its
    // own object only.
    g_ActivationChanges.AddUnique(kid2);
    EXPECT_EQ(Walk(child), (List{kid1, kid2}));
    EXPECT_EQ(Walk(parent), (List{own, kid1, changed}));
    g_ActivationChanges.Clear();
}

TEST_F(IteratorTest, TheTakenInstanceMayBeDeletedDuringTheWalk)
{
    const int32_t o = NewObject();
    List made = {NewInstance(o), NewInstance(o), NewInstance(o)};
    for (int32_t target : {o, int32_t(kTargetAll)}) {
        SCOPED_TRACE(target);
        List seen;
        InstanceIterator it;
        it.Init(target, nullptr, nullptr, false);
        while (CInstance* instance = it.Current()) {
            it.Next();
            seen.push_back(instance);
            if (target == o)
                Delete(instance);
        }
        EXPECT_EQ(seen, target == o ? made : List{});
    }
}

TEST_F(IteratorTest, TheInterpretersViewVisitsEachLiveInstanceOnce)
{
    InstanceIterator_InstallLinks();
    const int32_t parent = NewObject(), child = NewObject(parent);
    CInstance* a = NewInstance(child);
    CInstance* b = NewInstance(parent);
    CInstance* marked = NewInstance(parent);
    marked->i_marked = true;
    // Listed under parent and pending as an activation change: visited once.
    g_ActivationChanges.AddUnique(a);

    std::vector<QNObjectBase*> visited;
    const int32_t count = g_VMWorld.forEachOfObject(
        parent, [](QNObjectBase* o, void* data) { static_cast<std::vector<QNObjectBase*>*>(data)->push_back(o); },
        &visited);
    EXPECT_EQ(count, 2);
    EXPECT_EQ(visited, (std::vector<QNObjectBase*>{a, b}));
    // The gathering form gives the same instances in the same order, with something pending
    // and without; a short buffer gets what fits and the whole count.
    QNObjectBase* items[2] = {};
    EXPECT_EQ(g_VMWorld.gatherOfObject(parent, items, 2), 2);
    EXPECT_EQ(std::vector<QNObjectBase*>(items, items + 2), visited);
    g_ActivationChanges.Clear();
    items[0] = items[1] = nullptr;
    EXPECT_EQ(g_VMWorld.gatherOfObject(parent, items, 1), 2);
    EXPECT_EQ(items[0], a);
    EXPECT_EQ(items[1], nullptr);
    EXPECT_EQ(g_VMWorld.gatherOfObject(child, items, 2), 1);
    EXPECT_EQ(items[0], a);
    EXPECT_EQ(g_VMWorld.gatherOfObject(99, items, 2), 0);
    g_ActivationChanges.AddUnique(a);
    EXPECT_EQ(g_VMWorld.firstOfObject(parent), a);
    EXPECT_EQ(g_VMWorld.firstActive(), a);
    EXPECT_EQ(g_VMWorld.findById(marked->i_id), nullptr);
    EXPECT_EQ(g_VMWorld.objectIndexOf(b), parent);
    EXPECT_STREQ(g_VMWorld.objectName(parent), "__newobject0");
    EXPECT_EQ(g_VMWorld.objectName(99), nullptr);
    g_ActivationChanges.Clear();
}
