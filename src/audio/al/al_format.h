// What an AL sample format holds: channels per frame and bytes per sample.
#pragma once

#include <cstdint>

namespace ale {

// 0 for formats the engine does not know.
int32_t ALu_FormatChannels(int32_t format);
int32_t ALu_FormatBytes(int32_t format);

} // namespace ale
