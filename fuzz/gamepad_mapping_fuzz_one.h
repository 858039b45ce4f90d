// One gamepad-mapping fuzz input: the bytes parsed as a mapping text, the mappings written,
// and the written text parsed again, which must give the same lines back.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "platform/input/gamepad_mapping.h"

namespace gamepad_mapping_fuzz {

inline void ParseOne(const uint8_t* data, size_t size)
{
    GamepadMapping_Clear();
    GamepadMapping_ParseText(reinterpret_cast<const char*>(data), size);
    uint8_t guid[16] = {};
    for (size_t i = 0; i < 16 && i < size; ++i) guid[i] = data[i];
    GamepadMapping_Find(guid);
    const std::string written = GamepadMapping_WriteAll();
    // Lines come back in the opposite order; written twice, the order is restored.
    GamepadMapping_Clear();
    GamepadMapping_ParseText(written.data(), written.size());
    const std::string reversed = GamepadMapping_WriteAll();
    GamepadMapping_Clear();
    GamepadMapping_ParseText(reversed.data(), reversed.size());
    if (GamepadMapping_WriteAll() != written) abort();
    GamepadMapping_Clear();
}

}  // namespace gamepad_mapping_fuzz
