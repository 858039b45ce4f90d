// Small skeletons written here, each showing one thing the editor exports, posed at a chosen
// time and drawn on the recording back end: bone world positions and angles, mesh world
// vertices, draw order and blend factors against values worked out by hand; some played over
// frames on a state, as a game plays them (later loops, a switch of animation, a cross-fade,
// a second track, a step back, a bone the game set). Values are in the editor's frame (y up, angles counter-clockwise); the skeleton
// itself is posed y-down for the screen, as games pose it.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "assets/skeleton_support.h"
#include "data/ds_native.h"
#include "render/recorded_support.h"
#include "render/state/render_state.h"
#include "render/backend/vertex_batch.h"

namespace {

// What a row checks: "<bone> x|y|angle|angleY|scaleX", "<bone> rotation" (the local angle
// skeleton_bone_state_get reads), "<slot> <vertex> x|y" (world vertices of the attachment it
// shows), "<slot> shows" (1 when it shows an attachment), "draw <place>" (the setup index of
// the slot drawn there); on a played state "frame" (track 0's frame, as
// skeleton_animation_get_frame gives it) or "events" (keyed events heard since the last
// "heard" step).
struct Expect {
    const char* what;
    float value;
};

struct PoseCase {
    const char* feature;
    const char* json;
    float time;
    std::vector<Expect> expect;
    // The GL blend factors of each draw call ("source dest", joined by "|"), when checked; the
    // game's own are source alpha, inverse source alpha.
    const char* blends = nullptr;
    // When given, the case is played on a state (from its first animation, at 30 frames a
    // second) instead of applying that animation at `time`: "frame N" poses frame N, "frames
    // N M" each frame from N to M, "set A" sets animation A on track 0, "track A T" on track T,
    // "mix A B S" fades A into B over S seconds, "state BONE KEY VALUE" sets a posed bone's
    // value as skeleton_bone_state_set does, "heard" forgets the events heard so far.
    const char* play = nullptr;
};

int g_heard = 0;

void Play(CSkeletonInstance* state, const char* steps)
{
    g_heard = 0;
    state->state->listener = [](SkState*, int32_t, int32_t, const SkEvent*) { ++g_heard; };
    std::istringstream in(steps);
    std::string step, name, key;
    while (in >> step) {
        if (step == "frame" || step == "frames") {
            int32_t first = 0, last = 0;
            in >> first;
            last = first;
            if (step == "frames")
                in >> last;
            for (int32_t frame = first; frame <= last; ++frame)
                state->SetPose(frame, 0, 0, 1, 1, 0, nullptr);
        } else if (step == "set") {
            in >> name;
            EXPECT_NE(state->SetAnimation(name.c_str()), nullptr) << name;
        } else if (step == "track") {
            int32_t track = 0;
            in >> name >> track;
            state->SetAnimationExt(name.c_str(), track);
            EXPECT_EQ(std::string(state->GetAnimation(track)), name);
        } else if (step == "mix") {
            float seconds = 0;
            in >> name >> key >> seconds;
            state->SetMix(name.c_str(), key.c_str(), seconds);
        } else if (step == "heard") {
            g_heard = 0;
        } else if (step == "state") {
            double value = 0;
            in >> name >> key >> value;
            const int32_t map = DsMap_CreateWithPairs(1, key.c_str(), value, nullptr);
            EXPECT_TRUE(state->SetBoneState(name.c_str(), map)) << name;
            DsMap_Destroy(map);
        } else {
            ADD_FAILURE() << "no step " << step;
        }
    }
}

// One 4 x 4 white page with one region, "r", for every attachment that shows an image.
std::unique_ptr<CSkeletonSprite> Sprite(const std::string& json)
{
    return SkeletonFromTexts(json, "\np.png\nsize: 4,4\nr\n  xy: 0, 0\n  size: 4, 4\n", std::vector<uint32_t>(16, 0xFFFFFFFFu),
                             4, 4);
}

// The checked value, turned from the screen's y-down frame back into the editor's.
float Measure(SkSkeleton* s, const CSkeletonInstance* state, const std::string& what)
{
    std::istringstream in(what);
    std::string a, b, c;
    in >> a >> b >> c;
    constexpr float kDeg = 180.0f / 3.1415927f;
    if (a == "frame")
        return state ? float(state->GetFrame(0)) : NAN;
    if (a == "events")
        return float(g_heard);
    if (a == "draw")
        return float(s->drawOrder[size_t(std::stoi(b))] - s->slots.data());
    if (b == "shows")
        return s->slots[size_t(SkSkeleton_FindSlotIndex(s, a))].attachment ? 1 : 0;
    if (!c.empty()) {
        const SkSlot& slot = s->slots[size_t(SkSkeleton_FindSlotIndex(s, a))];
        std::vector<float> world(size_t(slot.attachment->worldLength));
        SkVertices_World(*slot.attachment, slot, *s, world.data());
        const float v = world[size_t(std::stoi(b)) * 2 + (c == "y" ? 1 : 0)];
        return c == "y" ? -v : v;
    }
    const SkBone* bone = SkSkeleton_FindBone(s, a);
    EXPECT_NE(bone, nullptr) << a;
    if (bone == nullptr)
        return NAN;
    if (b == "x")
        return bone->worldX;
    if (b == "y")
        return -bone->worldY;
    if (b == "angle")
        return -std::atan2(bone->c, bone->a) * kDeg;
    if (b == "angleY")
        return -std::atan2(bone->d, bone->b) * kDeg;
    if (b == "rotation")
        return bone->rotation;
    return std::sqrt(bone->a * bone->a + bone->c * bone->c);
}

using SkeletonPose = RecordedBackend;

TEST_F(SkeletonPose, EditorFeaturesPoseAsWorkedOutByHand)
{
    ASSERT_TRUE(Start());
    // "a" holds the arm at 60, hides slot a and draws b first from its start; "b" keys the
    // arm to 0, shows a and draws a first again from half a second; "c" shows a from its
    // start.
    const char* fade = R"({"bones":[{"name":"root"},{"name":"arm","parent":"root"}],
        "slots":[{"name":"a","bone":"root","attachment":"r"},{"name":"b","bone":"root"}],
        "skins":{"default":{"a":{"r":{}}}},
        "animations":{"a":{"bones":{"arm":{"rotate":[{"time":0,"angle":60},{"time":1,"angle":60}]}},
            "slots":{"a":{"attachment":[{"time":0,"name":null}]}},
            "drawOrder":[{"time":0,"offsets":[{"slot":"a","offset":1}]}]},
          "b":{"bones":{"arm":{"rotate":[{"time":0.5,"angle":0},{"time":1,"angle":0}]}},
            "slots":{"a":{"attachment":[{"time":0.5,"name":"r"}]}},
            "drawOrder":[{"time":0.5,"offsets":[]},{"time":1,"offsets":[]}]},
          "c":{"slots":{"a":{"attachment":[{"time":0,"name":"r"},{"time":1,"name":"r"}]}},
            "drawOrder":[{"time":0,"offsets":[]},{"time":1,"offsets":[]}]}}})";
    // One turn a second, stepped on at 0.5 s to a quarter, with events at 0.1 and 0.5 s.
    const char* loops = R"({"bones":[{"name":"root"},{"name":"arm","parent":"root"},{"name":"step","parent":"root"}],
        "events":{"e":{}},
        "animations":{"a":{"bones":{"arm":{"rotate":[{"time":0,"angle":0},{"time":0.5,"angle":180},
              {"time":1,"angle":360}]},
            "step":{"rotate":[{"time":0,"angle":0,"curve":"stepped"},{"time":0.5,"angle":90},{"time":1,"angle":90}]}},
          "events":[{"time":0.1,"name":"e"},{"time":0.5,"name":"e"}]}}})";
    // 21 frames of 0.7 s, whose frame 3 works out in float a hair below 0.1 s: at 0.1 s the
    // slot shows its region and the arm steps to 90 degrees, and at 0.2 s an event is keyed.
    const char* tenths = R"({"bones":[{"name":"root"},{"name":"step","parent":"root"}],
        "slots":[{"name":"a","bone":"root"}],"skins":{"default":{"a":{"r":{}}}},"events":{"e":{}},
        "animations":{"a":{"bones":{"step":{"rotate":[{"time":0,"angle":0,"curve":"stepped"},{"time":0.1,"angle":90},
              {"time":0.7,"angle":90}]}},
          "slots":{"a":{"attachment":[{"time":0.1,"name":"r"}]}},
          "events":[{"time":0.2,"name":"e"}]}}})";
    // A bone at 30 degrees in a, at 90 in b, faded on track 1 over track 0's idle.
    const char* track1 = R"({"bones":[{"name":"root"},{"name":"arm","parent":"root"},{"name":"leg","parent":"root"}],
        "animations":{"idle":{"bones":{"leg":{"translate":[{"time":0,"x":5},{"time":1,"x":5}]}}},
          "a":{"bones":{"arm":{"rotate":[{"time":0,"angle":30},{"time":1,"angle":30}]}}},
          "b":{"bones":{"arm":{"rotate":[{"time":0,"angle":90},{"time":1,"angle":90}]}}}}})";
    const PoseCase cases[] = {
        // b1 moves halfway to x 8; b2 stands turned a quarter at x 20. Vertex 1 is bound half
        // to each at (2, 0): (16, 0) and (20, 2).
        {"weighted mesh", R"({"bones":[{"name":"root"},{"name":"b1","parent":"root","x":10},
            {"name":"b2","parent":"root","x":20,"rotation":90}],
            "slots":[{"name":"m","bone":"root","attachment":"m"}],
            "skins":{"default":{"m":{"m":{"type":"mesh","path":"r","uvs":[0,0,1,0,0,1],"triangles":[0,1,2],
              "vertices":[1,1,0,0,1, 2,1,2,0,0.5,2,2,0,0.5, 1,2,0,5,1]}}}},
            "animations":{"a":{"bones":{"b1":{"translate":[{"time":0},{"time":1,"x":8}]}}}}})",
         0.5f, {{"m 0 x", 14}, {"m 0 y", 0}, {"m 1 x", 18}, {"m 1 y", 1}, {"m 2 x", 15}, {"m 2 y", 0}}},
        // Handles (1, 0), (1, 0): x = 1 - (1 - s)^3, y = s^3, straight between samples at
        // s = 0.1 ... 0.9. At half time: between s = 0.2 (0.488, 0.008) and s = 0.3 (0.657,
        // 0.027), y = 0.009349. The same curve in both of the editor's forms.
        {"curved keys", R"({"bones":[{"name":"root"},{"name":"arm","parent":"root"},{"name":"leg","parent":"root"}],
            "animations":{"a":{"bones":{
              "arm":{"rotate":[{"time":0,"angle":0,"curve":[1,0,1,0]},{"time":1,"angle":90}]},
              "leg":{"translate":[{"time":0,"x":0,"curve":1,"c2":0,"c3":1,"c4":0},{"time":1,"x":100}]}}}}})",
         0.5f, {{"arm angle", 0.8414f}, {"leg x", 0.9349f}}},
        // Aimed straight up: the full mix turns the arm up, a mix keyed to half halfway, and
        // the hand follows the arm.
        {"one-bone IK", R"({"bones":[{"name":"root"},{"name":"arm","parent":"root","length":10},
            {"name":"hand","parent":"arm","x":10},{"name":"half","parent":"root"},
            {"name":"target","parent":"root","y":20}],
            "ik":[{"name":"up","bones":["arm"],"target":"target"},{"name":"part","bones":["half"],"target":"target"}],
            "animations":{"a":{"ik":{"part":[{"time":0,"mix":0.5}]}}}})",
         0, {{"arm angle", 90}, {"hand x", 0}, {"hand y", 10}, {"half angle", 45}}},
        // Two bones of 10 reaching (10, 10): the law of cosines bends the lower by 90
        // degrees; bent negatively the upper points up and the lower to the right.
        {"two-bone IK", R"({"bones":[{"name":"root"},{"name":"upper","parent":"root","length":10},
            {"name":"lower","parent":"upper","x":10,"length":10},{"name":"target","parent":"root","x":10,"y":10}],
            "ik":[{"name":"reach","bones":["upper","lower"],"target":"target","bendPositive":false}]})",
         0, {{"upper angle", 90}, {"lower x", 0}, {"lower y", 10}, {"lower angle", 0}}},
        // The target stands at (0, 20) turned 90 and scaled 2: offset x 5 puts its point at
        // (0, 30); the rotation mix keyed to half turns the bone from 30 to 60; the scale mix
        // takes its scale 2.
        {"transform constraint", R"({"bones":[{"name":"root"},{"name":"a","parent":"root","x":10,"rotation":30},
            {"name":"t","parent":"root","y":20,"rotation":90,"scaleX":2}],
            "transform":[{"name":"follow","bones":["a"],"target":"t","x":5}],
            "animations":{"a":{"transform":{"follow":[{"time":0,"rotateMix":0.5,"shearMix":0}]}}}})",
         0, {{"a x", 0}, {"a y", 30}, {"a angle", 60}, {"a scaleX", 2}}},
        // A straight path of length 30 straight up (handles a third of the way): keyed 10%
        // along is (0, 3); the next bone follows its length 10 further, both along the tangent.
        {"path constraint", R"({"bones":[{"name":"root"},{"name":"b1","parent":"root","length":10},
            {"name":"b2","parent":"b1","x":10,"length":10}],
            "slots":[{"name":"p","bone":"root","attachment":"p"}],
            "path":[{"name":"along","bones":["b1","b2"],"target":"p"}],
            "animations":{"a":{"path":{"along":{"position":[{"time":0,"position":0.1}]}}}},
            "skins":{"default":{"p":{"p":{"type":"path","constantSpeed":false,"lengths":[30],"vertexCount":6,
              "vertices":[0,-10,0,0,0,10,0,20,0,30,0,40]}}}}})",
         0, {{"b1 x", 0}, {"b1 y", 3}, {"b1 angle", 90}, {"b2 x", 0}, {"b2 y", 13}, {"b2 angle", 90}}},
        // Vertex 1 at (10, 0) is keyed +4 then +8 along x and +2 along y: halfway, (16, 1).
        {"deform keys", R"({"bones":[{"name":"root"}],"slots":[{"name":"m","bone":"root","attachment":"m"}],
            "skins":{"default":{"m":{"m":{"type":"mesh","path":"r","uvs":[0,0,1,0,0,1],"triangles":[0,1,2],
              "vertices":[0,0,10,0,0,10]}}}},
            "animations":{"a":{"deform":{"default":{"m":{"m":[{"time":0,"offset":2,"vertices":[4]},
              {"time":1,"offset":2,"vertices":[8,2]}]}}}}}})",
         0.5f, {{"m 0 x", 0}, {"m 1 x", 16}, {"m 1 y", 1}, {"m 2 y", 10}}},
        // a moved two places on: b and c keep their order before it.
        {"draw order keys", R"({"bones":[{"name":"root"}],"slots":[{"name":"a","bone":"root"},
            {"name":"b","bone":"root"},{"name":"c","bone":"root"}],
            "animations":{"a":{"drawOrder":[{"time":0,"offsets":[{"slot":"a","offset":2}]}]}}})",
         0, {{"draw 0", 1}, {"draw 1", 2}, {"draw 2", 0}}},
        // Setup shear Y 30, keyed X 10 and Y 15 on top: the X axis at 10, the Y axis at
        // 90 + 45.
        {"shear", R"({"bones":[{"name":"root"},{"name":"s","parent":"root","shearY":30}],
            "animations":{"a":{"bones":{"s":{"shear":[{"time":0,"x":10,"y":15}]}}}}})",
         0, {{"s angle", 10}, {"s angleY", 135}}},
        // Under a parent turned 90 and scaled 2: normal takes both, only-translation neither,
        // no-rotation keeps its own 10 degrees and the scale, no-scale turns to 100 at scale 1.
        // Under a parent reflected in y: no-scale keeps the reflection (Y axis down), its
        // no-reflection variant does not.
        {"inheritance modes", R"({"bones":[{"name":"root"},
            {"name":"p","parent":"root","rotation":90,"scaleX":2,"scaleY":2},
            {"name":"normal","parent":"p","x":5},
            {"name":"translation","parent":"p","x":5,"transform":"onlyTranslation"},
            {"name":"norotation","parent":"p","x":5,"rotation":10,"transform":"noRotationOrReflection"},
            {"name":"noscale","parent":"p","x":5,"rotation":10,"transform":"noScale"},
            {"name":"q","parent":"root","scaleY":-1},
            {"name":"reflected","parent":"q","transform":"noScale"},
            {"name":"upright","parent":"q","transform":"noScaleOrReflection"}]})",
         0,
         {{"normal x", 0}, {"normal y", 10}, {"normal angle", 90}, {"normal scaleX", 2},
          {"translation angle", 0}, {"translation scaleX", 1}, {"translation y", 10},
          {"norotation angle", 10}, {"norotation scaleX", 2},
          {"noscale angle", 100}, {"noscale scaleX", 1},
          {"reflected angleY", -90}, {"upright angleY", 90}}},
        // One region per mode, drawn in setup order: normal keeps the game's factors, the
        // others draw with theirs.
        {"blend modes", R"({"bones":[{"name":"root"}],"slots":[{"name":"n","bone":"root","attachment":"r"},
            {"name":"add","bone":"root","attachment":"r","blend":"additive"},
            {"name":"mul","bone":"root","attachment":"r","blend":"multiply"},
            {"name":"scr","bone":"root","attachment":"r","blend":"screen"}],
            "skins":{"default":{"n":{"r":{}},"add":{"r":{}},"mul":{"r":{}},"scr":{"r":{}}}}})",
         0, {}, "770 771|770 1|774 771|770 769"},
        // Keyed from half a second on: in the second loop before the first key, as in the
        // first, the arm stands at setup (not at the 77 degrees the loop's end left), the
        // slot shows its attachment again and the slots draw in setup order.
        {"a second loop before the first key", R"({"bones":[{"name":"root"},{"name":"arm","parent":"root"}],
            "slots":[{"name":"a","bone":"root","attachment":"r"},{"name":"b","bone":"root"}],
            "skins":{"default":{"a":{"r":{}}}},
            "animations":{"a":{"bones":{"arm":{"rotate":[{"time":0.5,"angle":40},{"time":1,"angle":80}]}},
              "slots":{"a":{"attachment":[{"time":0.5,"name":null}]}},
              "drawOrder":[{"time":0.5,"offsets":[{"slot":"a","offset":1}]}]}}})",
         0, {{"arm angle", 0}, {"a shows", 1}, {"draw 0", 0}, {"draw 1", 1}}, nullptr, "frame 29 frame 33"},
        // What only the animation switched away from keyed (the arm, the slot's attachment)
        // is back at setup; the new one's keys hold.
        {"an animation switch", R"({"bones":[{"name":"root"},{"name":"arm","parent":"root","rotation":10},
            {"name":"leg","parent":"root"}],
            "slots":[{"name":"a","bone":"root","attachment":"r"}],"skins":{"default":{"a":{"r":{}}}},
            "animations":{"a":{"bones":{"arm":{"rotate":[{"time":0,"angle":40},{"time":1,"angle":40}]}},
                "slots":{"a":{"attachment":[{"time":0,"name":null}]}}},
              "b":{"bones":{"leg":{"translate":[{"time":0,"x":5},{"time":1,"x":5}]}}}}})",
         0, {{"arm angle", 10}, {"a shows", 1}, {"leg x", 5}}, nullptr, "frame 5 set b frame 6"},
        // A bone no animation keys keeps what the game set, frames later; the keyed arm
        // plays on (0.3 s of 90 degrees a second).
        {"a bone the game set", R"({"bones":[{"name":"root"},{"name":"arm","parent":"root"},
            {"name":"free","parent":"root","rotation":5}],
            "animations":{"a":{"bones":{"arm":{"rotate":[{"time":0,"angle":0},{"time":1,"angle":90}]}}}}})",
         0, {{"free angle", 30}, {"arm angle", 27}}, nullptr, "frame 3 state free angle 30 frame 6 frame 9"},
        // At 0.4 s track 1 is before its first key (0.51 s): track 0's pose, 0.4 of the way to
        // x 10 and 90 degrees, its hidden slot and its order stand.
        {"a second track before its first key", R"({"bones":[{"name":"root"},{"name":"t","parent":"root","x":-60}],
            "slots":[{"name":"a","bone":"root","attachment":"r"},{"name":"b","bone":"root"}],
            "skins":{"default":{"a":{"r":{}}}},
            "animations":{"a":{"bones":{"t":{"rotate":[{"time":0,"angle":0},{"time":1,"angle":90}],
                  "translate":[{"time":0,"x":0},{"time":1,"x":10}]}},
                "slots":{"a":{"attachment":[{"time":0,"name":null}]}},
                "drawOrder":[{"time":0,"offsets":[{"slot":"a","offset":1}]}]},
              "b":{"bones":{"t":{"rotate":[{"time":0.51,"angle":-50}],"translate":[{"time":0.51,"x":30}]}},
                "slots":{"a":{"attachment":[{"time":0.51,"name":"r"}]}},
                "drawOrder":[{"time":0.51,"offsets":[]}]}}})",
         0, {{"t x", -56}, {"t angle", 36}, {"a shows", 0}, {"draw 0", 1}}, nullptr, "track b 1 frame 12"},
        // Fading a into b over a second, 0.2 s in: b is before its first key and weighs 0.2.
        {"a cross-fade before the incoming first key", fade, 0,
         {{"arm angle", 60}, {"a shows", 0}, {"draw 0", 1}}, nullptr, "mix a b 1 frame 3 set b frame 6"},
        // Fading a into c: the attachment and the order come from the one weighing more.
        {"attachment keys in a fade, outgoing heavier", fade, 0, {{"a shows", 0}, {"draw 0", 1}}, nullptr,
         "mix a c 1 frame 3 set c frame 9"},
        {"attachment keys in a fade, incoming heavier", fade, 0, {{"a shows", 1}, {"draw 0", 0}}, nullptr,
         "mix a c 1 frame 3 set c frame 21"},
        // Frame by frame the step key at 0.5 s shows at frame 45 in the second loop (as at
        // frame 15 in the first), and the track stands on frame 15.
        {"a key on its frame in loop 2", loops, 0, {{"step angle", 90}, {"frame", 15}}, nullptr, "frames 1 45"},
        // Half a turn into the third loop the arm reads half a turn, as in the first.
        {"the angle read back in loop 3", loops, 0, {{"arm rotation", 180}, {"frame", 15}}, nullptr, "frames 1 75"},
        // Frame 20 back to 15 passes the event at 0.5 s backward: no event.
        {"a step back", loops, 0, {{"events", 0}, {"frame", 15}}, nullptr, "frames 1 20 heard frame 15"},
        // A key on a frame shows on it, in every loop; an event on one fires on it.
        {"a key on a frame's rounded time", tenths, 0, {{"a shows", 1}, {"step angle", 90}}, nullptr, "frames 1 3"},
        {"a key on a frame's rounded time in loop 2", tenths, 0, {{"a shows", 1}, {"step angle", 90}}, nullptr,
         "frames 1 24"},
        {"an event on a frame's rounded time", tenths, 0, {{"events", 1}}, nullptr, "frames 1 5 heard frame 6"},
        // Stepped back past its start a fade on track 1 stands at what it fades from.
        {"a track-1 fade stepped back past its start", track1, 0, {{"arm angle", 30}, {"leg x", 5}}, nullptr,
         "set idle track a 1 mix a b 1 frame 3 track b 1 frame 4 frame 1"},
    };
    for (const PoseCase& c : cases) {
        SCOPED_TRACE(c.feature);
        std::unique_ptr<CSkeletonSprite> sprite = Sprite(c.json);
        ASSERT_TRUE(sprite->IsValid()) << sprite->error;
        std::unique_ptr<SkSkeleton> own;
        std::unique_ptr<CSkeletonInstance> state;
        SkSkeleton* s = nullptr;
        if (c.play) {
            state = std::make_unique<CSkeletonInstance>(sprite.get());
            Play(state.get(), c.play);
            s = state->skeleton;
        } else {
            own.reset(s = SkSkeleton_Create(sprite->data));
            SkSkeleton_SetSkinByName(s, "default");
            SkSkeleton_SetSlotsToSetupPose(s);
            if (!sprite->data->animations.empty())
                SkAnimation_Apply(*sprite->data->animations[0], s, -1, c.time, false, 1, true, 0, nullptr);
            SkSkeleton_UpdateWorldTransform(s);
        }
        for (const Expect& e : c.expect)
            EXPECT_NEAR(Measure(s, state.get(), e.what), e.value, 2e-3f) << e.what;
        GLRecorder_Clear();
        Skeleton_DrawSkeleton(s, 0xFFFFFF, 1);
        Graphics_Flush();
        std::string blends, factors = "770 771";
        for (const GLRecordedCall& call : g_GLRecorder.calls)
            if (std::string(call.name) == "glBlendFunc")
                factors = call.args;
            else if (std::string(call.name).rfind("glDraw", 0) == 0)
                blends += (blends.empty() ? "" : "|") + factors;
        if (c.blends) {
            EXPECT_EQ(blends, c.blends);
        }
        // The game's blend is what the next drawing gets.
        EXPECT_EQ(RenderStateManager::GetRenderState(kRS_SrcBlend), 5u);
        EXPECT_EQ(RenderStateManager::GetRenderState(kRS_DestBlend), 6u);
    }
}

}  // namespace
