// The store state, the tables, the deferred requests and the event queue, and their handling.
// Locks are taken in the order of the asynchronous dispatch: "HttpMutex", "DsMutex" (which also
// guards the queues' table when another thread posts), then "comsiapevents" only while the
// event queue is filled or emptied, so that an ev_iap handler may start requests.
#include "services/iap_store.h"

#include <strings.h>

#include <json-c/json.h>

#include "core/system/console.h"
#include "core/system/mutex.h"
#include "data/ds_native.h"
#include "data/ds_sequences.h"
#include "data/ds_tables.h"
#include "platform/system/async_request.h"
#include "script/value.h"
#include "vm/calls/arg_getters.h"
#include "world/events/event_pass.h"
#include "world/instances/instance.h"
#include "world/instances/object.h"
#include "world/events/perform_event.h"

int32_t IAPStoreState = -2;

namespace {

constexpr int32_t kIapEventSubtype = 66;

enum EventType { kStatus = 0, kDetails = 1, kPurchase = 2, kConsume = 3, kRestore = 4 };

struct IapEvent {
    int32_t type = 0;
    int32_t value = 0;   // the status or the restore result
    IapText json;        // the back end's JSON text, parsed once already when it was posted
};

// The layer's two queues are data-structure queues: they take the ids of ds_queues as the
// game's own queues do. Each holds its records as runs of items: an event as its type, its
// value and its JSON text (0 for none); a deferred request as its type, product, payload (0 for
// none) and purchase index. A game may empty or destroy either queue by its id: the reader
// skips items out of step and a missing queue is made again when an item is to be stored.
struct Layer {
    CMutex eventMutex{"comsiapevents"};
    int32_t eventQueue = -1;
    int32_t deferredQueue = -1;
    std::vector<std::unique_ptr<IAPProduct>> products;
    std::vector<std::unique_ptr<IAPPurchase>> purchases;
    int32_t dataMap = -1;
};

Layer& L()
{
    static Layer layer;
    return layer;
}

// The queue at the id, made (and the id replaced) when it is missing and `make` is set.
CDS_Queue* QueueAt(int32_t& id, bool make)
{
    CDS_Queue* q = g_DsQueues.Get(id);
    if (q == nullptr && make) {
        id = DsQueue_Create();
        q = g_DsQueues.Get(id);
    }
    return q;
}

void PutReal(CDS_Queue* q, double real)
{
    ScriptValue v;
    SetReal(v, real);
    q->Enqueue(v);
}

void PutText(CDS_Queue* q, const IapText& text)
{
    if (!text)
        return PutReal(q, 0);
    ScriptValue v;
    InitValueString(&v, text->c_str());
    q->Enqueue(v);
    ReleaseValue(v);
}

// The next item: a real, or a text (the real 0 stands for none); false when the queue is empty.
struct Item {
    bool isReal = true;
    double real = 0;
    IapText text;
};
bool Take(CDS_Queue* q, Item& out)
{
    ScriptValue* v = q->Dequeue();
    if (v == nullptr)
        return false;
    out = {};
    if (ValueKind(*v) == VALUE_STRING) {
        out.isReal = false;
        out.text = std::string(v->str && v->str->text ? v->str->text : "");
    } else {
        out.real = GetValueReal(v);
    }
    return true;
}

// The next record's type: items that are no number (a record out of step) are passed over.
bool TakeType(CDS_Queue* q, int32_t& type)
{
    Item item;
    while (Take(q, item))
        if (item.isReal) {
            type = int32_t(item.real);
            return true;
        }
    return false;
}

void Post(const IapEvent& event)
{
    Layer& l = L();
    DsMutexHold ds;
    l.eventMutex.Lock();
    if (CDS_Queue* q = QueueAt(l.eventQueue, true)) {
        PutReal(q, event.type);
        PutReal(q, event.value);
        PutText(q, event.json);
    }
    l.eventMutex.Unlock();
}

// Every event posted so far, oldest first; the queue is left empty.
std::vector<IapEvent> TakeEvents()
{
    std::vector<IapEvent> events;
    CDS_Queue* q = QueueAt(L().eventQueue, false);
    IapEvent e;
    Item value, json;
    while (q != nullptr && TakeType(q, e.type) && Take(q, value) && Take(q, json)) {
        e.value = int32_t(value.real);
        e.json = json.text;
        events.push_back(e);
    }
    return events;
}

void Defer(const IapRequest& request)
{
    if (CDS_Queue* q = QueueAt(L().deferredQueue, true)) {
        PutReal(q, request.type);
        PutText(q, request.product);
        PutText(q, request.payload);
        PutReal(q, request.purchaseIndex);
    }
}

// The oldest deferred request; false when none waits.
bool TakeDeferred(IapRequest& out)
{
    CDS_Queue* q = QueueAt(L().deferredQueue, false);
    Item product, payload, index;
    if (q == nullptr || !TakeType(q, out.type) || !Take(q, product) || !Take(q, payload) || !Take(q, index))
        return false;
    out.product = product.text;
    out.payload = payload.text;
    out.purchaseIndex = int32_t(index.real);
    return true;
}

// Drops one of the layer's queues (tests start again from no queue).
void DropQueue(int32_t& id)
{
    if (CDS_Queue* q = g_DsQueues.Get(id)) {
        g_DsQueues.Free(id);
        delete q;
    }
    id = -1;
}

void PostJSON(int32_t type, const char* text, const char* what)
{
    json_object* parsed = text ? json_tokener_parse(text) : nullptr;
    if (parsed == nullptr) {
        DebugConsole->Output("BILLING: FATAL ERROR %s data malformed %s\n", what, text ? text : "");
        return;
    }
    json_object_put(parsed);
    Post({type, 0, std::string(text)});
}

// This platform's back end: no store, so activation answers "unavailable" at once.
void Store_Activate() { IAP_OnStoreStatus(-1); }

void ReadyStep()
{
    IAPStoreState = 1;
    IapRequest next;
    if (!TakeDeferred(next))
        return;
    DebugConsole->Output("BILLING: Executing deferred request=%d\n", next.type);
    IAP_SendRequest(next);
}

// The member of an object named (in any case) so, or null.
json_object* Member(json_object* object, const char* name)
{
    if (object == nullptr || !json_object_is_type(object, json_type_object))
        return nullptr;
    json_object_object_foreach(object, key, value)
    {
        if (strcasecmp(key, name) == 0)
            return value;
    }
    return nullptr;
}

IapText MemberText(json_object* object, const char* name)
{
    json_object* v = Member(object, name);
    if (v == nullptr)
        return std::nullopt;
    return std::string(json_object_get_string(v));
}

void HandleDetails(int32_t map, json_object* json)
{
    Layer& l = L();
    IAPProduct temp;
    temp.ReadFromJSON(json);
    if (temp.id) {
        ScriptValue key;
        InitValueString(&key, temp.id->c_str());
        int32_t index = IAP_FindProduct(&key);
        ReleaseValue(key);
        if (index < 0) {
            l.products.push_back(std::make_unique<IAPProduct>());
            index = int32_t(l.products.size()) - 1;
        }
        l.products[size_t(index)]->CopyFrom(temp);
        l.products[size_t(index)]->verified = true;
        DsMap_AddStringOrEnd(map, "product", temp.id->c_str());
        DsMap_AddRealOrEnd(map, "index", index);
    } else {
        DsMap_AddRealOrEnd(map, "product", 0);
        DsMap_AddRealOrEnd(map, "index", -1);
    }
    if (IAPStoreState != 0)
        ReadyStep();
}

// The slot a purchase answer goes to (see the purchase rules); a new record when none fits.
int32_t PurchaseSlot(const IAPPurchase& temp, int32_t p)
{
    auto& table = L().purchases;
    const int32_t count = int32_t(table.size());
    if (p >= 0 && p < count && table[size_t(p)] && table[size_t(p)]->productId &&
        strcasecmp(table[size_t(p)]->productId->c_str(), temp.productId->c_str()) == 0)
        return p;
    if (temp.orderId)
        for (int32_t i = 0; i < count; ++i)
            if (table[size_t(i)] && IapTextEqual(table[size_t(i)]->orderId, temp.orderId))
                return i;
    for (int32_t i = 0; i < count; ++i)
        if (table[size_t(i)] && IapTextEqual(table[size_t(i)]->productId, temp.productId) &&
            table[size_t(i)]->purchaseState == 0)
            return i;
    for (int32_t i = 0; i < count; ++i)
        if (!table[size_t(i)]) {
            table[size_t(i)] = std::make_unique<IAPPurchase>();
            return i;
        }
    table.push_back(std::make_unique<IAPPurchase>());
    return count;
}

void HandlePurchase(int32_t map, json_object* json)
{
    IAPPurchase temp;
    const int32_t p = temp.ReadFromJSON(json);
    int32_t slot = p;
    if (temp.productId) {
        slot = PurchaseSlot(temp, p);
        L().purchases[size_t(slot)]->CopyFrom(temp);
    }
    DsMap_AddRealOrEnd(map, "index", slot);
    DsMap_AddRealOrEnd(map, "response", temp.response);
    if (IAPStoreState != 0 && IAPStoreState != 3)
        ReadyStep();
}

void HandleConsume(int32_t map, json_object* json)
{
    const IapText product = MemberText(json, "productId");
    const IapText token = MemberText(json, "token");
    const IapText consumedText = MemberText(json, "consumed");
    const bool consumed = consumedText && strcasecmp(consumedText->c_str(), "true") == 0;
    if (product && consumed) {
        DebugConsole->Output("BILLING(R): Product %s has been consumed\n", product->c_str());
        auto& table = L().purchases;
        for (size_t i = 0; i < table.size(); ++i) {
            if (table[i] && IapTextEqual(table[i]->productId, product) && IapTextEqual(table[i]->token, token)) {
                DebugConsole->Output("BILLING(R): Invalidating purchase %d\n", int(i));
                table[i].reset();
            }
        }
    }
    if (product)
        DsMap_AddStringOrEnd(map, "product", product->c_str());
    else
        DsMap_AddRealOrEnd(map, "product", 0);
    DsMap_AddRealOrEnd(map, "consumed", consumed ? 1 : 0);
    ReadyStep();
}

void PerformIapEvent(CInstance* instance, void*)
{
    PerformEventDirect(instance, instance, instance->i_objindex, kEventOther, kIapEventSubtype);
}

void Handle(const IapEvent& event)
{
    json_object* json = event.json ? json_tokener_parse(event.json->c_str()) : nullptr;
    const int32_t map = DsMap_CreateOrEnd();
    DsMap_AddRealOrEnd(map, "type", event.type);
    switch (event.type) {
    case kStatus:
        DsMap_AddRealOrEnd(map, "status", event.value);
        if (event.value != 0)
            IAPStoreState = -1;
        else
            ReadyStep();
        break;
    case kDetails:
        HandleDetails(map, json);
        break;
    case kPurchase:
        HandlePurchase(map, json);
        break;
    case kConsume:
        HandleConsume(map, json);
        break;
    case kRestore:
        DsMap_AddRealOrEnd(map, "result", event.value);
        ReadyStep();
        break;
    default:
        break;
    }
    json_object_put(json);
    L().dataMap = map;
    EventPass_Walk(kEventOther, kIapEventSubtype, PerformIapEvent, nullptr);
    DsMap_Destroy(map);
}

}  // namespace

std::vector<std::unique_ptr<IAPProduct>>& IAP_Products() { return L().products; }
std::vector<std::unique_ptr<IAPPurchase>>& IAP_Purchases() { return L().purchases; }
int32_t IAP_DataMap() { return L().dataMap; }

void IAP_OnStoreStatus(int32_t status) { Post({kStatus, status, std::nullopt}); }
void IAP_OnProductDetails(const char* json) { PostJSON(kDetails, json, "Product details"); }
void IAP_OnPurchase(const char* json) { PostJSON(kPurchase, json, "Purchase"); }
void IAP_OnConsume(const char* json) { PostJSON(kConsume, json, "Consume"); }
void IAP_OnRestore(int32_t result) { Post({kRestore, result, std::nullopt}); }

void IAP_EndRun()
{
    Layer& l = L();
    l.eventQueue = -1;
    l.deferredQueue = -1;
}

void IAP_Reset()
{
    Layer& l = L();
    DsMutexHold ds;
    l.eventMutex.Lock();
    DropQueue(l.eventQueue);
    l.eventMutex.Unlock();
    DropQueue(l.deferredQueue);
    l.products.clear();
    l.purchases.clear();
    l.dataMap = -1;
    IAPStoreState = -2;
}

int32_t IAP_FindProduct(const ScriptValue* value)
{
    const auto& table = L().products;
    const int32_t count = int32_t(table.size());
    const uint32_t kind = ValueKind(*value);
    if (kind == VALUE_STRING) {
        const char* text = value->str && value->str->text ? value->str->text : "";
        for (int32_t i = 0; i < count; ++i)
            if (table[size_t(i)] && table[size_t(i)]->id && *table[size_t(i)]->id == text)
                return i;
        return -1;
    }
    if (kind != VALUE_REAL && kind != VALUE_INT32 && kind != VALUE_INT64)
        return -1;
    const double d = GetValueReal(const_cast<ScriptValue*>(value));
    if (!(d >= 0 && d < count))
        return -1;
    const int32_t index = int32_t(d);
    return table[size_t(index)] ? index : -1;
}

void IAP_SendRequest(const IapRequest& request)
{
    DsMutexHold hold;
    switch (request.type) {
    case 0:
        IAPStoreState = 0;
        Store_Activate();
        break;
    case 1:
    case 2:
    case 3:
        IAPStoreState = 2;   // the back end has no store to send purchases, consumes or details to
        break;
    case 4:
        IAPStoreState = 3;
        break;
    default:
        IAPStoreState = 1;
        break;
    }
}

void IAP_Dispatch(const IapRequest& request, bool activate)
{
    switch (IAPStoreState) {
    case -2:
    case -1:
        if (activate)
            IAP_SendRequest(request);
        else
            DebugConsole->Output("BILLING: Request ignored; Store is not available\n");
        break;
    case 0:
    case 2:
        DebugConsole->Output("BILLING: Request deferred, store isn't available right now\n");
        Defer(request);
        break;
    case 1:
        if (activate)
            DebugConsole->Output("BILLING: Activate request ignored; Store has already loaded\n");
        else
            IAP_SendRequest(request);
        break;
    default:
        break;
    }
}

void IAP_ProcessEvents()
{
    Layer& l = L();
    HttpMutexHold http;
    DsMutexHold ds;
    l.eventMutex.Lock();
    const std::vector<IapEvent> events = TakeEvents();
    l.eventMutex.Unlock();
    for (const IapEvent& event : events)
        Handle(event);
}
