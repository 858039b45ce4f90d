// Skeletons drawn on Mesa under the virtual display, read back pixel by pixel: regions the
// packer stored turned, and a region cut by a concave clipping polygon with a slot after its
// end drawn whole.
#include "render/gl_support.h"

#include <string>
#include <vector>

#include "assets/skeleton_support.h"

namespace {

constexpr uint32_t kRed = 0xFF0000FFu, kGreen = 0xFF00FF00u, kWhite = 0xFFFFFFFFu;

struct Probe {
    int x, y;
    Rgba want;
};

class SkeletonPixels : public GLWindow {
protected:
    // Draws the sprite's setup pose at the window's centre and reads the probes.
    void Check(CSkeletonSprite* sprite, const std::vector<Probe>& probes)
    {
        ASSERT_TRUE(sprite->IsValid()) << sprite->error;
        CSkeletonInstance state(sprite);
        state.SetPose(0, 32, 32, 1, 1, 0, nullptr);
        Skeleton_DrawSkeleton(state.skeleton, 0xFFFFFF, 1);
        for (const Probe& p : probes)
            EXPECT_TRUE(Near(Pixel(p.x, p.y), p.want)) << p.x << ", " << p.y;
    }
};

TEST_F(SkeletonPixels, TurnedRegionsShowTheirPictureUpright)
{
    ASSERT_TRUE(opened);
    // A 4 x 2 picture, left half red and right half green, stored a quarter turn
    // counter-clockwise ("true") at x 0 and a quarter turn clockwise (270) at x 2 of a 4 x 4
    // page: the first's red half lies at the bottom, the second's at the top.
    std::vector<uint32_t> page(16);
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 4; ++x)
            page[size_t(y * 4 + x)] = (x < 2) == (y >= 2) ? kRed : kGreen;
    const std::string atlas = "\npage.png\nsize: 4,4\nccw\n  rotate: true\n  xy: 0, 0\n  size: 4, 2\n  orig: 4, 2\n"
                              "  offset: 0, 0\n  index: -1\ncw\n  rotate: 270\n  xy: 2, 0\n  size: 4, 2\n";
    // Shown 40 x 20, one above the other: (12..52, 10..30) and (12..52, 34..54).
    const std::string json = R"({"bones":[{"name":"root"},{"name":"a","parent":"root","y":12},
        {"name":"b","parent":"root","y":-12}],
        "slots":[{"name":"a","bone":"a","attachment":"ccw"},{"name":"b","bone":"b","attachment":"cw"}],
        "skins":{"default":{"a":{"ccw":{"width":40,"height":20}},"b":{"cw":{"width":40,"height":20}}}}})";
    std::unique_ptr<CSkeletonSprite> sprite = SkeletonFromTexts(json, atlas, page, 4, 4);
    const Rgba red{255, 0, 0, 255}, green{0, 255, 0, 255};
    Check(sprite.get(), {{17, 15, red}, {47, 15, green}, {17, 25, red}, {47, 25, green},
                         {17, 39, red}, {47, 39, green}, {17, 49, red}, {47, 49, green}});
}

TEST_F(SkeletonPixels, ClippingCutsTheSlotsUpToItsEnd)
{
    ASSERT_TRUE(opened);
    // A white 40 x 40 square under an L of width 10 along its left and bottom edges (a
    // concave polygon, counter-clockwise in the editor), ending at the square's slot; a small
    // square after it is not cut.
    const std::string atlas = "\npage.png\nsize: 4,4\nr\n  xy: 0, 0\n  size: 4, 4\n";
    const std::string json = R"({"bones":[{"name":"root"}],
        "slots":[{"name":"clip","bone":"root","attachment":"clip"},{"name":"square","bone":"root","attachment":"r"},
          {"name":"after","bone":"root","attachment":"small"}],
        "skins":{"default":{
          "clip":{"clip":{"type":"clipping","end":"square","vertexCount":6,
            "vertices":[-20,-20, 20,-20, 20,-10, -10,-10, -10,20, -20,20]}},
          "square":{"r":{"width":40,"height":40}},
          "after":{"small":{"path":"r","x":15,"y":15,"width":6,"height":6}}}}})";
    std::unique_ptr<CSkeletonSprite> sprite = SkeletonFromTexts(json, atlas, std::vector<uint32_t>(16, kWhite), 4, 4);
    const Rgba white{255, 255, 255, 255}, black{0, 0, 0, 255};
    Check(sprite.get(), {{17, 32, white}, {47, 47, white}, {37, 27, black}, {27, 38, black}, {47, 17, white}});
}

}  // namespace
