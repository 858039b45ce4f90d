// Colour packing, HSV conversion and blending, in single precision.
#include "core/maths/colour.h"

#include <cmath>

namespace {

// trunc(x + 0.5) limited to 0 to 255.
uint8_t RoundToByte(float x)
{
    // Limited before the cast, because converting a float outside the byte range is undefined.
    // 127.5 gives 128 and -3 gives 0.
    float rounded = std::trunc(x + 0.5f);
    return uint8_t(rounded < 0.0f ? 0.0f : rounded > 255.0f ? 255.0f : rounded);
}

uint8_t ToByte(float c) { return RoundToByte(c * 255.0f); }

uint32_t Pack(uint32_t red, uint32_t green, uint32_t blue) { return red | green << 8 | blue << 16; }

} // namespace

// Each int keeps only its low 8 bits, so 256 becomes 0.
RGBColour Colour_MakeRGB(int red, int green, int blue)
{
    return RGBColour{uint8_t(blue), uint8_t(green), uint8_t(red)};
}

uint32_t Colour_FromRGB(RGBColour colour) { return Pack(colour.red, colour.green, colour.blue); }

HSVColour Colour_MakeHSV(int hue, int saturation, int value)
{
    return HSVColour{uint8_t(hue), uint8_t(saturation), uint8_t(value)};
}

// Pure green, 0x0000FF00, has s = v = 1 and a hue of 120 degrees, stored as 120 * 255 / 360 = 85.
HSVColour Colour_ToHSV(uint32_t colour)
{
    float red = float(colour & 0xFF) / 255.0f;
    float green = float((colour >> 8) & 0xFF) / 255.0f;
    float blue = float((colour >> 16) & 0xFF) / 255.0f;
    float v = std::fmax(red, std::fmax(green, blue));
    float s = 0.0f, h = 0.0f;
    // Black would divide by zero in s, and a grey, whose delta is 0, would do so in h; both keep
    // hue 0.
    if (v != 0.0f) {
        float delta = v - std::fmin(red, std::fmin(green, blue));
        s = delta / v;
        if (s != 0.0f) {
            if (red == v)
                h = (green - blue) * 60.0f / delta;
            else if (green == v)
                h = (blue - red) * 60.0f / delta + 120.0f;
            else
                h = (red - green) * 60.0f / delta + 240.0f;
            // Magenta gives (0 - 1) * 60 = -60, which becomes 300 degrees.
            if (h < 0.0f)
                h += 360.0f;
        }
    }
    return HSVColour{RoundToByte(h * 255.0f / 360.0f), ToByte(s), ToByte(v)};
}

uint32_t Colour_FromHSV(HSVColour hsv)
{
    float s = float(hsv.saturation) / 255.0f;
    float v = float(hsv.value) / 255.0f;
    if (s == 0.0f)
        return Pack(ToByte(v), ToByte(v), ToByte(v));
    float h = float(hsv.hue) * 360.0f / 255.0f;
    // Hue 255 comes out as 360 degrees and would land in sector 6; wrapped to 0 it is red again.
    if (h == 360.0f)
        h = 0.0f;
    h /= 60.0f;
    // i is the 60-degree sector and f the position within it. Hue 85 gives i = 2 and f = 0, so at
    // full saturation and value only green is left.
    int i = int(h);
    float f = h - float(i);
    float p = (1.0f - s) * v;
    float q = (1.0f - s * f) * v;
    float t = (1.0f - s * (1.0f - f)) * v;
    float r, g, b;
    switch (i) {
    case 0: r = v, g = t, b = p; break;
    case 1: r = q, g = v, b = p; break;
    case 2: r = p, g = v, b = t; break;
    case 3: r = p, g = q, b = v; break;
    case 4: r = t, g = p, b = v; break;
    default: r = v, g = p, b = q; break;
    }
    return Pack(ToByte(r), ToByte(g), ToByte(b));
}

uint32_t Colour_Merge(uint32_t a, uint32_t b, float amount)
{
    uint32_t result = 0;
    for (int shift = 0; shift <= 16; shift += 8) {
        float ca = float((a >> shift) & 0xFF);
        float cb = float((b >> shift) & 0xFF);
        // An amount outside 0 to 1 can push a channel past the byte range, and the mask below then
        // wraps rather than limits: 400 becomes 144.
        long mixed = std::lrint(cb * amount + ca * (1.0f - amount));
        result |= (uint32_t(mixed) & 0xFF) << shift;
    }
    return result;
}
