// The purchase store layer: the store state, the product and purchase tables, the requests held
// back until the store is ready, the events the store back end posts from any thread, and their
// handling and dispatch to the game as ev_iap (other event 66) with iap_data. The requests and
// the events wait in ds_queues, numbered among the game's own. This platform's back end has no
// store: activating reports the status -1.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "services/iap_records.h"

struct ScriptValue;

// -2 not activated, -1 unavailable, 0 activating, 1 available, 2 processing, 3 restoring.
extern int32_t IAPStoreState;

// The tables, for the built-ins: a null entry is an empty slot.
std::vector<std::unique_ptr<IAPProduct>>& IAP_Products();
std::vector<std::unique_ptr<IAPPurchase>>& IAP_Purchases();

// A request a built-in makes: 0 activate, 1 purchase, 2 consume, 3 product details, 4 restore.
struct IapRequest {
    int32_t type = 0;
    IapText product;
    IapText payload;
    int32_t purchaseIndex = 0;
};

// Routes a new request by the store state (sent, deferred, or dropped with a message).
void IAP_Dispatch(const IapRequest& request, bool activate);
// Hands a request to the store back end and moves the state.
void IAP_SendRequest(const IapRequest& request);
// A product table index: a number from 0 to below the count; a string compared exactly with
// the ids in table order; -1 for anything else and for empty slots.
int32_t IAP_FindProduct(const ScriptValue* value);

// The back end's result entry points; any thread.
void IAP_OnStoreStatus(int32_t status);
void IAP_OnProductDetails(const char* json);
void IAP_OnPurchase(const char* json);
void IAP_OnConsume(const char* json);
void IAP_OnRestore(int32_t result);

// Once per frame in the asynchronous phase: handles every posted event and performs ev_iap.
void IAP_ProcessEvents();
// The map of the event being (or last) dispatched: what iap_data reads; -1 at first.
int32_t IAP_DataMap();

// The end of a run: the data-structure tables were emptied, the layer's two queues with them.
void IAP_EndRun();
// The state at process start: no products, purchases, requests or events (for tests).
void IAP_Reset();

// Makes "comsiapevents" and registers the purchase built-ins.
void Function_IAP_Init();
