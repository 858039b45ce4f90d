// Filling and writing the product and purchase records.
#include "services/iap_records.h"

#include <cmath>
#include <cstdio>
#include <strings.h>

#include <json-c/json.h>

#include "data/ds_map.h"
#include "data/ds_native.h"
#include "data/ds_tables.h"
#include "script/value.h"

namespace {

// Moves product and purchase records between json-c objects, ds_maps and the record fields. JSON
// member names are matched in any case, and a read changes just the fields whose keys it finds, so
// a caller wanting a fresh record starts from a default-constructed one. The map methods hold the
// DsMutex for the whole call, because Lookup hands out pointers into the live map. Writes clear
// the map before refilling it.
bool Named(const char* key, const char* name) { return strcasecmp(key, name) == 0; }

// The entry of a key in a map, or null (no map, no key).
const ScriptValue* Lookup(int32_t map, const char* key)
{
    CDS_Map* m = DsMap_Get(map);
    if (m == nullptr)
        return nullptr;
    ScriptValue k;
    InitValueString(&k, key);
    const CDS_MapEntry* e = m->Find(k);
    // The temporary key is released whether or not an entry was found; the entry belongs to the
    // map, not to this key.
    ReleaseValue(k);
    return e ? &e->value : nullptr;
}

// On false, out is left untouched, which is how a missing key keeps its field. An empty string
// still counts as present.
bool StringText(const ScriptValue* v, IapText* out)
{
    if (v == nullptr || ValueKind(*v) != VALUE_STRING || v->str == nullptr || v->str->text == nullptr)
        return false;
    *out = v->str->text;
    return true;
}

// json-c's integer reading (saturating at the int32 range), except that a NaN, which the
// accessor would convert out of range, reads as 0.
int32_t JsonInt(json_object* value)
{
    if (json_object_is_type(value, json_type_double) && std::isnan(json_object_get_double(value)))
        return 0;
    // A value such as 5000000000 comes back as 2147483647.
    return json_object_get_int(value);
}

const char* Or(const IapText& t, const char* fallback) { return t ? t->c_str() : fallback; }

}  // namespace

// Once the presence flags match, a present a means b is present too, so both can be dereferenced.
bool IapTextEqual(const IapText& a, const IapText& b) { return a.has_value() == b.has_value() && (!a || *a == *b); }

void IAPProduct::CopyFrom(const IAPProduct& other)
{
    // Absent texts are copied as well, so a field the other product lacks is cleared here, not
    // kept.
    id = other.id;
    title = other.title;
    description = other.description;
    price = other.price;
    type = other.type;
}

void IAPProduct::ReadFromJSON(json_object* object)
{
    if (object == nullptr || !json_object_is_type(object, json_type_object))
        return;
    json_object_object_foreach(object, key, value)
    {
        // A JSON null arrives as a null pointer of type json_type_null, so it is skipped here
        // along with numbers.
        if (!json_object_is_type(value, json_type_string))
            continue;
        const char* text = json_object_get_string(value);
        if (Named(key, "productId"))
            id = text;
        else if (Named(key, "title"))
            title = text;
        else if (Named(key, "price"))
            price = text;
        else if (Named(key, "description"))
            description = text;
        else if (Named(key, "type"))
            type = text;
    }
}

void IAPProduct::ReadFromMap(int32_t map)
{
    DsMutexHold hold;
    StringText(Lookup(map, "id"), &id);
    StringText(Lookup(map, "title"), &title);
    StringText(Lookup(map, "description"), &description);
    if (const ScriptValue* p = Lookup(map, "price")) {
        if (ValueKind(*p) == VALUE_REAL) {
            // 4.5 becomes "4.50"; a huge real is cut to 63 characters instead of overrunning the
            // buffer.
            char text[64];
            std::snprintf(text, sizeof text, "%.2f", p->real);
            price = text;
        } else {
            StringText(p, &price);
        }
    }
    // "itemType" is consulted when "type" is missing or is not a string.
    if (!StringText(Lookup(map, "type"), &type))
        StringText(Lookup(map, "itemType"), &type);
}

void IAPProduct::WriteToMap(int32_t map) const
{
    DsMutexHold hold;
    if (DsMap_Get(map) == nullptr)
        return;
    DsMap_Clear(map);
    DsMap_AddString(map, "id", Or(id, ""));
    if (title)
        DsMap_AddString(map, "title", title->c_str());
    if (description)
        DsMap_AddString(map, "description", description->c_str());
    if (price)
        DsMap_AddString(map, "price", price->c_str());
    if (type)
        DsMap_AddString(map, "type", type->c_str());
    DsMap_AddReal(map, "verified", verified ? 1 : 0);
}

int32_t IAPPurchase::ReadFromJSON(json_object* object)
{
    int32_t index = -1;
    if (object == nullptr || !json_object_is_type(object, json_type_object))
        return index;
    json_object_object_foreach(object, key, value)
    {
        // JSON null is a null pointer in json-c and would give a null text, which a std::string
        // cannot be assigned from.
        if (value == nullptr)
            continue;
        const char* text = json_object_get_string(value);   // a JSON text for other kinds
        if (Named(key, "orderId"))
            orderId = text;
        else if (Named(key, "productId"))
            productId = text;
        else if (Named(key, "purchaseToken"))
            token = text;
        else if (Named(key, "developerPayload"))
            payload = text;
        else if (Named(key, "receipt"))
            receipt = text;
        else if (Named(key, "purchaseState"))
            purchaseState = JsonInt(value);
        else if (Named(key, "response"))
            response = JsonInt(value);
        else if (Named(key, "purchaseTime"))
            purchaseTime = JsonInt(value);
        else if (Named(key, "purchaseIndex"))
            index = JsonInt(value);
    }
    // The index is returned as read, with no range check; PurchaseSlot tests it against the table
    // before using it.
    return index;
}

void IAPPurchase::WriteToMap(int32_t map) const
{
    DsMutexHold hold;
    if (DsMap_Get(map) == nullptr)
        return;
    DsMap_Clear(map);
    // Unlike a product, a purchase writes its absent texts as "", so a reader finds each key but
    // cannot tell absent from empty.
    DsMap_AddString(map, "product", Or(productId, ""));
    DsMap_AddString(map, "order", Or(orderId, ""));
    DsMap_AddString(map, "receipt", Or(receipt, ""));
    DsMap_AddString(map, "payload", Or(payload, ""));
    DsMap_AddString(map, "token", Or(token, ""));
    DsMap_AddReal(map, "status", purchaseState);
    DsMap_AddReal(map, "time", purchaseTime);
    DsMap_AddReal(map, "response", response);
}
