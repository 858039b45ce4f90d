// Colour packing, HSV conversion both ways and blending.
#include "core/maths/colour.h"

#include <gtest/gtest.h>

#include <cstdlib>

TEST(Colour, PackingAndLayout)
{
    RGBColour c = Colour_MakeRGB(0x12, 0x34, 0x56);
    const auto* bytes = reinterpret_cast<const uint8_t*>(&c);
    EXPECT_EQ(bytes[0], 0x56); // blue, green, red in memory
    EXPECT_EQ(bytes[2], 0x12);
    EXPECT_EQ(Colour_FromRGB(c), 0x563412u);
    HSVColour h = Colour_MakeHSV(300, 2, 3); // bytes kept as given (300 wraps to 44)
    EXPECT_EQ(h.hue, 44);
    EXPECT_EQ(h.value, 3);
}

TEST(Colour, ToHSV)
{
    struct Case { uint32_t colour; int hue, saturation, value; };
    const Case cases[] = {
        {0x0000FF, 0, 255, 255},   // red
        {0x00FF00, 85, 255, 255},  // green: 120 degrees
        {0xFF0000, 170, 255, 255}, // blue: 240 degrees
        {0xFF00FF, 213, 255, 255}, // magenta: 300 degrees
        {0x000000, 0, 0, 0},
        {0x808080, 0, 0, 128},
        {0x4080FF, 14, 191, 255},  // red maximum: hue about 20 degrees
    };
    for (const Case& c : cases) {
        HSVColour h = Colour_ToHSV(c.colour);
        EXPECT_EQ(h.hue, c.hue) << std::hex << c.colour;
        EXPECT_EQ(h.saturation, c.saturation) << std::hex << c.colour;
        EXPECT_EQ(h.value, c.value) << std::hex << c.colour;
    }
}

TEST(Colour, FromHSV)
{
    EXPECT_EQ(Colour_FromHSV(Colour_MakeHSV(0, 255, 255)), 0x0000FFu);
    EXPECT_EQ(Colour_FromHSV(Colour_MakeHSV(255, 255, 255)), Colour_FromHSV(Colour_MakeHSV(0, 255, 255)));
    EXPECT_EQ(Colour_FromHSV(Colour_MakeHSV(85, 255, 255)), 0x00FF00u);
    EXPECT_EQ(Colour_FromHSV(Colour_MakeHSV(170, 255, 255)), 0xFF0000u);
    EXPECT_EQ(Colour_FromHSV(Colour_MakeHSV(99, 0, 128)), 0x808080u); // grey ignores the hue
    // Every hue and saturation at full value reads back within rounding.
    for (int hue = 0; hue < 256; hue += 5) {
        for (int sat = 60; sat < 256; sat += 65) {
            HSVColour back = Colour_ToHSV(Colour_FromHSV(Colour_MakeHSV(hue, sat, 255)));
            int dh = std::abs(back.hue - hue);
            EXPECT_LE(std::min(dh, 255 - dh), 2) << hue << " " << sat;
            EXPECT_LE(std::abs(back.saturation - sat), 2);
            EXPECT_EQ(back.value, 255);
        }
    }
}

TEST(Colour, Merge)
{
    EXPECT_EQ(Colour_Merge(0x102030, 0xF0E0D0, 0.0f), 0x102030u);
    EXPECT_EQ(Colour_Merge(0x102030, 0xF0E0D0, 1.0f), 0xF0E0D0u);
    EXPECT_EQ(Colour_Merge(0x000000, 0x0000FF, 0.5f), 0x000080u); // 127.5 rounds to even
    EXPECT_EQ(Colour_Merge(0x000000, 0x0000FD, 0.5f), 0x00007Eu); // 126.5 rounds to even
    EXPECT_EQ(Colour_Merge(0xFF000000u, 0x00FFFFFFu, 0.0f), 0x000000u); // top byte dropped
}
