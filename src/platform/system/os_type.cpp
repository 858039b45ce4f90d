// The platform type number of this runner.
#include "platform/system/os_type.h"

int32_t OS_GetType() { return kOsLinux; }
