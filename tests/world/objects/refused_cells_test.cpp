// Cells the object runtime writes into as soon as it has them (an accessor's getter and setter,
// the arguments slot of a call's locals, a property added by native code): when the property
// table that would hold one is refused, the refusal is seen (the run would end with the report;
// off the main run it throws), never written through nor dropped.
#include "world/objects/js_support.h"

#include <functional>
#include <new>

#include "core/memory/memory.h"
#include "objects/js_runtime.h"
#include "script/object_base.h"
#include "script/variable_names.h"
#include "vm/run/interpreter.h"

namespace {

class RefusedCells : public JsTest {};

// A new plain object from the free pool, so that making it asks for no memory.
QNObjectBase* PooledObject()
{
    QNObjectBase::Free(JS_NewPlainObject());
    return JS_NewPlainObject();
}

TEST_F(RefusedCells, ACellWhoseTableIsRefusedIsNeverWrittenThroughNorDropped)
{
    Load();
    struct Row {
        const char* what;
        std::function<void()> act;   // runs with every block above 8 bytes refused
    };
    QNObjectBase* getter = JS_NewPlainObject();
    QNObjectBase* locals = nullptr;
    QNObjectBase* added = nullptr;
    const std::vector<Row> rows = {
        {"an accessor's getter",
         [&] {
             QNObjectBase::Free(JS_NewPlainObject());   // JS_NewAccessor's object comes from the pool
             MemoryManager::RefuseAbove(8);
             JS_NewAccessor(getter, nullptr);
         }},
        {"the arguments slot of a call's locals",
         [&] {
             locals = CreateLocalsObject(4);
             MemoryManager::RefuseAbove(8);
             VM_SetArgumentsSlot(locals, getter);
         }},
        {"a property native code adds",
         [&] {
             added = PooledObject();
             MemoryManager::RefuseAbove(8);
             added->AddReal("length", 2, 0);
         }},
    };
    MemoryManager::MarkThread(false);   // the test switch reaches the runner's threads only
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        bool refused = false;
        try {
            row.act();
        } catch (const std::bad_alloc&) {
            refused = true;
        }
        MemoryManager::RefuseAbove(0);
        EXPECT_TRUE(refused);
    }
}

}  // namespace
