// Image files and image data for run-time sprites and backgrounds: where a named file is
// found (save area first, then the bundle), reading it whole, telling web addresses apart,
// decoding PNG/JPEG/GIF data into pixels, pixels into platform bitmaps, and reading the
// rectangle of a texture page entry back into a bitmap of its untrimmed frame.
#pragma once

#include <cstddef>
#include <cstdint>

class IBitmap;
struct TexturePageEntry;

// True for a name beginning "http://" or "https://".
bool ImageFile_IsURL(const char* name);
// True when the name ends in the extension, compared without regard to case ("".json").
bool ImageFile_HasExtension(const char* name, const char* extension);
// True when the file exists in the save area or in the bundle.
bool ImageFile_Exists(const char* name);
// The whole file from the save area, else from the bundle, in a new memory block (MEMORY_FREE
// it); null when neither has it, and null with the built-in's "out of memory" line (errno
// ENOMEM) when the file is there but its bytes' memory was refused.
uint8_t* ImageFile_Read(const char* name, size_t* size);

// Decodes image data chosen by its first bytes: JPEG (0xFF 0xD8 0xFF) or GIF ("GIF8") first,
// and anything else, or JPEG/GIF data that fail, as PNG. New pixels (bytes red, green, blue,
// alpha; MEMORY_FREE them), or null when nothing decodes, or when the pixels' memory is refused
// (said with the built-in's "out of memory" line, errno ENOMEM).
uint32_t* ImageData_Decode(const uint8_t* data, size_t size, int* width, int* height);

// Reads the entry's rectangle back from its page into a new 32-bit platform bitmap of the
// untrimmed frame ((frame width / scale) x (frame height / scale), cleared to 0, the image at
// (x offset / scale, y offset / scale)); null when the page cannot be read. *scale gets the
// page's ratio (Sprite_PageRatio). A refusal of memory is said (errno ENOMEM) and gives null.
IBitmap* TexturePageEntry_ReadBack(const TexturePageEntry* entry, int* scale);
