// Texts the sound tables own: copies made through the memory manager, freed with
// MemoryManager::Free.
#pragma once

#include <cstring>

#include "core/memory/memory.h"

inline char* Sound_CopyText(const char* text)
{
    if (!text)
        return nullptr;
    const size_t n = std::strlen(text) + 1;
    char* copy = static_cast<char*>(MEMORY_ALLOC_OR_END(n));
    std::memcpy(copy, text, n);
    return copy;
}
