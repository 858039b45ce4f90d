// Image decoders: PNG, JPEG and GIF data already in memory become 32-bit pixels (bytes red,
// green, blue, alpha; rows top first), plus the 2 x 2 reductions the texture scale uses.
// Every decoder reads only the bytes it is given and answers null for damaged data.
#pragma once

#include <cstddef>
#include <cstdint>

// The largest image any decoder delivers: 2^26 pixels (256 MB of pixels).
constexpr uint64_t kMaxImagePixels = uint64_t(1) << 26;
// True for a size a decoder may deliver (both sides at least 1, at most 2^26 pixels in all).
bool Image_SizeOk(int64_t width, int64_t height);

// The PNG decoder keeps one global decode state: a second call before FreePNGData answers the
// first image again, so every caller pairs the two. With scale set the image is halved as
// often as the global texture scale asks. Null (and -1 x -1) for data it cannot decode; null
// with the built-in's out-of-memory line and errno ENOMEM when the pixels' memory is refused.
uint32_t* ReadPNGFromMemory(const uint8_t* data, size_t size, int* width, int* height, bool scale);
void FreePNGData();
// Only the header: the size of a PNG image, false for damaged data ("Not a PNG" and the
// header message name the failure on the debug console).
bool ReadPNGSize(const uint8_t* data, size_t size, int* width, int* height);

// New pixel arrays (MEMORY_FREE them), or null (a refusal of their memory said, errno ENOMEM).
uint32_t* ReadJPEGFromMemory(const uint8_t* data, size_t size, int* width, int* height);
uint32_t* ReadGIFFromMemory(const uint8_t* data, size_t size, int* width, int* height);

// What the callers pick by the data's first bytes.
enum class ImageKind { PNG, JPEG, GIF };
ImageKind Image_KindOf(const uint8_t* data, size_t size);
// A PNG as a new pixel array (MEMORY_FREE it), or null as ReadPNGFromMemory answers; the
// global decode state is not touched.
uint32_t* Image_DecodePNG(const uint8_t* data, size_t size, int* width, int* height);
// Any of the three, chosen by the first bytes, as a new pixel array (MEMORY_FREE it), or null;
// each decoder says a refusal of its pixels' memory with the built-in's out-of-memory line and
// errno ENOMEM.
uint32_t* Image_Decode(const uint8_t* data, size_t size, int* width, int* height);

// The global texture scale (1, 2, 4, 8 ...): texture pages with their scale bit are halved
// floor(log2 scale) times when decoded.
extern int g_TextureScale;

// 2 x 2 reductions of 32-bit and 24-bit pixels; may work in place (destination = source).
void HalfTextureRGBA(int newWidth, int newHeight, uint32_t* destination, int width, int height,
                     const uint32_t* source);
void HalfTextureRGB(int newWidth, int newHeight, uint8_t* destination, int width, int height,
                    const uint8_t* source);

// An RGBA image (bytes red, green, blue, alpha; rows top first) encoded as a PNG file in a new
// memory block (MEMORY_FREE it); null when encoding failed.
uint8_t* EncodePNG(const uint32_t* pixels, int width, int height, size_t* outSize);
