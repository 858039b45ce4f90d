// The instance save record: its field order and size, the box written left, right, top,
// bottom and recomputed when dirty, a round trip, a deactivated instance read back outside its
// object's lists, the variable-count mismatch; and the dump's exact lines.
#include <gtest/gtest.h>

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <string>

#include "core/system/console.h"
#include "data/buffer.h"
#include "vm/variables/variables.h"
#include "world/gamefile/chunk_link.h"
#include "world/instances/instance.h"
#include "world/instance_support.h"
#include "world/instances/object.h"

namespace {

// Writes instances with Serialise into a growing buffer and checks the bytes, treating the record
// as a run of 4-byte fields picked by index. The read-back tests set the buffer's position to 0
// and feed the same bytes to Deserialise on another instance, which then carries the saved id
// until the test puts its own back. InstanceVariableCount is a global that decides whether
// variables follow the fixed fields, so tests set it first and the tear-down returns it to 0.
class InstanceSaveTest : public WorldTest {
protected:
    void TearDown() override
    {
        InstanceVariableCount = 0;
        WorldTest::TearDown();
    }

    // Field n starts at byte 4 * n, so field 27 is read from byte 108. Nothing checks the range:
    // the field must lie within what was written.
    static int32_t S32At(const IBuffer& b, int32_t field)
    {
        int32_t v;
        std::memcpy(&v, b.data + 4 * field, 4);
        return v;
    }
    static float F32At(const IBuffer& b, int32_t field)
    {
        float v;
        std::memcpy(&v, b.data + 4 * field, 4);
        return v;
    }
};

// Collects what a console is handed.
struct TextConsole : tagIConsole {
    std::string text;
    void Output(const char* format, ...) override
    {
        // A piece longer than 1023 characters is cut here. Pieces are appended, so a line may
        // arrive over several calls.
        char line[1024];
        va_list args;
        va_start(args, format);
        vsnprintf(line, sizeof line, format, args);
        va_end(args);
        text += line;
    }
};

TEST_F(InstanceSaveTest, RecordHoldsSixtyFourFieldsWithACurrentBox)
{
    // The box covers 0 to 31 with its origin at 16, so an instance at x spans x - 16 to x + 15:
    // 184 to 215 at 200, and 64 to 95 for y at 80.
    const int32_t square = NewSprite({0, 0, 31, 31}, 16, 16);
    const int32_t object = NewObject(-1, square);
    CInstance* a = NewInstance(object, 100, 50);
    a->i_imageblend = int32_t(0xFF00FF00u);
    a->i_timer[11] = 7;
    a->i_layerid = 12;
    a->SetPosition(200, 80);   // leaves the box dirty
    ASSERT_TRUE(a->i_bboxdirty);

    IBuffer buffer(16, eBuffer_Grow, 1);
    a->Serialise(&buffer);
    // Asserted rather than expected, since the field reads below rely on all 256 bytes being
    // there.
    ASSERT_EQ(buffer.position, 64 * 4) << "no variable count without instance variables";
    EXPECT_EQ(S32At(buffer, 0), a->i_id);
    EXPECT_EQ(S32At(buffer, 2), object);
    EXPECT_EQ(S32At(buffer, 3), square);
    EXPECT_EQ(uint32_t(S32At(buffer, 10)), 0xFF00FF00u);
    EXPECT_EQ(F32At(buffer, 14), 200.0f);
    EXPECT_EQ(F32At(buffer, 15), 80.0f);
    // Left, right, top, bottom of the box around (200, 80).
    EXPECT_EQ(S32At(buffer, 27), 184);
    EXPECT_EQ(S32At(buffer, 28), 215);
    EXPECT_EQ(S32At(buffer, 29), 64);
    EXPECT_EQ(S32At(buffer, 30), 95);
    EXPECT_EQ(S32At(buffer, 45), 7) << "timer 11";
    EXPECT_EQ(S32At(buffer, 63), 12) << "layer id last";
}

TEST_F(InstanceSaveTest, RoundTripAndADeactivatedInstanceStaysOutOfItsObjectLists)
{
    const int32_t object = NewObject();
    CInstance* a = NewInstance(object, 10, 20);
    a->i_imagealpha = 0.25f;
    a->i_pathspeed = 3;
    a->i_timelinerunning = true;
    // In memory the order is left, top, right, bottom, but the record puts right before top. A
    // reader that mixed them up would give right 2 and top 3.
    a->i_bbox = {1, 2, 3, 4};
    // A dirty box would be recomputed on writing and these four values lost.
    a->i_bboxdirty = false;
    a->i_deactivated = true;
    IBuffer buffer(16, eBuffer_Grow, 1);
    a->Serialise(&buffer);

    // Made under a different object, so that joining the saved object's list would show as a
    // higher count.
    CInstance* b = NewInstance(NewObject());
    const int32_t ownId = b->i_id;
    CObjectDef* def = Object_Data(object);
    const int32_t listed = def->directInstances.Count();
    buffer.position = 0;
    b->Deserialise(&buffer, true);
    EXPECT_EQ(b->i_id, a->i_id);
    EXPECT_EQ(b->i_objindex, object);
    EXPECT_EQ(b->i_imagealpha, 0.25f);
    EXPECT_EQ(b->i_pathspeed, 3.0f);
    EXPECT_TRUE(b->i_timelinerunning);
    EXPECT_EQ(b->i_bbox.right, 3);
    EXPECT_EQ(b->i_bbox.top, 2);
    EXPECT_EQ(b->i_x, 10.0f);
    EXPECT_EQ(def->directInstances.Count(), listed) << "a deactivated instance is not bound to the lists";
    // The fixture's clean-up finds b by its own id, as an active instance.
    b->i_id = ownId;
    b->i_deactivated = false;
}

TEST_F(InstanceSaveTest, VariablesFollowTheFieldsAndAMismatchIsReported)
{
    InstanceVariableCount = 2;
    const int32_t object = NewObject();
    CInstance* a = NewInstance(object);
    SetReal(*Variable_Cell(a, 0), 5.5);
    SetValueString(Variable_Cell(a, 1), "hp");
    IBuffer buffer(16, eBuffer_Grow, 1);
    a->Serialise(&buffer);
    // The count comes straight after the 64 fixed fields, at index 64.
    EXPECT_EQ(S32At(buffer, 64), 2);
    buffer.position = 0;
    CInstance* b = NewInstance(object);
    const int32_t ownId = b->i_id;
    b->Deserialise(&buffer, false);
    EXPECT_EQ(Variable_Cell(b, 0)->real, 5.5);
    EXPECT_STREQ(Variable_Cell(b, 1)->str->text, "hp");

    // A save from a game with three variables: reported, the third value read and dropped.
    InstanceVariableCount = 3;
    CInstance* c = NewInstance(object);
    SetReal(*Variable_Cell(c, 2), 9);
    IBuffer three(16, eBuffer_Grow, 1);
    c->Serialise(&three);
    const int32_t end = three.position;
    // Lowered only after c is written, so the record says three variables while the reader expects
    // two.
    InstanceVariableCount = 2;
    three.position = 0;
    testing::internal::CaptureStdout();
    b->Deserialise(&three, false);
    EXPECT_NE(testing::internal::GetCapturedStdout().find(
                  "WARNING! game_load variable mismatch - unpredictable results!\n"),
              std::string::npos);
    EXPECT_EQ(three.position, end) << "the reader stays in step with the record";
    // Both reads replaced b's id, the last one with c's; ownId was taken before either.
    b->i_id = ownId;
}

TEST_F(InstanceSaveTest, DumpLinesAreNamedAndPadded)
{
    CInstance* a = NewInstance(NewObject(), 1.5f, 0);
    a->i_timelinerunning = true;
    TextConsole console;
    a->Dump(&console);
    // Most of these strings run to the line's end, which pins the padding and the number format;
    // the last stops before its value.
    for (const char* line : {"i_x                    = 1.500000\n", "i_spriteindex          = -1(<undefined>)\n",
                             "i_pathpositionprevious = 0.000000\n", "i_timer[0]           = -1\n",
                             "i_timelinerunning\t     = 1\n", "i_bbox.bottom          = "})
        EXPECT_NE(console.text.find(line), std::string::npos) << line;
    EXPECT_LT(console.text.find("i_vspeed"), console.text.find("i_bbox.left"));
}

}  // namespace
