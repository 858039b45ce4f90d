// Heap blocks of the script value code: every string text, array row and
// holder comes from here, so that one place decides which allocator serves them.
#pragma once

#include <cstddef>

// Zero-filled block of size bytes; null for size 0.
void* ScriptAlloc(size_t size, int line);
// Grows or shrinks a block; bytes past the old size read zero.
void* ScriptRealloc(void* block, size_t oldSize, size_t newSize, int line);
void ScriptFree(void* block);
