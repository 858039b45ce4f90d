// The light table and the GPU render-state built-ins of a version-2 game: what the getters read
// back after the setters, the messages, and the snapshot map.
#include "builtins/math_support.h"

#include <cmath>
#include <cstring>

#include "builtins/threed/threed_families.h"
#include "data/ds_map.h"
#include "data/ds_native.h"
#include "render/threed/light_data.h"
#include "render/state/render_state.h"
#include "vm/calls/builtin_table.h"
#include "world/gamefile/header.h"
#include "world/run/main_loop_hooks.h"

namespace {

// Exercises lights, render states and sampler states through their built-ins, comparing described
// results, error texts and the values held by RenderStateManager. These states are global, so the
// fixture resets them on both sides of each test and restores the header flag last. Run gives just
// the described result, while Do also returns the first error raised by the call.
class VersionTwo : public MathBuiltins {
protected:
    void SetUp() override
    {
        saved_ = g_GameHeader.version2;
        // Set ahead of the base set-up, so that it runs as for a version-2 game.
        g_GameHeader.version2 = true;
        MathBuiltins::SetUp();
        RenderStateManager::Reset();
        Lights_Reset();
    }
    void TearDown() override
    {
        RenderStateManager::Reset();
        Lights_Reset();
        MathBuiltins::TearDown();
        g_GameHeader.version2 = saved_;
    }
    // The call's result described and its one error ("" for none).
    std::pair<std::string, std::string> Do(const char* name, std::vector<ScriptValue> args)
    {
        g_ErrorsSuppressed = false;
        // Errors of earlier calls are dropped, so the first entry afterwards belongs to this call.
        errors().clear();
        std::string got = Run(name, std::move(args));
        return {got, errors().empty() ? "" : errors()[0]};
    }
    bool saved_ = false;
};

// True when the report holds the message.
bool Holds(const std::string& report, const char* message) { return report.find(message) != std::string::npos; }

TEST_F(VersionTwo, LightsReadBackAsDefined)
{
    // After a reset the ambient colour is 0xFFFFFFFF, printed as an unsigned number.
    EXPECT_EQ(Run("draw_light_get_ambient", {}), "4294967295");
    EXPECT_EQ(Run("draw_light_get", {R(5)}), "array { { 0,0,0,0,0,0,0 },  }");
    Run("draw_light_define_direction", {R(0), R(0), R(0), R(1), R(0xFFFFFF)});
    // The entries are enabled, type, three vector parts, a further value and the colour. The
    // direction (0,0,1) comes back negated as (0,0,-1), and 0xFFFFFF gains a full alpha byte,
    // giving 4294967295.
    EXPECT_EQ(Run("draw_light_get", {R(0)}), "array { { 0,0,0,0,-1,1,4294967295 },  }");
    Run("draw_light_define_point", {R(3), R(10), R(20), R(30), R(100), R(0x0000FF)});
    Run("draw_light_enable", {R(3), R(1)});
    // Enabled, type 1, the position, the range 100, then 0x0000FF with full alpha: 0xFF0000FF is
    // 4278190335.
    EXPECT_EQ(Run("draw_light_get", {R(3)}), "array { { 1,1,10,20,30,100,4278190335 },  }");
    Run("draw_light_define_ambient", {R(0x102030)});
    // 0x102030 is 1056816, so no alpha byte is added here, unlike for the colours of single
    // lights.
    EXPECT_EQ(Run("draw_light_get_ambient", {}), "1056816");
    Run("draw_set_lighting", {R(1)});
    EXPECT_EQ(Run("draw_get_lighting", {}), "1");
    EXPECT_EQ(RenderStateManager::GetRenderState(kRS_Lighting), 1u);
    EXPECT_EQ(g_ShaderLights.intensity[3], 1.0f);

    const char* range = "Light index out of range - must be between 0 and 7 (inclusive)";
    // 8 and -1 are the first indices past each end of the eight lights.
    EXPECT_TRUE(Holds(Do("draw_light_enable", {R(8), R(1)}).second, range));
    EXPECT_TRUE(Holds(Do("draw_light_enable", {R(-1), R(1)}).second, range));
    EXPECT_TRUE(Holds(Do("draw_light_define_point", {R(9), R(0), R(0), R(0), R(1), R(0)}).second, range));
    EXPECT_TRUE(Holds(Do("draw_light_get", {R(8)}).second, "draw_light_get() - light index out of range"));
    EXPECT_TRUE(Holds(Do("draw_light_get", {}).second, "draw_light_get() - wrong number of arguments - should take light index"));
    // A zero direction is kept: its components are not numbers.
    Run("draw_light_define_direction", {R(1), R(0), R(0), R(0), R(0)});
    EXPECT_TRUE(std::isnan(g_ShaderLights.direction[1][0]));
}

TEST_F(VersionTwo, GpuSettersAndGetters)
{
    // Each row makes one setting and reads it back, often through a different getter. An
    // anisotropy of 17 is limited to 16, a write flag of 5 becomes 1, and a setter without a stage
    // also shows in the getter for stage 7, 5 or 4. Stage 9 does not exist: setting it is silent
    // and reading it gives -1. Separate alpha factors match no single blend mode, so the mode
    // reads as -1.
    const struct {
        const char* name;
        std::vector<double> args;
        const char* then;
        std::vector<double> thenArgs;
        std::string want;
    } cases[] = {
        {"gpu_set_blendmode", {3}, "gpu_get_blendmode", {}, "3"},
        {"gpu_set_blendmode", {-1}, "gpu_get_blendmode_ext", {}, "array { { 5,6 },  }"},
        {"gpu_set_blendmode_ext_sepalpha", {5, 6, 2, 2}, "gpu_get_blendmode", {}, "-1"},
        {"gpu_set_texrepeat", {1}, "gpu_get_texrepeat", {}, "1"},
        {"gpu_set_texrepeat", {1}, "gpu_get_texrepeat_ext", {7}, "1"},
        {"gpu_set_tex_max_aniso", {17}, "gpu_get_tex_max_aniso", {}, "16"},
        {"gpu_set_tex_max_aniso", {3}, "gpu_get_tex_max_aniso_ext", {5}, "3"},
        {"gpu_set_tex_max_aniso_ext", {2, 16}, "gpu_get_tex_max_aniso_ext", {2}, "16"},
        {"gpu_set_texfilter_ext", {9, 1}, "gpu_get_tex_mip_filter_ext", {9}, "-1"},
        {"gpu_set_colourwriteenable", {1, 0, 1, 0}, "gpu_get_colourwriteenable", {}, "array { { 1,0,1,0 },  }"},
        {"gpu_set_fog", {1, 255, 10, 100}, "gpu_get_fog", {}, "array { { 1,4278190335,10,100 },  }"},
        {"gpu_set_zwriteenable", {5}, "gpu_get_zwriteenable", {}, "1"},
        {"gpu_set_tex_mip_bias", {0.5}, "gpu_get_tex_mip_bias_ext", {4}, "0.5"},
    };
    for (const auto& c : cases) {
        // Every row starts from the defaults, so its result does not depend on the rows before it.
        RenderStateManager::Reset();
        std::vector<ScriptValue> args, thenArgs;
        for (double d : c.args) args.push_back(R(d));
        for (double d : c.thenArgs) thenArgs.push_back(R(d));
        const auto set = Do(c.name, std::move(args));
        EXPECT_EQ(set.first, "-1") << c.name;
        EXPECT_EQ(set.second, "") << c.name;
        EXPECT_EQ(Run(c.then, std::move(thenArgs)), c.want) << c.name << " then " << c.then;
    }
    // The array form is the same as the separate arguments; mask 5 from four flags.
    Run("gpu_set_fog", {A({R(1), R(255), R(10), R(100)})});
    EXPECT_EQ(Run("gpu_get_fog", {}), "array { { 1,4278190335,10,100 },  }");
    Run("gpu_set_fog", {R(0), R(0), R(0), R(0)});   // off: colour and range stay
    EXPECT_EQ(Run("gpu_get_fog", {}), "array { { 0,4278190335,10,100 },  }");
    EXPECT_EQ(RenderStateManager::GetRenderState(kRS_ColourWrite), 0xFu);
    Run("gpu_set_colourwriteenable", {A({R(1), R(0), R(1), R(0)})});
    // The flags 1,0,1,0 set bits 0 and 2, so the mask is 1 + 4 = 5.
    EXPECT_EQ(RenderStateManager::GetRenderState(kRS_ColourWrite), 5u);
    EXPECT_EQ(RenderStateManager::GetSamplerState(0, kSS_MaxAniso), RenderStateManager::GetSamplerState(7, kSS_MaxAniso));
}

TEST_F(VersionTwo, GpuMessages)
{
    // Pins the exact wording of messages for wrong arguments. The function named in the message is
    // not always the one called: gpu_get_tex_filter reports gpu_get_texfilter, for example. A
    // single number given to gpu_set_blendmode_ext is judged as an array, hence its message about
    // 2 values. The result after an error also differs, 0 for some getters and -1 elsewhere.
    const struct {
        const char* name;
        std::vector<ScriptValue> args;
        std::string result;
        const char* message;
    } cases[] = {
        {"gpu_set_blendenable", {}, "-1", "gpu_set_blendenable() - wrong number of parameters (takes a single true\false parameter)"},
        {"gpu_set_zfunc", {R(1), R(2)}, "-1", "gpu_set_zfunc() - should be passed a single parameter"},
        {"gpu_set_blendmode_ext", {R(1), R(2), R(3)}, "-1", "gpu_set_blendmode_ext() - should be passed two parameters"},
        {"gpu_set_blendmode_ext", {A({R(1)})}, "-1", "gpu_set_blendmode_ext() - invalid array (must be 2 values)"},
        {"gpu_set_blendmode_ext", {R(4)}, "-1", "gpu_set_blendmode_ext() - invalid array (must be 2 values)"},
        {"gpu_set_fog", {A({R(1), R(2), R(3)})}, "-1", "gpu_set_fog() - invalid array (must be 4 values)"},
        {"gpu_set_fog", {R(1), R(2)}, "-1", "gpu_set_fog() - wrong number of parameters (parameters are (enable, color, start, end))"},
        {"gpu_set_colorwriteenable", {R(1)}, "-1", "gpu_set_colourwriteenable() - invalid array (must be 4 values)"},
        {"gpu_set_texfilter_ext", {R(1)}, "-1", "gpu_set_texfilter_ext() - incorrect number of parameters, should be (stage,linear)"},
        {"gpu_get_blendmode", {R(1)}, "-1", "gpu_get_blendmode() - shouldn't take any arguments"},
        {"gpu_get_tex_filter", {R(1)}, "0", "gpu_get_texfilter() - shouldn't take any arguments"},
        {"gpu_get_colourwriteenable", {R(1)}, "0", "gpu_get_colorwriteenable_r() - shouldn't take any arguments"},
        {"gpu_get_tex_max_mip_ext", {}, "-1", "gpu_get_texmaxmip_ext() - should take stage index"},
        {"gpu_set_state", {}, "-1", "gpu_set_state() - wrong number of arguments - should take ds_map"},
        {"gpu_set_state", {R(999)}, "-1", "gpu_set_state() - ds_map index is invalid"},
    };
    for (auto& c : cases) {
        const std::string want = c.message;   // "true\false" holds a form feed
        const auto got = Do(c.name, std::move(c.args));
        EXPECT_EQ(got.first, c.result) << c.name;
        // Looks for the message inside the report, so text around it does not matter.
        EXPECT_TRUE(Holds(got.second, want.c_str())) << c.name << ": " << got.second;
    }
}

// Takes a snapshot of the states as a map and applies it again, then applies a hand-made map with
// a single usable key.
TEST_F(VersionTwo, SnapshotMapsRoundTrip)
{
    Run("gpu_set_fog", {R(1), R(255), R(10), R(100)});
    Run("gpu_set_tex_mip_bias_ext", {R(2), R(0.25)});
    // The built-in returns a map index; the test destroys that map itself once it is done.
    const int map = int(std::stod(Run("gpu_get_state", {})));
    CDS_Map* m = DsMap_Get(map);
    ASSERT_NE(m, nullptr);
    // The exact count pins the set of keys, so adding or dropping a state in the snapshot must be
    // matched here.
    EXPECT_EQ(m->Size(), 98);
    ScriptValue key = S("fogstart");
    ASSERT_NE(m->Find(key), nullptr);
    EXPECT_EQ(m->Find(key)->value.real, 10);
    // The key text belongs to the test and is released before the variable takes the next one.
    ReleaseValue(key);
    key = S("mipmip7");
    EXPECT_NE(m->Find(key), nullptr);
    ReleaseValue(key);

    // Raw values are kept for all states and stages, so a value that loses something on its way
    // through the map, such as the fog range or the bias of 0.25, shows up in the comparison.
    uint32_t before[kRenderStateCount], samplersBefore[kSamplerStages][kSamplerStatesPerStage];
    for (int i = 0; i < kRenderStateCount; i++) before[i] = RenderStateManager::GetRenderState(i);
    for (int s = 0; s < kSamplerStages; s++)
        for (int t = 0; t < kSamplerStatesPerStage; t++) samplersBefore[s][t] = RenderStateManager::GetSamplerState(s, t);
    EXPECT_EQ(Do("gpu_set_state", {R(map)}), (std::pair<std::string, std::string>{"-1", ""}));
    for (int i = 0; i < kRenderStateCount; i++) EXPECT_EQ(RenderStateManager::GetRenderState(i), before[i]) << i;
    for (int s = 0; s < kSamplerStages; s++)
        for (int t = 0; t < kSamplerStatesPerStage; t++)
            EXPECT_EQ(RenderStateManager::GetSamplerState(s, t), samplersBefore[s][t]) << s << " " << t;
    DsMap_Destroy(map);

    // One key alone changes one sampler; keys that are not strings and stages out of range
    // change nothing.
    const int one = DsMap_Create();
    DsMap_AddReal(one, "magfilter3", 0);
    // This stage number does not fit in 32 bits; it must be rejected and not wrap round to a real
    // stage.
    DsMap_AddReal(one, "magfilter99999999999", 0);
    ScriptValue numberKey = R(7), value = R(0);
    DsMap_Get(one)->Add(numberKey, value);
    // Stage 2 is the control: it must stay as it was, and its value must not be 0, or the 0
    // expected in stage 3 would prove nothing.
    const uint32_t other = RenderStateManager::GetSamplerState(2, kSS_MagFilter);
    Run("gpu_set_state", {R(one)});
    EXPECT_EQ(RenderStateManager::GetSamplerState(3, kSS_MagFilter), 0u);
    EXPECT_EQ(RenderStateManager::GetSamplerState(2, kSS_MagFilter), other);
    EXPECT_NE(other, 0u);
    DsMap_Destroy(one);
}

TEST_F(VersionTwo, TextureFlushTagsTheDebuggerOnlyWhenOneListens)
{
    // Static, so the lambda below can reach it without a capture. It outlives the test body, so it
    // is cleared for repeated runs.
    static std::vector<std::pair<int32_t, std::string>> tags;
    tags.clear();
    Run("draw_texture_flush", {});   // no debugger: nothing to tag
    const GameLoopHooks saved = g_GameLoopHooks;
    g_GameLoopHooks.debugAddTag = [](int32_t category, const char* text) { tags.emplace_back(category, text); };
    Run("draw_texture_flush", {});
    // The hooks are put back before the assertions, because a failing ASSERT leaves the function
    // and would keep the test's hook installed.
    g_GameLoopHooks = saved;
    ASSERT_EQ(tags.size(), 1u);
    EXPECT_EQ(tags[0], (std::pair<int32_t, std::string>{4, "Flushed all textures"}));
}

// The push has to come before the changes. The pop then brings back the values from the fixture's
// reset, where both the blend mode and the depth test read 0.
TEST_F(VersionTwo, PushAndPopRestoreTheStates)
{
    Run("gpu_push_state", {});
    Run("gpu_set_blendmode", {R(1)});
    Run("gpu_set_ztestenable", {R(1)});
    EXPECT_EQ(Run("gpu_get_blendmode", {}), "1");
    Run("gpu_pop_state", {});
    EXPECT_EQ(Run("gpu_get_blendmode", {}), "0");
    EXPECT_EQ(Run("gpu_get_ztestenable", {}), "0");
}

}  // namespace
