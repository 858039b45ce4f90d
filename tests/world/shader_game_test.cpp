// A game with its own shaders draws in one Step event and reads the pixels back: an inverting
// shader, a tint uniform, a second sampler bound with texture_set_stage, the reset, and the
// compile state of a broken and a missing shader; the real runner plays it on the virtual display.
#include <gtest/gtest.h>

#include <string>

#include "world/game_run_support.h"

namespace {

TEST(ShaderGame, DrawsWithGameShaders)
{
    GameRun run = PlayGame("shaders", {"-noerrors"});
    ASSERT_EQ(run.status, 0) << run.output;
    std::map<std::string, std::string> p = GameProbes(run.output);
    const std::pair<const char*, const char*> want[] = {
        {"current none", "-1"}, {"current", "0"},           {"invert", "16776960"},   {"reset", "255"},
        {"tint", "65280"},      {"stage", "1"},             {"second", "16711680"},   {"second reset", "16777215"},
        {"compiled", "1"},      {"broken", "0"},            {"missing", "0"},         {"name", "sh_tint"},
        {"texel none", "1"},    {"texel surface", "0.25"},  {"asset", "1"},           {"supported", "1"},
        {"after illegal", "-1"},
    };
    for (auto [label, value] : want) {
        ASSERT_TRUE(p.count(label)) << label << "\n" << run.output;
        EXPECT_EQ(p[label], value) << label;
    }
    EXPECT_NE(p["uniform"], "-1");
    for (const char* text : {"Error compiling shader:", "Copying error ", "Illegal shader handle",
                             "Invalid shader (is it marked as incompatible type for this target?) \"sh_missing\":"})
        EXPECT_NE(run.output.find(text), std::string::npos) << text;
}

TEST(ShaderGame, ALayersShaderDrawsThatLayerOnly)
{
    GameRun run = PlayGame("layer_shader", {"-noerrors"});
    ASSERT_EQ(run.status, 0) << run.output;
    std::map<std::string, std::string> p = GameProbes(run.output);
    EXPECT_EQ(p["layer"], "16711680") << "yellow inverted to blue\n" << run.output;
    EXPECT_EQ(p["instance"], "255") << "the shader is reset after its layer";
}

TEST(VertexBufferGame, ACustomFormatDrawsWithASpriteTexture)
{
    GameRun run = PlayGame("vertex_buffers", {"-noerrors"});
    ASSERT_EQ(run.status, 0) << run.output;
    std::map<std::string, std::string> p = GameProbes(run.output);
    const std::pair<const char*, const char*> want[] = {
        {"sprite", "16711680"}, {"sprite outside", "0"}, {"junk", "16777215"},
        {"junk outside", "0"},  {"frozen", "16711680"},  {"frozen outside", "0"},
    };
    for (auto [label, value] : want) EXPECT_EQ(p[label], value) << label << "\n" << run.output;
}

}  // namespace
