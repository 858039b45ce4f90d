// Reading the machine identifier.
#include "platform/machine_id.h"

#include <cstdio>
#include <string>

#include "core/memory.h"
#include <cstring>

namespace {

// The caller gets a new block from MEMORY_ALLOC, or null when the allocation is refused.
char* CopyText(const char* text)
{
    const size_t n = std::strlen(text) + 1;
    char* copy = static_cast<char*>(MEMORY_ALLOC(n));
    if (copy != nullptr)
        std::memcpy(copy, text, n);
    return copy;
}

std::string g_First = "/etc/machine-id";
std::string g_Second = "/var/lib/dbus/machine-id";

// The file's first 256 bytes as a text, or null when it cannot be opened.
char* ReadId(const std::string& path)
{
    FILE* f = std::fopen(path.c_str(), "rb");
    if (f == nullptr)
        return nullptr;
    // One byte more than fread may fill, so a full read of 256 still has room for the terminator
    // at buffer[256].
    char buffer[257];
    const size_t n = std::fread(buffer, 1, 256, f);
    std::fclose(f);
    buffer[n] = '\0';
    return CopyText(buffer);
}

}  // namespace

char* Platform_GetUDID()
{
    // An empty file that opens yields an empty text, not null, so the second path is not tried.
    if (char* id = ReadId(g_First))
        return id;
    if (char* id = ReadId(g_Second))
        return id;
    return CopyText("NOT YET SUPPORTED");
}

void Platform_SetUDIDPaths(const char* first, const char* second)
{
    // Null restores the built-in path.
    g_First = first != nullptr ? first : "/etc/machine-id";
    g_Second = second != nullptr ? second : "/var/lib/dbus/machine-id";
}
