// The platform type number this runner reports for itself (Linux).
#pragma once

#include <cstdint>

constexpr int32_t kOsLinux = 6;

int32_t OS_GetType();
