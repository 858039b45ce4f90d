// The two records of the purchase layer: a store product and a purchase, filled from the JSON
// texts a store reports (json-c objects) and from the ds_maps a game passes in, and written
// into the ds_maps a game reads.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

struct json_object;

// A text a record owns; absent is not the same as empty.
using IapText = std::optional<std::string>;

struct IAPProduct {
    IapText id, title, description, price, type;
    bool verified = false;

    // The five texts of the other product (verified stays).
    void CopyFrom(const IAPProduct& other);
    // String members named (in any case) productId, title, price, description, type.
    void ReadFromJSON(json_object* object);
    // "id", "title", "description" (strings), "price" (a real as "%.2f", or a string), "type"
    // (else "itemType"); keys missing or of another kind keep the field.
    void ReadFromMap(int32_t map);
    // Empties the map, then "id" (always), the present texts and "verified".
    void WriteToMap(int32_t map) const;
};

struct IAPPurchase {
    IapText orderId, productId, receipt, token, payload;
    int32_t response = 0;
    int32_t purchaseTime = 0;
    int32_t purchaseState = -2;   // 0: purchased

    void CopyFrom(const IAPPurchase& other) { *this = other; }
    // Members named (in any case) orderId, productId, purchaseToken, developerPayload, receipt
    // (texts; another kind gives its JSON text), purchaseState, response, purchaseTime
    // (numbers, through json-c's accessors). Returns "purchaseIndex", or -1 without it.
    int32_t ReadFromJSON(json_object* object);
    // Empties the map, then product, order, receipt, payload, token, status, time, response.
    void WriteToMap(int32_t map) const;
};

// Both absent, or both present and equal byte for byte.
bool IapTextEqual(const IapText& a, const IapText& b);
