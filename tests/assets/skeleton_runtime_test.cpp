// The skeleton layer on the test skeleton (tests/games/skeleton: four bones, region, mesh and
// bounding-box attachments, two skins, two animations, a keyed event), loaded as a game
// file's scrambled block: posed bones at known frames, flips, frames and times, the box and
// the exact collisions, skins and attachments, and the texts it reads or refuses.
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "assets/skeleton_scramble.h"
#include "assets/skeleton_sprite.h"

namespace {

// The file is read whole and in binary, so the text reaches the scrambler byte for byte. A file
// that can't be opened gives an empty string here instead of an error, so a wrong path only shows
// up later, when the sprite made from it is checked. TEST_GAMES_DIR has to be a string literal,
// since it is joined to the next one at compile time.
std::string ReadText(const std::string& name)
{
    std::ifstream in(TEST_GAMES_DIR "/skeleton/" + name, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// A sprite made from the block a game file holds for the texts given.
std::unique_ptr<CSkeletonSprite> FromBlock(std::string json, std::string atlas)
{
    // The two texts are scrambled separately and then joined, JSON first. Scrambling works in
    // place and keeps the length, so the original sizes passed to the constructor still mark where
    // the atlas begins. Scrambling the joined block in one go would not be the same input.
    std::vector<uint8_t> block(json.begin(), json.end());
    Skeleton_ScrambleText(block.data(), block.size());
    std::vector<uint8_t> a(atlas.begin(), atlas.end());
    Skeleton_ScrambleText(a.data(), a.size());
    block.insert(block.end(), a.begin(), a.end());
    // The block is freed when this returns, before the caller makes any use of the sprite.
    return std::make_unique<CSkeletonSprite>(block.data(), int32_t(json.size()), int32_t(atlas.size()), 0, 32, 32);
}

// Each test gets a freshly loaded sprite. Instances are built on the raw pointer while the fixture
// keeps ownership, so instances local to a test body are gone before the sprite is.
class SkeletonRuntime : public ::testing::Test {
public:
    void SetUp() override
    {
        sprite = FromBlock(ReadText("hero.json"), ReadText("hero.atlas"));
        // A fatal failure here keeps the test body from running on a sprite that did not load.
        ASSERT_TRUE(sprite->IsValid()) << sprite->error;
    }
    std::unique_ptr<CSkeletonSprite> sprite;
};

// The lookup result is dereferenced unchecked, so the name must be a bone of hero.json. The
// reference is to the live bone, and what it reads changes with the next pose.
SkBone& Bone(CSkeletonInstance& s, const char* name) { return *SkSkeleton_FindBone(s.skeleton, name); }

TEST_F(SkeletonRuntime, BonesAtKnownFramesOfTheLoopingTrack)
{
    CSkeletonInstance s(sprite.get());
    ASSERT_STREQ(s.GetAnimation(0), "swing");   // the first animation, set on track 0
    EXPECT_EQ(s.GetAnimationFrames(0), 60);      // 2.0 s at 30 frames a second
    // Frame f of the loop shows the arm turned f degrees and the body moved f / 3 pixels; the
    // editor's y up becomes the screen's y down.
    const struct {
        // "shows" is the frame modulo the 60 of the animation: 60 gives 0 and 61 gives 1. All
        // steps run on one instance, so the order matters: it crosses the loop's end, comes back
        // over it, steps back inside the loop (59 to 55) and crosses again.
        int32_t frame, shows;
    } steps[] = {{59, 59}, {60, 0}, {59, 59}, {55, 55}, {59, 59}, {61, 1}};
    for (const auto& step : steps) {
        SCOPED_TRACE(step.frame);
        s.SetPose(step.frame, 100, 200, 1, 1, 0, nullptr);
        // Seconds into the loop. For frame 59 this is 1.967, so the arm is at 59 degrees and the
        // body at x 119.67.
        const float t = float(step.shows) / 30.0f;
        EXPECT_NEAR(Bone(s, "arm").rotation, 30.0f * t, 1e-3);
        EXPECT_NEAR(Bone(s, "body").worldX, 100 + 10 * t, 1e-3);
        // The body sits 10 above the placed point, and with y pointing down that is 200 - 10.
        EXPECT_NEAR(Bone(s, "body").worldY, 190, 1e-4);
        EXPECT_NEAR(Bone(s, "arm").worldX, 110 + 10 * t, 1e-3);
        // The local angle keeps the editor's sign, while the world angle is negated by the y flip:
        // 59 degrees locally is -59 in the world.
        EXPECT_NEAR(SkBone_WorldRotationX(Bone(s, "arm")), -30.0f * t, 1e-3);
        // The tip is 5 out along the arm, so its x follows the cosine of the arm's angle. The
        // cosine is the same for either sign, so the y flip needs no correction here. At frame 59
        // it is 110 + 19.67 + 2.58.
        EXPECT_NEAR(Bone(s, "tip").worldX, 110 + 10 * t + 5 * std::cos(30.0f * t * 3.1415927f / 180), 1e-3);
    }
    // A negative x scale flips the skeleton and keeps the root's scale positive.
    s.SetPose(0, 100, 200, -1, 1, 0, nullptr);
    EXPECT_TRUE(s.skeleton->flipX);
    EXPECT_EQ(s.skeleton->Root()->scaleX, 1.0f);
    // Unflipped the arm stands 10 right of the placed point, at 110; mirrored it is 10 left of it.
    EXPECT_NEAR(Bone(s, "arm").worldX, 90, 1e-3);
}

TEST_F(SkeletonRuntime, FramesAndTimesOfTracks)
{
    CSkeletonInstance s(sprite.get());
    // Frame 75 is past the end and wraps to 15, which at 30 frames a second is 0.5 s.
    s.SetFrame(0, 75);
    EXPECT_NEAR(s.state->tracks[0]->time, 0.5f, 1e-6);
    EXPECT_TRUE(s.dirty);
    EXPECT_NEAR(s.GetFrame(0), 15.0, 1e-4);
    // Writing the time directly skips the wrapping in SetFrame, so GetFrame has to wrap by itself:
    // 2.5 s less one loop of 2.0 s is again frame 15.
    s.state->tracks[0]->time = 2.5f;
    EXPECT_NEAR(s.GetFrame(0), 15.0, 1e-4);
    // Tracks nothing was set on, and names no animation has, give neutral values instead of
    // failing.
    EXPECT_EQ(s.GetFrame(3), 0.0);
    EXPECT_STREQ(s.GetAnimation(5), "");
    EXPECT_EQ(s.GetAnimationFramesByName("idle"), 30);
    EXPECT_EQ(s.GetAnimationDuration("missing"), 0.0f);

    CSkeletonInstance t(sprite.get());
    t.SetPoseTime(0.5f, 0, 0, 1, 1, 0);
    EXPECT_EQ(t.lastFrame, 15);
    EXPECT_NEAR(Bone(t, "arm").rotation, 15.0f, 1e-3);

    // A second track plays beside the first; clearing it leaves track 0.
    t.SetAnimationExt("idle", 1);
    EXPECT_STREQ(t.GetAnimation(1), "idle");
    t.ClearTrack(1);
    EXPECT_STREQ(t.GetAnimation(1), "");
    EXPECT_STREQ(t.GetAnimation(0), "swing");
}

TEST_F(SkeletonRuntime, BoxAndExactCollisions)
{
    CSkeletonInstance s(sprite.get());
    int32_t box[4];
    EXPECT_FALSE(s.GetBoundingBox(box, 0, 0, 0, 1, 1, 0)) << "never posed: no bounds yet";
    s.SetPose(0, 0, 0, 1, 1, 0, nullptr);
    ASSERT_TRUE(s.GetBoundingBox(box, 0, 0, 0, 1, 1, 0));
    // The integer box drops fractions toward zero: the -0.6 and 30.49 that GetMinMax gives below
    // appear here as 0 and 30. Rounding to nearest would give -1 on the left.
    EXPECT_EQ(std::vector<int32_t>(box, box + 4), (std::vector<int32_t>{0, 10, 21, 30}));

    const SkeletonPose at{0, 0, 0, 1, 1, 0};
    const struct {
        const char* what;
        bool hit;
        // Captureless lambdas convert to this pointer type. Some cases ignore the shared pose and
        // pass their own placement. The left edge is at -0.6, so placed at x 100 it is at 99.4: a
        // line ending there touches, one ending at 99.3 does not. Lines and rectangles hit only by
        // meeting an edge, so one wholly inside misses, while a point inside hits, and so does an
        // ellipse of zero radius.
        bool (*test)(CSkeletonInstance*, const SkeletonPose&);
    } cases[] = {
        {"point inside", true, [](CSkeletonInstance* k, const SkeletonPose& p) { return Skeleton_CollidePoint(k, p, 10, 20); }},
        {"point outside", false, [](CSkeletonInstance* k, const SkeletonPose& p) { return Skeleton_CollidePoint(k, p, 30, 20); }},
        {"line across", true, [](CSkeletonInstance* k, const SkeletonPose& p) { return Skeleton_CollideLine(k, p, -5, 20, 30, 20); }},
        // Axis-aligned segments across edges away from the origin, where rounding once lost them.
        {"level line across, placed at (100, 100)", true,
         [](CSkeletonInstance* k, const SkeletonPose&) { return Skeleton_CollideLine(k, {0, 100, 100, 1, 1, 0}, 90, 120, 130, 120); }},
        {"upright line across, placed at (100, 100)", true,
         [](CSkeletonInstance* k, const SkeletonPose&) { return Skeleton_CollideLine(k, {0, 100, 100, 1, 1, 0}, 110, 100, 110, 140); }},
        {"line ending on an edge", true,
         [](CSkeletonInstance* k, const SkeletonPose&) { return Skeleton_CollideLine(k, {0, 100, 100, 1, 1, 0}, 90, 120, 99.4f, 120); }},
        {"line ending short of an edge", false,
         [](CSkeletonInstance* k, const SkeletonPose&) { return Skeleton_CollideLine(k, {0, 100, 100, 1, 1, 0}, 90, 120, 99.3f, 120); }},
        {"line inside", false, [](CSkeletonInstance* k, const SkeletonPose& p) { return Skeleton_CollideLine(k, p, 5, 20, 15, 20); }},
        {"rectangle over an edge", true,
         [](CSkeletonInstance* k, const SkeletonPose& p) { return Skeleton_CollideRectangle(k, p, 15, 15, 25, 25); }},
        {"rectangle wholly inside", false,
         [](CSkeletonInstance* k, const SkeletonPose& p) { return Skeleton_CollideRectangle(k, p, 5, 15, 15, 25); }},
        {"ellipse over it", true,
         [](CSkeletonInstance* k, const SkeletonPose& p) { return Skeleton_CollideEllipse(k, p, 15, 15, 25, 25); }},
        {"ellipse beside it", false,
         [](CSkeletonInstance* k, const SkeletonPose& p) { return Skeleton_CollideEllipse(k, p, 25, 15, 35, 25); }},
        {"ellipse of zero radius on it", true,
         [](CSkeletonInstance* k, const SkeletonPose& p) { return Skeleton_CollideEllipse(k, p, 10, 20, 10, 20); }},
        {"moved away", false,
         [](CSkeletonInstance* k, const SkeletonPose&) { return Skeleton_CollidePoint(k, {0, 100, 0, 1, 1, 0}, 10, 20); }},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.test(&s, at), c.hit) << c.what;

    CSkeletonInstance other(sprite.get());
    // Moved by (10, 5), the other's box covers about 10 to 31 by 15 to 35, overlapping this one's
    // 0 to 21 by 10 to 30. Moved by 100 in x it is well clear.
    EXPECT_TRUE(Skeleton_CollideSkeleton(&s, at, &other, {0, 10, 5, 1, 1, 0}));
    EXPECT_FALSE(Skeleton_CollideSkeleton(&s, at, &other, {0, 100, 5, 1, 1, 0}));

    float minX, minY, maxX, maxY;
    // GetMinMax takes no placement, so the numbers below hold for the skeleton at the origin,
    // where the calls just above put it.
    ASSERT_TRUE(s.GetMinMax(&minX, &minY, &maxX, &maxY));
    EXPECT_NEAR(minX, -0.6f, 1e-4);
    EXPECT_NEAR(maxY, 30.49f, 1e-4);
    EXPECT_EQ(s.GetNumBounds(), 1);
    const char* name = nullptr;
    int32_t count = 0;
    std::vector<float> points;
    ASSERT_TRUE(s.GetBounds(0, &name, &count, &points));
    EXPECT_STREQ(name, "hitbox");
    EXPECT_EQ(count, 4);
    // There is a single bounding box, so index 99 is out of range and is refused by the return
    // value.
    EXPECT_FALSE(s.GetBounds(99, &name, &count, &points));
}

TEST_F(SkeletonRuntime, SkinsAndAttachments)
{
    CSkeletonInstance s(sprite.get());
    EXPECT_STREQ(s.GetSkin(), "default");
    EXPECT_STREQ(s.GetAttachment("s_arm"), "plate");
    // The attachment's name and its atlas region are separate: under "alt" the slot's region
    // becomes "plate2". The index 2 depends on the order of the slots in hero.json.
    EXPECT_EQ(s.skeleton->slots[2].attachment->region->name, "plate");
    s.SetSkin("alt");
    EXPECT_STREQ(s.GetSkin(), "alt");
    EXPECT_EQ(s.skeleton->slots[2].attachment->region->name, "plate2");
    // A null name empties the slot.
    s.SetAttachment("s_arm", nullptr, false);
    EXPECT_STREQ(s.GetAttachment("s_arm"), "");
    // A skin no one has still puts every slot back to its setup attachment.
    s.SetSkin("nope");
    EXPECT_STREQ(s.GetAttachment("s_arm"), "plate");
    EXPECT_STREQ(s.GetAttachment("s_empty"), "");
    // An unknown slot reads the same as an empty one, so this call can't tell them apart.
    EXPECT_STREQ(s.GetAttachment("no_slot"), "");
    EXPECT_STREQ(s.FindAttachment("s_mesh", "web"), "web");
    // The search is per slot: "plate" exists for s_arm but not for s_mesh. A miss gives null here,
    // unlike GetAttachment.
    EXPECT_EQ(s.FindAttachment("s_mesh", "plate"), nullptr);

    // Custom attachments are found by name after the skins'.
    s.AddCustomAttachment("custom", "page", -1, 4, 4, 0, 0, 1, 1, 0, 0, 1, 1, 0);
    s.SetAttachment("s_empty", "custom", false);
    EXPECT_STREQ(s.GetAttachment("s_empty"), "custom");
    CSkeletonInstance copy(sprite.get());
    // The custom attachment was added to s alone, so the copy can show it only if CopyFrom brings
    // it along with the slots.
    copy.CopyFrom(&s);
    EXPECT_STREQ(copy.GetAttachment("s_empty"), "custom");
    EXPECT_STREQ(copy.GetSkin(), s.GetSkin());
}

TEST(SkeletonTexts, ReadOrRefusedWithTheReason)
{
    const std::string json = ReadText("hero.json"), atlas = ReadText("hero.atlas");
    // Changes the first match only, and the pattern must match hero.json's spacing exactly. A
    // pattern that is no longer found is reported as a failure, since the untouched text would
    // test nothing; the early return also avoids replace throwing on npos.
    auto replaced = [&](const std::string& from, const std::string& to) {
        std::string t = json;
        const size_t at = t.find(from);
        EXPECT_NE(at, std::string::npos) << from;
        return at == std::string::npos ? t : t.replace(at, from.size(), to);
    };
    const struct {
        const char* what;
        // Most texts are hero.json with one piece changed, so a refusal has one cause. In the path
        // case 9 vertices make three knots of three, joined by two curves, so the third length,
        // 30, is the spare one.
        std::string json;
        const char* reason;   // null: read
    } cases[] = {
        // Exports may give an open path a length per knot: the last belongs to no curve.
        {"an open path with one length per knot",
         replaced("\"s_arm\": { \"plate\"", R"("s_empty": { "track": { "type": "path", "lengths": [ 10, 20, 30 ],
           "vertexCount": 9, "vertices": [ -5, 0, 0, 0, 5, 0, 5, 0, 10, 0, 15, 0, 15, 0, 20, 0, 25, 0 ] } },
           "s_arm": { "plate")"),
         nullptr},
        {"a parent after its bone", replaced("\"parent\": \"root\", \"y\": 10", "\"parent\": \"arm\", \"y\": 10"),
         "Parent bone not found: arm"},
        {"a region the atlas lacks", replaced("\"x\": 8, \"width\": 16", "\"path\": \"nowhere\", \"x\": 8, \"width\": 16"),
         "Region not found in atlas: nowhere"},
        {"a triangle past the mesh", replaced("[ 0, 1, 2, 2, 3, 0 ]", "[ 0, 1, 2, 2, 3, 9 ]"),
         "triangle index 9 is not one of its vertices"},
        {"a mesh of loose coordinates", replaced("[ 0, 1, 2, 2, 3, 0 ]", "[ 0, 1, 2, 2 ]"),
         "are not whole triangles"},
        {"keys going back", replaced("{ \"time\": 2, \"angle\": 60 }", "{ \"time\": -1, \"angle\": 60 }"),
         "key times go backwards"},
        {"a slot on no bone", replaced("\"bone\": \"tip\"", "\"bone\": \"toe\""), "Slot bone not found: toe"},
        {"an event no one declared", replaced("\"name\": \"hit\"", "\"name\": \"miss\""), "Event not found: miss"},
        {"cut short", json.substr(0, json.size() / 2), "Invalid JSON"},
        {"nested too deep", std::string(200, '[') + std::string(200, ']'), "Invalid JSON"},
        {"not an object", "[1, 2]", "not a JSON object"},
    };
    for (const auto& c : cases) {
        std::unique_ptr<CSkeletonSprite> s = FromBlock(c.json, atlas);
        if (c.reason == nullptr) {
            EXPECT_TRUE(s->IsValid()) << c.what << ": " << s->error;
            continue;
        }
        EXPECT_FALSE(s->IsValid()) << c.what;
        // The reason need only appear somewhere in the error, so the message may carry more detail
        // around it.
        EXPECT_NE(s->error.find(c.reason), std::string::npos) << c.what << ": " << s->error;
    }
    EXPECT_FALSE(FromBlock(json, "")->IsValid());
}

}  // namespace
