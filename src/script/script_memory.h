// Heap blocks of the script value code: every string text, array row and
// holder comes from here, so that one place decides which allocator serves them.
#pragma once

#include <cstddef>

// Zero-filled block of size bytes; null for size 0.
void* ScriptAlloc(size_t size, int line);
// Grows or shrinks a block; bytes past the old size read zero.
void* ScriptRealloc(void* block, size_t oldSize, size_t newSize, int line);
// Moves a block into a new one of newSize bytes holding its first oldSize bytes; the bytes
// past them are left as they come, for a caller that clears what it uses. Null when memory
// runs out (the old block stays valid).
void* ScriptGrow(void* block, size_t oldSize, size_t newSize, int line);
void ScriptFree(void* block);
