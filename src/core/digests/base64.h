// Base64 text (standard alphabet with '+' and '/', '=' padding, no line breaks), used by
// the text forms of buffers and data structures.
#pragma once

#include <cstddef>

// Size of the output buffer Base64Encode needs for `length` bytes, terminator included.
inline size_t Base64_EncodedSize(size_t length) { return (length + 2) / 3 * 4 + 1; }

// Writes 4 characters per 3 bytes, the last group padded with "=" or "==", then a NUL.
void Base64Encode(const void* bytes, size_t length, char* output);

// Decodes groups of four characters until the first '=', the first character outside the
// alphabet, or the end of the text; a final group of 2 or 3 characters gives 1 or 2 bytes.
// At most capacity - 1 bytes are written (the rest are dropped); with `terminate` a NUL
// follows them. Returns the number of bytes written.
size_t Base64Decode(const char* text, size_t capacity, void* output, bool terminate);
