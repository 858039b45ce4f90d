// Channels and bytes per sample of every AL format the engine names.
#include "audio/al/al_format.h"

namespace ale {

namespace {

// Looks a format number up in one constant table and answers its channels per frame or bytes per
// sample. A number without a row answers 0 to both, so a frame size made from their product can be
// 0 and must be checked before it divides anything.
struct FormatInfo
{
    int32_t format, channels, bytes;
};

// Rows with zeros answer just like formats that are not listed.
constexpr FormatInfo kFormats[] = {
    {0x1100, 1, 1},  {0x1101, 1, 2},  {0x1102, 2, 1},  {0x1103, 2, 2},  {0x1204, 4, 1},
    {0x1205, 4, 2},  {0x1206, 4, 4},  {0x1207, 0, 0},  {0x1208, 0, 0},  {0x1209, 0, 0},
    {0x120A, 6, 1},  {0x120B, 6, 2},  {0x120C, 6, 4},  {0x120D, 7, 1},  {0x120E, 7, 2},
    {0x120F, 7, 4},  {0x1210, 8, 1},  {0x1211, 8, 2},  {0x1212, 8, 4},  {0x10004, 4, 1},
    {0x10005, 4, 2}, {0x10010, 1, 4}, {0x10011, 2, 4}, {0x10012, 1, 8}, {0x10013, 2, 8},
};

const FormatInfo* Find(int32_t format)
{
    for (const FormatInfo& f : kFormats)
        if (f.format == format)
            return &f;
    return nullptr;
}

} // namespace

int32_t ALu_FormatChannels(int32_t format)
{
    const FormatInfo* f = Find(format);
    return f ? f->channels : 0;
}

int32_t ALu_FormatBytes(int32_t format)
{
    const FormatInfo* f = Find(format);
    return f ? f->bytes : 0;
}

} // namespace ale
