// One fuzzing input through the purchase layer: the bytes are a list of operations (an
// operation byte, a length byte, then that many bytes of text) that hand texts to the store
// back end's three JSON entry points, post status and restore events, activate with a text
// and call the purchase built-ins; events are handled in between and at the end, and the layer
// is put back to its start. Shared by the libFuzzer target and the corpus replay.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "builtin_calls.h"
#include "builtins/files/json_value.h"
#include "data/ds_native.h"
#include "services/iap_store.h"

namespace iap_fuzz {

using builtin_calls::Call;
using builtin_calls::Number;
using builtin_calls::Text;

inline void Register()
{
    int32_t index;
    if (Function_Find("iap_activate", &index))
        return;
    Function_IAP_Init();
    FileFns_RegisterJSON();
    builtin_calls::QuietErrors();
}

inline void RunOne(const uint8_t* data, size_t size)
{
    Register();
    const int32_t map = DsMap_Create();
    size_t at = 0;
    while (at + 2 <= size) {
        const uint8_t op = data[at];
        const uint8_t length = data[at + 1];
        at += 2;
        const size_t n = length < size - at ? length : size - at;
        const std::string text(reinterpret_cast<const char*>(data + at), n);
        at += n;
        const double number = n ? double(int8_t(text[0])) : 0;
        switch (op % 11) {
        case 0: IAP_OnProductDetails(text.c_str()); break;
        case 1: IAP_OnPurchase(text.c_str()); break;
        case 2: IAP_OnConsume(text.c_str()); break;
        case 3: IAP_OnStoreStatus(int32_t(number)); break;
        case 4: IAP_OnRestore(int32_t(number)); break;
        case 5: Call("iap_activate", {Text(text)}); break;
        case 6: Call("iap_acquire", {Text(text), Text("payload")}); break;
        case 7: Call("iap_consume", {Text(text)}); break;
        case 8: Call("iap_product_details", {Number(number), Number(map)}); break;
        case 9: Call("iap_purchase_details", {n > 1 ? Text(text) : Number(number), Number(map)}); break;
        default: IAP_ProcessEvents(); break;
        }
    }
    IAP_ProcessEvents();
    DsMap_Destroy(map);
    IAP_Reset();
}

}  // namespace iap_fuzz
