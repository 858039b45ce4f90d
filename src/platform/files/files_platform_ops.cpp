// Platform operations with fixed answers on this platform.
#include "platform/files/files_platform_ops.h"

#include <cstdlib>

// Returns constant refusals or empty results without looking at the arguments, except for the
// environment lookup, which asks the system.
bool Platform_ExecuteShell(const char*, const char*, const char*) { return false; }

bool Platform_ExecuteProgram(const char*, const char*, const char*, bool) { return false; }

std::string Platform_GetRunDirectory() { return {}; }

void Platform_DirectoryDestroy(const char*) {}

const char* Platform_GetTempDirectory() { return nullptr; }

bool Platform_GetEnvironmentVariable(const char* name, std::string& value)
{
    const char* v = name ? std::getenv(name) : nullptr;
    if (v == nullptr) return false;
    // Reached for a variable set to empty text too; an unset one leaves value unchanged.
    value = v;
    return true;
}
