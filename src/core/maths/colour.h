// Colour conversions shared by the colour built-ins and the particle system: packing,
// hue-saturation-value in both directions, and blending. A colour value is 0x00BBGGRR.
#pragma once

#include <cstdint>

struct RGBColour
{
    uint8_t blue, green, red; // memory order
};

struct HSVColour
{
    uint8_t hue, saturation, value; // 0 to 255 each; hue 255 stands for 360 degrees
};

RGBColour Colour_MakeRGB(int red, int green, int blue);
uint32_t Colour_FromRGB(RGBColour colour);

HSVColour Colour_MakeHSV(int hue, int saturation, int value);
HSVColour Colour_ToHSV(uint32_t colour);
uint32_t Colour_FromHSV(HSVColour hsv);

// Per channel lrint(b × amount + a × (1 − amount)) in single precision, kept to 8 bits.
uint32_t Colour_Merge(uint32_t a, uint32_t b, float amount);
