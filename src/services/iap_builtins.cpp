// The purchase built-ins: they fill the product table, make requests routed by the store state,
// and read the product and purchase tables into ds_maps and ds_lists.
#include "services/iap_store.h"

#include "core/system/console.h"
#include "data/ds_map.h"
#include "data/ds_native.h"
#include "data/ds_sequences.h"
#include "data/ds_tables.h"
#include "services/service_args.h"
#include "vm/calls/arg_getters.h"
#include "vm/calls/builtin_table.h"
#include "vm/debug/error_report.h"

namespace {

// Connects scripts with two shared tables, IAP_Products and IAP_Purchases, and hands requests to
// IAP_Dispatch. Activation fills the product table first, from JSON text or a ds_list of maps, and
// the other calls look products up in it. The first field of a request tells them apart: 0
// activate, 1 acquire, 2 consume, 3 product details, 4 restore. Slots in both tables can be null,
// so code that reads through them tests the pointer. A purchase is known to the script by its slot
// number.
bool IsNumber(const ScriptValue& v) { return ArgIsNumber(v); }

// The index a map entry names: a number of at least 0, else -1.
int32_t MapIndexOf(const ScriptValue& v)
{
    if (!IsNumber(v))
        return -1;
    const double d = GetValueReal(const_cast<ScriptValue*>(&v));
    // The upper bound is 2 to the power 31, the first value an int32 cannot hold. 2.9 gives 2,
    // while -0.5 and NaN give -1.
    return d >= 0 && d < 2147483648.0 ? int32_t(d) : -1;
}

// json_decode as the game calls it: a new map index, or -1.
int32_t DecodeJSON(ScriptValue* text)
{
    int32_t index = -1;
    BuiltinFn decode = nullptr;
    // Looked up by name at the moment of the call, so json_decode has to be registered by then;
    // without it the answer is -1.
    if (!Function_Find("json_decode", &index))
        return -1;
    Function_GetInfo(index, nullptr, &decode, nullptr, nullptr);
    if (decode == nullptr)
        return -1;
    ScriptValue result;
    SetReal(result, -1);
    decode(&result, nullptr, nullptr, 1, text);
    const int32_t map = IsNumber(result) ? MapIndexOf(result) : -1;
    ReleaseValue(result);
    return map;
}

void ProductsFromJSON(ScriptValue* text)
{
    const int32_t decoded = DecodeJSON(text);
    DsMutexHold hold;
    CDS_Map* map = DsMap_Get(decoded);
    if (map == nullptr)
        return;
    auto& table = IAP_Products();
    for (CDS_MapEntry* e = map->FindFirst(); e != nullptr; e = map->FindNext(e->key)) {
        auto product = std::make_unique<IAPProduct>();
        // The key becomes the product's id; an entry whose value names no map still adds a
        // product, with nothing read into it beyond that.
        if (ValueKind(e->key) == VALUE_STRING && e->key.str && e->key.str->text)
            product->id = e->key.str->text;
        const int32_t own = MapIndexOf(e->value);
        if (own >= 0)
            product->ReadFromMap(own);
        table.push_back(std::move(product));
    }
    DsMap_Destroy(decoded);   // the products' own maps go with it
}

void ProductsFromList(int32_t index)
{
    DsMutexHold hold;
    CDS_List* list = g_DsLists.Get(index);
    if (list == nullptr)
        return;   // no list: the table stays as it was
    auto& table = IAP_Products();
    for (auto& p : table)
        p.reset();
    // The table grows but does not shrink: with 3 slots and a list of 2, slot 2 stays null. Slot i
    // belongs to list position i, so an entry without a map leaves a gap.
    if (list->Size() > int32_t(table.size()))
        table.resize(size_t(list->Size()));
    for (int32_t i = 0; i < list->Size(); ++i) {
        const ScriptValue* entry = list->GetValue(i);
        const int32_t own = entry ? MapIndexOf(*entry) : -1;
        if (own < 0)
            continue;
        table[size_t(i)] = std::make_unique<IAPProduct>();
        table[size_t(i)]->ReadFromMap(own);
    }
}

SERVICE_BUILTIN(F_Activate)
{
    SetReal(*result, 0);
    if (argc < 1)
        return;
    if (ArgIsString(args[0]))
        ProductsFromJSON(&args[0]);
    else if (IsNumber(args[0]))
        ProductsFromList(MapIndexOf(args[0]));
    // Sent after the table is filled, and also when the argument was neither text nor number.
    IAP_Dispatch({0, {}, {}, 0}, true);
}

SERVICE_BUILTIN(F_Status) { SetReal(*result, IAPStoreState); }

// Looks up the first argument and lends out the table's own pointer, which ends when its slot is
// reset. Null means no product, and index is -1 when no argument was given.
const IAPProduct* ProductArg(int argc, ScriptValue* args, int32_t* index)
{
    *index = argc > 0 ? IAP_FindProduct(&args[0]) : -1;
    return *index >= 0 ? IAP_Products()[size_t(*index)].get() : nullptr;
}

SERVICE_BUILTIN(F_Acquire)
{
    SetReal(*result, -1);
    const char* payload = argc > 1 ? GetArgString(args, 1) : nullptr;
    int32_t index = -1;
    const IAPProduct* product = ProductArg(argc, args, &index);
    if (product == nullptr) {
        const char* named = argc > 0 ? GetArgString(args, 0) : nullptr;
        DebugConsole->Output("BILLING(R): Error, product %s does not exist\n", named ? named : "");
        return;
    }
    auto& purchases = IAP_Purchases();
    size_t slot = 0;
    // Takes the first null slot and grows the table only when there is none: A, null, B gives slot
    // 1.
    while (slot < purchases.size() && purchases[slot])
        ++slot;
    if (slot == purchases.size())
        purchases.emplace_back();
    purchases[slot] = std::make_unique<IAPPurchase>();
    purchases[slot]->productId = product->id;
    // The purchase is in its slot before the request leaves, and the request carries the slot
    // number to lead back to it.
    IapRequest request{1, product->id, {}, int32_t(slot)};
    if (payload)
        request.payload = payload;
    IAP_Dispatch(request, false);
    SetReal(*result, double(slot));
}

SERVICE_BUILTIN(F_Consume)
{
    SetReal(*result, 0);
    int32_t index = -1;
    const IAPProduct* product = ProductArg(argc, args, &index);
    if (product == nullptr) {
        DebugConsole->Output("BILLING(R): Error, product %d does not exist\n", index);
        return;
    }
    IAP_Dispatch({2, product->id, {}, 0}, false);
}

SERVICE_BUILTIN(F_IsPurchased)
{
    SetReal(*result, 0);
    const char* id = argc > 0 ? GetArgString(args, 0) : nullptr;
    if (id == nullptr)
        return;
    for (const auto& p : IAP_Purchases())
        if (p && p->productId && *p->productId == id && p->purchaseState == 0) {
            SetReal(*result, 1);
            return;
        }
}

SERVICE_BUILTIN(F_EnumerateProducts)
{
    SetReal(*result, 0);
    const int32_t list = argc > 0 ? GetArgInt32(args, 0) : -1;
    // Taken before the check, so that the check and the adding of the ids happen under one hold.
    DsMutexHold hold;
    if (g_DsLists.Get(list) == nullptr) {
        ReportScriptError("Data structure with index does not exist.", false);
        return;
    }
    // Ids are appended and gaps skipped, so list positions can differ from table slots: A, null, B
    // adds A and B.
    for (const auto& p : IAP_Products())
        if (p)
            DsList_AddString(list, p->id ? p->id->c_str() : "");
}

SERVICE_BUILTIN(F_RestoreAll)
{
    SetReal(*result, 0);
    IAP_Dispatch({4, {}, {}, 0}, false);
}

SERVICE_BUILTIN(F_ProductDetails)
{
    SetReal(*result, 0);
    int32_t index = -1;
    const IAPProduct* product = ProductArg(argc, args, &index);
    if (product == nullptr)
        return;
    // For an unverified product the request goes out first, then whatever the product holds at
    // that point is written. The answer 1 means found, not verified.
    if (!product->verified)
        IAP_Dispatch({3, product->id, {}, 0}, false);
    if (argc > 1)
        product->WriteToMap(GetArgInt32(args, 1));
    SetReal(*result, 1);
}

SERVICE_BUILTIN(F_PurchaseDetails)
{
    SetReal(*result, 0);
    if (argc < 2)
        return;
    const auto& purchases = IAP_Purchases();
    const IAPPurchase* found = nullptr;
    // A string is matched against order ids; a number is taken as a slot, as F_Acquire returns it.
    if (ArgIsString(args[0])) {
        const char* order = GetArgString(args, 0);
        for (const auto& p : purchases)
            if (p && p->orderId && order && *p->orderId == order) {
                found = p.get();
                break;
            }
    } else if (IsNumber(args[0])) {
        const double d = GetValueReal(&args[0]);
        // Compared as doubles before the cast, so negative, NaN and too large values do not index
        // the table.
        if (d >= 0 && d < double(purchases.size()))
            found = purchases[size_t(d)].get();
    }
    if (found == nullptr)
        return;
    found->WriteToMap(GetArgInt32(args, 1));
    SetReal(*result, 1);
}

SERVICE_BUILTIN(F_Deprecated)
{
    SetReal(*result, 0);
    ShowError("IAP routine has been deprecated", true);
}

}  // namespace

void Function_IAP_Init()
{
    Function_Add("iap_activate", F_Activate, 1, 0);
    Function_Add("iap_status", F_Status, 0, 0);
    Function_Add("iap_acquire", F_Acquire, 2, 0);
    Function_Add("iap_consume", F_Consume, 1, 0);
    Function_Add("iap_is_purchased", F_IsPurchased, 1, 0);
    Function_Add("iap_enumerate_products", F_EnumerateProducts, 1, 0);
    Function_Add("iap_restore_all", F_RestoreAll, 0, 0);
    Function_Add("iap_product_details", F_ProductDetails, 2, 0);
    Function_Add("iap_purchase_details", F_PurchaseDetails, 2, 0);
    Function_Add("iap_store_status", F_Status, 0, 0);
    // This name and the four below it share one function, so each ends in the deprecation error
    // whatever its arguments.
    Function_Add("iap_event_queue", F_Deprecated, 0, 0);
    Function_Add("iap_product_status", F_Deprecated, 1, 0);
    Function_Add("iap_is_downloaded", F_Deprecated, 1, 0);
    Function_Add("iap_product_files", F_Deprecated, 2, 0);
    Function_Add("iap_files_purchased", F_Deprecated, 0, 0);
}
