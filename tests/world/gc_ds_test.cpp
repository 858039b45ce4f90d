// The collector keeps the objects that data structures hold: a value in a list, a map value
// and a map key, a grid cell and a queue slot keep their objects alive; a destroyed structure
// lets them go.
#include "world/vm/vm_support.h"

#include "data/ds_grid.h"
#include "data/ds_map.h"
#include "data/ds_native.h"
#include "data/ds_sequences.h"
#include "data/ds_tables.h"
#include "gamebuild/description.h"
#include "world/run/collector.h"
#include "vm/run/gc.h"
#include "script/variable_names.h"
#include "world/run/main_loop_hooks.h"

namespace {

class DsCollector : public VmTest {
protected:
    void SetUp() override
    {
        VmTest::SetUp();
        Collector_Install();
        // Data structures lie outside the object graph, so the collector reaches their values only
        // through the root markers installed here.
        Ds_InstallCollectorRoots();
        LoadGame(gb::parse_description("flags 0x8000\nobject obj_a\nend\nroom rm\nend\n"));
        // Without object globals a collection does nothing, and the checks for freed objects could
        // not hold.
        ASSERT_TRUE(g_VariableNames.objectGlobals);
    }
    void TearDown() override
    {
        // The structures go first, so that the collection after them finds their objects
        // unreachable and frees them.
        Ds_FreeAll();
        GC_Collect();
        VmTest::TearDown();
    }

    static ScriptValue NewObject(int32_t* entry)
    {
        // The table index is copied out now, because the object must not be read once it may have
        // been freed.
        QNObjectBase* o = QNObjectBase::Alloc(uint32_t(Variable_InstanceNameCount()), VALUE_UNSET, false);
        *entry = o->tableIndex;
        ScriptValue v;
        v.obj = o;
        v.flags = 0;
        v.kind = VALUE_OBJECT;
        return v;
    }
    static bool Alive(const ScriptValue& v, int32_t entry)
    {
        // Compares addresses only and never follows v.obj, so it also works for a freed object.
        return entry >= 0 && entry < g_ObjectTable.capacity && g_ObjectTable.items[entry] == v.obj;
    }
};

TEST_F(DsCollector, StructuresKeepTheirObjects)
{
    int32_t e[6];
    // These local values do not count as references; loose has no other holder and shows that the
    // collection really frees.
    const ScriptValue inList = NewObject(&e[0]), mapKey = NewObject(&e[1]), mapValue = NewObject(&e[2]),
                      inGrid = NewObject(&e[3]), inQueue = NewObject(&e[4]), loose = NewObject(&e[5]);
    CDS_List* list = new CDS_List();
    list->Add(inList);
    const int32_t listId = g_DsLists.Add(list);
    CDS_Map* map = new CDS_Map();
    map->Add(mapKey, mapValue);
    g_DsMaps.Add(map);
    const int32_t grid = DsGrid_Create(2, 2);
    DsGrid_SetCell(grid, 1, 1, &inGrid);
    const int32_t queue = DsQueue_Create();
    g_DsQueues.Get(queue)->Enqueue(inQueue);
    GC_Collect();
    for (int i = 0; i < 5; ++i)
        EXPECT_TRUE(Alive(i == 0 ? inList : i == 1 ? mapKey : i == 2 ? mapValue : i == 3 ? inGrid : inQueue, e[i])) << i;
    EXPECT_FALSE(Alive(loose, e[5]));
    // Destroying the list frees no object by itself; inList goes at the next collection, while the
    // map still holds its value.
    Ds_DestroyListAt(listId);
    GC_Collect();
    EXPECT_FALSE(Alive(inList, e[0]));
    EXPECT_TRUE(Alive(mapValue, e[2]));
}

}  // namespace
