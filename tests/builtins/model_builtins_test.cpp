// The d3d model built-ins of a version-1 game on real files: names found in the bundle only,
// a missing name reported as given, a save into a new sub-directory, and a buffer round trip.
#include "builtins/math_support.h"

#include "platform/files/bundle.h"
#include "platform/file_area_support.h"
#include "platform/files/save_area.h"
#include "render/threed/model.h"
#include "data/buffer_table.h"
#include "world/gamefile/header.h"

namespace {

class ModelBuiltins : public MathBuiltins {
protected:
    void SetUp() override
    {
        saved_ = g_GameHeader.version2;
        g_GameHeader.version2 = false;
        MathBuiltins::SetUp();
        InitWorkingDirectory();
        std::system(("rm -rf '" + in_.area.savePrefix + "'* '" + in_.area.exeDir + "/assets/'*").c_str());
    }
    void TearDown() override
    {
        GR_Model_FreeAll();
        Buffer_FreeAll();
        MathBuiltins::TearDown();
        g_GameHeader.version2 = saved_;
    }
    static ScriptValue Str(const std::string& s) { return ::S(s.c_str()); }
    InFileArea in_;
    bool saved_ = false;
};

TEST_F(ModelBuiltins, LoadSaveAndBuffers)
{
    const double m = std::stod(Run("d3d_model_create", {}));
    Run("d3d_model_cylinder", {R(m), R(0), R(0), R(0), R(1), R(1), R(1), R(1), R(1), R(1), R(16)});
    Run("d3d_model_vertex_colour", {R(m), R(1), R(2), R(3), R(0xFFFFFF), R(1)});
    Run("d3d_model_vertex", {R(m + 5), R(1), R(2), R(3)});   // no such model: nothing, no report
    EXPECT_TRUE(errors().empty());

    EXPECT_EQ(Run("d3d_model_save", {R(m), Str("sub/dir/model.txt")}), "0");
    const std::string saved = ReadTestFile(in_.area.savePrefix + "sub/dir/model.txt");
    ASSERT_EQ(saved.rfind("100\n2\n11 ", 0), 0u) << saved;

    // Found only in the bundle, it loads from there.
    WriteTestFile(in_.area.exeDir + "/assets/bundled.txt", "100\n1\n2 7 8 9\n");
    const double other = std::stod(Run("d3d_model_create", {}));
    EXPECT_EQ(Run("d3d_model_load", {R(other), Str("bundled.txt")}), "1");
    ASSERT_EQ(GR_Model_Get(int32_t(other))->count, 1);

    testing::internal::CaptureStdout();
    EXPECT_EQ(Run("d3d_model_load", {R(other), Str("Missing/Name.txt")}), "0");
    EXPECT_NE(testing::internal::GetCapturedStdout().find("d3d_model_load - unable to find file Missing/Name.txt\n"),
              std::string::npos);
    EXPECT_EQ(GR_Model_Get(int32_t(other))->count, 1);   // left as it was

    // A found file that is no model still answers 1, and leaves the model empty.
    WriteTestFile(in_.area.savePrefix + "bad.txt", "99\n");
    EXPECT_EQ(Run("d3d_model_load", {R(other), Str("bad.txt")}), "1");
    EXPECT_EQ(GR_Model_Get(int32_t(other))->count, 0);

    const double buffer = Buffer_Create(16, 1, 1);
    Run("d3d_model_save_buffer", {R(m), R(buffer)});
    testing::internal::CaptureStdout();
    Run("d3d_model_load_buffer", {R(other), R(buffer)});
    EXPECT_NE(testing::internal::GetCapturedStdout().find("Calling d3d_model_load_buffer"), std::string::npos);
    const C3DModel* loaded = GR_Model_Get(int32_t(other));
    ASSERT_EQ(loaded->count, 2);
    EXPECT_EQ(loaded->commands[0]->value[9], 16u);
    EXPECT_EQ(loaded->commands[0]->value[8], 1u);
    EXPECT_EQ(loaded->commands[1]->value[3], 0xFFFFFFu);

    Run("d3d_model_destroy", {R(m)});
    EXPECT_EQ(Run("d3d_model_create", {}), "0");
}

}  // namespace
