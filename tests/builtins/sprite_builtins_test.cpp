// The sprite query and property built-ins and the sprite-drawing names' own rules, called
// through the registered table on sprites made in the table at run time.
#include <gtest/gtest.h>

#include "assets/sprite.h"
#include "assets/sprite_table.h"
#include "builtins/builtin_call_support.h"

namespace {

// Supplies sprites built directly in the global sprite table. Emptying that table after each test
// makes numbering start again, which the name "__newsprite0" in the first test relies on.
class SpriteBuiltins : public BuiltinTest {
protected:
    void TearDown() override
    {
        Sprite_Free();
        BuiltinTest::TearDown();
    }
    // Output printed while the built-in runs (script errors included).
    std::string Printed(const char* name, std::vector<ScriptValue> args)
    {
        testing::internal::CaptureStdout();
        // Uses Call because the built-ins run through here don't share one result kind. The result
        // is then released, since it may be a string that owns memory.
        ScriptValue v = Call(name, std::move(args));
        ReleaseValue(v);
        return testing::internal::GetCapturedStdout();
    }
    // A sprite of the table: 3 frames of 8 x 8, box 1 1 6 6.
    int32_t Sprite(int32_t kind = kSpriteBitmap)
    {
        // The fields are written straight into the table's record instead of through the setter
        // built-ins, so the query tests don't depend on the setters. Size 8, frame count 3 and box
        // edges 1 and 6 all differ, so a query that reads the wrong one of these is noticed.
        const int32_t index = Sprite_AddEmpty();
        CSprite* s = Sprite_Data(index);
        s->width = s->height = 8;
        s->frameCount = 3;
        s->bboxLeft = s->bboxTop = 1;
        s->bboxRight = s->bboxBottom = 6;
        s->kind = kind;
        return index;
    }
};

// These queries share one answer, -1, for a sprite that isn't there. sprite_get_name, sprite_name
// and sprite_exists are left out because they answer differently and are checked on their own.
const char* const kQueries[] = {"sprite_get_number",     "sprite_get_width",      "sprite_get_height",
                                "sprite_get_transparent", "sprite_get_smooth",     "sprite_get_preload",
                                "sprite_get_xoffset",    "sprite_get_yoffset",    "sprite_get_bbox_mode",
                                "sprite_get_bbox_left",  "sprite_get_bbox_right", "sprite_get_bbox_top",
                                "sprite_get_bbox_bottom", "sprite_get_precise"};

TEST_F(SpriteBuiltins, QueriesOfAMissingOrDeletedSprite)
{
    // The index is kept as a double because scripts pass numbers as reals. The sprite is queried
    // while it still exists, so the -1 answers further down come from the deletion and not from a
    // sprite that was never readable.
    const double s = Sprite();
    EXPECT_EQ(Real("sprite_get_number", {R(s)}), 3);
    EXPECT_EQ(Real("sprite_get_bbox_right", {R(s)}), 6);
    EXPECT_EQ(Text("sprite_get_name", {R(s)}), "__newsprite0");
    EXPECT_EQ(Real("sprite_exists", {R(s)}), 1);
    Sprite_Delete(int32_t(s));
    // Covers three ways to be missing: a slot whose sprite was deleted, a negative index, and 7,
    // which is past the end of a table that has held one sprite.
    for (double index : {s, -1.0, 7.0}) {
        for (const char* name : kQueries)
            EXPECT_EQ(Real(name, {R(index)}), -1) << name << " " << index;
        EXPECT_EQ(Text("sprite_get_name", {R(index)}), "<undefined>");
        EXPECT_EQ(Text("sprite_name", {R(index)}), "<undefined>");
        EXPECT_EQ(Real("sprite_exists", {R(index)}), 0);
    }
}

TEST_F(SpriteBuiltins, SettersOfOriginBoxAndPrecision)
{
    const double s = Sprite();
    Real("sprite_set_offset", {R(s), R(3), R(-2)});
    EXPECT_EQ(Real("sprite_get_xoffset", {R(s)}), 3);
    EXPECT_EQ(Real("sprite_get_yoffset", {R(s)}), -2);
    // The same box is set twice with different results. In mode 0 the call is ignored and the
    // right edge stays 6. Mode 3 is refused and leaves the mode at 0. Once mode 2 is accepted, the
    // same call moves the edge to 2.
    Real("sprite_set_bbox", {R(s), R(0), R(0), R(2), R(2)});
    EXPECT_EQ(Real("sprite_get_bbox_right", {R(s)}), 6) << "mode 0 keeps the box";
    Real("sprite_set_bbox_mode", {R(s), R(3)});
    EXPECT_EQ(Real("sprite_get_bbox_mode", {R(s)}), 0);
    Real("sprite_set_bbox_mode", {R(s), R(2)});
    Real("sprite_set_bbox", {R(s), R(0), R(0), R(2), R(2)});
    EXPECT_EQ(Real("sprite_get_bbox_right", {R(s)}), 2);
    Real("sprite_set_precise", {R(s), R(0)});
    EXPECT_EQ(Real("sprite_get_precise", {R(s)}), 0);
    Real("sprite_set_precise", {R(s), R(1)});
    EXPECT_EQ(Real("sprite_get_precise", {R(s)}), 1);
    // Turned off again first, so the 1 read at the end can only come from sprite_collision_mask.
    Real("sprite_set_precise", {R(s), R(0)});
    Real("sprite_collision_mask", {R(s), R(0), R(1), R(0), R(0), R(0), R(0), R(1), R(0)});
    EXPECT_EQ(Real("sprite_get_precise", {R(s)}), 1) << "a collision mask makes the sprite precise";
}

TEST_F(SpriteBuiltins, KindsTheBuiltinsRefuse)
{
    const double bitmap = Sprite(), vector = Sprite(kSpriteVector), skeleton = Sprite(kSpriteSkeleton);
    // Some messages call a skeleton sprite a vector sprite, while draw_sprite_part and
    // draw_sprite_pos name skeletons separately. Two bitmaps pass both kind checks of
    // sprite_set_alpha_from_sprite and so reach its last rule, that the destination must be a
    // duplicate. Index 99 is past the three sprites made here.
    const struct {
        const char* name;
        std::vector<double> args;
        const char* message;
    } cases[] = {
        {"sprite_collision_mask", {vector, 0, 1, 0, 0, 0, 0, 1, 0}, "sprite_collision_mask: not supported for vector sprites"},
        {"sprite_set_precise", {skeleton, 1}, "sprite_set_precise: can't set precise collision on vector sprite with no collision masks generated"},
        {"sprite_set_alpha_from_sprite", {vector, bitmap}, "sprite_set_alpha_from_sprite: not supported with vector sprites - sprite to change is a vector sprite"},
        {"sprite_set_alpha_from_sprite", {bitmap, skeleton}, "sprite_set_alpha_from_sprite: not supported with vector sprites - sprite to derive transparency from is a vector sprite"},
        {"sprite_set_alpha_from_sprite", {bitmap, bitmap}, "sprite_set_alpha_from_sprite() requires the destination sprite to have been duplicated"},
        {"draw_sprite_part", {skeleton, 0, 0, 0, 1, 1, 0, 0}, "draw_sprite_part: not supported for skeleton based sprites"},
        {"draw_sprite_part_ext", {vector, 0, 0, 0, 1, 1, 0, 0, 1, 1, 0, 1}, "draw_sprite_part_ext: not supported for vector sprites"},
        {"draw_sprite_pos", {skeleton, 0, 0, 0, 1, 0, 1, 1, 0, 1, 1}, "draw_sprite_pos: not supported for skeleton based sprites"},
        {"draw_sprite", {99, 0, 0, 0}, "Trying to draw non-existing sprite."},
        {"collision_shape", {99, 0, 0, 0, 1, 1, 0, 0, 0}, "Trying to draw non-existing sprite."},
        {"draw_self", {}, "Trying to draw non-existing sprite."},
    };
    for (const auto& c : cases) {
        std::vector<ScriptValue> args;
        for (double a : c.args) args.push_back(R(a));
        // The message is searched for within the output and the whole output is shown on failure,
        // because a script error may print more than the message.
        const std::string out = Printed(c.name, std::move(args));
        EXPECT_NE(out.find(c.message), std::string::npos) << c.name << ": " << out;
    }
    EXPECT_EQ(Real("sprite_get_precise", {R(skeleton)}), 1) << "the refused request changed nothing";
}

TEST_F(SpriteBuiltins, ShapesAndTheAntiAliasingLevel)
{
    const double s = Sprite();
    // The result is a bool and not a real, so its kind and raw value are checked directly. It owns
    // no memory and needs no release.
    ScriptValue inside = Call("collision_shape", {R(s), R(0), R(0), R(0), R(1), R(1), R(0), R(0), R(0)});
    EXPECT_EQ(ValueKind(inside), uint32_t(VALUE_BOOL));
    EXPECT_EQ(inside.i64, 0);
    EXPECT_EQ(Real("draw_get_swf_aa_level", {}), 1);
    // Levels are held between 0 and 1: 1.5 becomes 1, -2 becomes 0, and 0.25 is kept. The last row
    // puts the level back to the 1 it started with, so later tests don't see a changed setting.
    const std::pair<double, double> levels[] = {{1.5, 1}, {-2, 0}, {0.25, 0.25}, {1, 1}};
    for (auto [set, got] : levels) {
        Real("draw_set_swf_aa_level", {R(set)});
        EXPECT_EQ(Real("draw_get_swf_aa_level", {}), got) << set;
    }
}

}  // namespace
