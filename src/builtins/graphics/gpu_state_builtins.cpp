// The GPU render-state built-ins over the render-state cache: setters and getters of blending,
// depth, culling, fog, alpha test, colour write and the per-stage sampler states, the state
// stack, snapshots into and out of a map, and four older drawing-state names.
#include "builtins/threed/threed_families.h"

#include "core/system/console.h"
#include "data/ds_map.h"
#include "data/ds_native.h"
#include "data/ds_tables.h"
#include "render/state/render_state.h"
#include "render/draw/texture_slots.h"
#include "render/backend/vertex_batch.h"
#include "script/value.h"
#include "vm/calls/arg_getters.h"
#include "vm/calls/builtin_table.h"
#include "vm/debug/error_report.h"
#include "vm/calls/result_arrays.h"
#include "world/gamefile/header.h"
#include "world/run/main_loop_hooks.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <initializer_list>

namespace {

// Gives scripts direct access to the render-state cache, where a state is a 32-bit word and
// fractional settings are stored as float bits. Handlers check the argument count themselves
// through Setter, Getter or Values, which also put a default in the result. The sampler built-ins
// are templates driven by descriptor rows, so one implementation serves many names. Snapshots use
// shared key tables for both directions, which keeps gpu_get_state and gpu_set_state in step.
// Which names a game sees depends on g_GameHeader.version2, tested at registration.
#define BUILTIN(name) void name(ScriptValue* result, CInstance*, CInstance*, int argc, ScriptValue* args)

using RSM = RenderStateManager;

// Result -1 always; false after the count message.
bool Setter(ScriptValue* result, int argc, int want, const char* message)
{
    // Stored before the count test, so a refused call and a successful one leave the same result.
    SetReal(*result, -1);
    if (argc == want) return true;
    ReportScriptError(message, false);
    return false;
}

// The getters' count check: the initial result, and false after the message.
bool Getter(ScriptValue* result, int argc, int want, double initial, const char* message)
{
    // Stored first so that it stands as the answer on a wrong count, or when the caller later
    // finds nothing better to report.
    SetReal(*result, initial);
    if (argc == want) return true;
    ReportScriptError(message, false);
    return false;
}

// ---- render-state setters ----

#define TRUE_FALSE(name) name "() - wrong number of parameters (takes a single true\false parameter)"

BUILTIN(F_SetBlendEnable)
{
    // The integer goes into the cache unchanged, so 5 is stored as 5; gpu_get_blendenable still
    // answers 1 for it.
    if (Setter(result, argc, 1, TRUE_FALSE("gpu_set_blendenable"))) RSM::SetRenderState(kRS_BlendEnable, uint32_t(GetArgInt32(args, 0)));
}
BUILTIN(F_SetZTestEnable)
{
    if (Setter(result, argc, 1, TRUE_FALSE("gpu_set_ztestenable"))) RSM::SetRenderState(kRS_ZEnable, uint32_t(GetArgInt32(args, 0)));
}
BUILTIN(F_SetZFunc)
{
    if (Setter(result, argc, 1, "gpu_set_zfunc() - should be passed a single parameter"))
        RSM::SetRenderState(kRS_ZFunc, uint32_t(GetArgInt32(args, 0)));
}
BUILTIN(F_SetZWriteEnable)
{
    // Read as a bool and reduced to 0 or 1, unlike the blend and depth-test switches above.
    if (Setter(result, argc, 1, TRUE_FALSE("gpu_set_zwriteenable"))) RSM::SetRenderState(kRS_ZWrite, GetArgBool(args, 0) ? 1 : 0);
}
BUILTIN(F_SetCullMode)
{
    if (Setter(result, argc, 1, "gpu_set_cullmode() - should be passed a single parameter"))
        RSM::SetRenderState(kRS_CullMode, uint32_t(GetArgInt32(args, 0)));
}
BUILTIN(F_SetAlphaTestEnable)
{
    if (Setter(result, argc, 1, TRUE_FALSE("gpu_set_alphatestenable")))
        RSM::SetRenderState(kRS_AlphaTest, GetArgBool(args, 0) ? 1 : 0);
}
BUILTIN(F_SetAlphaTestRef)
{
    if (Setter(result, argc, 1, TRUE_FALSE("gpu_set_alphatestref"))) RSM::SetRenderState(kRS_AlphaRef, uint32_t(GetArgInt32(args, 0)));
}
BUILTIN(F_SetAlphaTestFunc)
{
    if (Setter(result, argc, 1, "gpu_set_alphatestfunc() - should be passed a single parameter"))
        RSM::SetRenderState(kRS_AlphaFunc, uint32_t(GetArgInt32(args, 0)));
}

// The three blend setters go through here and write all five states. Leaving out the alpha pair or
// the separate flag would let values from an earlier gpu_set_blendmode_ext_sepalpha linger under a
// new mode.
void WriteBlend(uint32_t src, uint32_t dest, uint32_t srcAlpha, uint32_t destAlpha, uint32_t separate)
{
    RSM::SetRenderState(kRS_SrcBlend, src);
    RSM::SetRenderState(kRS_DestBlend, dest);
    RSM::SetRenderState(kRS_SrcBlendAlpha, srcAlpha);
    RSM::SetRenderState(kRS_DestBlendAlpha, destAlpha);
    RSM::SetRenderState(kRS_SepAlpha, separate);
}

// The blend pairs of the blend modes normal, add, max and subtract.
constexpr uint32_t kModePairs[4][2] = {{5, 6}, {5, 2}, {5, 4}, {1, 4}};

BUILTIN(F_SetBlendMode)
{
    if (!Setter(result, argc, 1, "gpu_set_blendmode() - should be passed a single parameter")) return;
    const int32_t mode = GetArgInt32(args, 0);
    // The unsigned compare sends negative and too large modes to row 0 in one test: -1 turns into
    // 4294967295 and so means normal. Mode 2 gives the pair 5, 4.
    const uint32_t* p = kModePairs[uint32_t(mode) < 4u ? mode : 0];
    // Colour and alpha get the same pair, with separate alpha off.
    WriteBlend(p[0], p[1], p[0], p[1], 0);
}

// The values of a setter taking n numbers either as n arguments or as one array of them
// (of at least min values, exactly n when exact). Null after the message.
ScriptValue* Values(int argc, ScriptValue* args, int n, bool exact, const char* countMessage, const char* arrayMessage)
{
    // Either way the caller gets a pointer it can index from 0, so it need not know which form the
    // script used.
    if (argc == n) return args;
    // The callers ask for 2 or 4 values, so a single argument can only be the array form.
    if (argc != 1) {
        ReportScriptError(countMessage, false);
        return nullptr;
    }
    const ScriptValue& v = args[0];
    const RefCountedArray* a = ValueKind(v) == VALUE_ARRAY ? v.arr : nullptr;
    // Stays -1 for a value that is not an array, a null array or one without rows, so all of these
    // fail the length test below. Only the first row is looked at.
    const int length = a && a->rowCount > 0 && a->rows ? a->rows[0].length : -1;
    // The order matters: a length of -1 ends the test before the rows are touched. When not exact,
    // extra values are allowed, so three values pass for n 2 and the third is ignored.
    if (length < n || (exact && length != n) || !a->rows[0].items) {
        ReportScriptError(arrayMessage, false);
        return nullptr;
    }
    // Points into the array's own row, not at a copy, so it must be used at once and not kept.
    return a->rows[0].items;
}

BUILTIN(F_SetBlendModeExt)
{
    SetReal(*result, -1);
    // Not exact: an array longer than two is accepted and its first two values are used.
    ScriptValue* v = Values(argc, args, 2, false, "gpu_set_blendmode_ext() - should be passed two parameters",
                            "gpu_set_blendmode_ext() - invalid array (must be 2 values)");
    if (!v) return;
    const uint32_t src = uint32_t(GetArgInt32(v, 0)), dest = uint32_t(GetArgInt32(v, 1));
    WriteBlend(src, dest, src, dest, 0);
}

BUILTIN(F_SetBlendModeExtSepAlpha)
{
    SetReal(*result, -1);
    ScriptValue* v = Values(argc, args, 4, true, "gpu_set_blendmode_ext_sepalpha() - should be passed four parameters",
                            "gpu_set_blendmode_ext_sepalpha() - invalid array (must be 4 values)");
    if (!v) return;
    // The last argument switches separate alpha on, so the second pair applies to the alpha
    // channel by itself.
    WriteBlend(uint32_t(GetArgInt32(v, 0)), uint32_t(GetArgInt32(v, 1)), uint32_t(GetArgInt32(v, 2)),
               uint32_t(GetArgInt32(v, 3)), 1);
}

BUILTIN(F_SetColourWriteEnable)
{
    SetReal(*result, -1);
    ScriptValue* v = Values(argc, args, 4, true, "gpu_set_colourwriteenable() - should be passed four parameters",
                            "gpu_set_colourwriteenable() - invalid array (must be 4 values)");
    if (!v) return;
    // Value i becomes bit i: (1, 1, 0, 1) gives 1 + 2 + 8 = 11. F_GetColourWriteEnable takes the
    // mask apart in the same order.
    uint32_t mask = 0;
    for (int i = 0; i < 4; i++)
        if (GetArgInt32(v, i) != 0) mask |= 1u << i;
    RSM::SetRenderState(kRS_ColourWrite, mask);
}

BUILTIN(F_SetFog)
{
    SetReal(*result, -1);
    ScriptValue* v = Values(argc, args, 4, true, "gpu_set_fog() - wrong number of parameters (parameters are (enable, color, start, end))",
                            "gpu_set_fog() - invalid array (must be 4 values)");
    if (!v) return;
    const int32_t enable = GetArgInt32(v, 0);
    // Written before the early return, so that switching fog off takes effect too.
    RSM::SetRenderState(kRS_FogEnable, uint32_t(enable));
    if (enable == 0) return;   // switched off, the colour and range keep their values
    // The top byte is forced to 0xFF whatever the script passes: 255 is stored as 0xFF0000FF.
    RSM::SetRenderState(kRS_FogColour, 0xFF000000u | (uint32_t(GetArgInt32(v, 1)) & 0xFFFFFFu));
    // The cache holds words, so the distance is stored as its bit pattern: 1.0 becomes 0x3F800000.
    // A numeric cast would store 1, which reads back as a tiny fraction.
    RSM::SetRenderState(kRS_FogStart, FloatBits(GetArgFloat(v, 2)));
    RSM::SetRenderState(kRS_FogEnd, FloatBits(GetArgFloat(v, 3)));
}

// ---- sampler-state setters ----

enum class Read { Bool, Int, Float };

// Describes one sampler setting for both its forms, the plain one for all stages and the _ext one
// for a single stage. The templates below take a row as their parameter.
struct SamplerSetter {
    const char* plainMessage;
    const char* extMessage;
    // An unused second place holds -1, which SetSampler skips.
    int states[2];     // one or two sampler states written
    Read read;
    bool inverse;      // texrepeat: true writes 0 (wrap)
    // Set for kMaxAniso alone; the other rows pass their value on without a range test.
    bool aniso;        // values outside 1..16 refused
};

// Magnification and minification are written together, which is why the getter needs to read only
// one of them.
const SamplerSetter kTexFilter{"gpu_set_texfilter() - should be passed a single parameter",
                               "gpu_set_texfilter_ext() - incorrect number of parameters, should be (stage,linear)",
                               {kSS_MagFilter, kSS_MinFilter}, Read::Bool, false, false};
// Repeat covers both texture directions. As inverse is set, true stores 0 and false stores 1.
const SamplerSetter kTexRepeat{"gpu_set_texrepeat() - should be passed a single parameter",
                               "gpu_set_texrepeat_ext() - incorrect number of parameters, should be (stage,repeat)",
                               {kSS_AddressU, kSS_AddressV}, Read::Bool, true, false};
const SamplerSetter kMipFilter{"gpu_set_texmipfilter() - should be passed a single parameter",
                               "gpu_set_texmipfilter_ext() - incorrect number of parameters, should be (stage,filter)",
                               {kSS_MipFilter, -1}, Read::Int, false, false};
const SamplerSetter kMipBias{"gpu_set_texmipbias() - should be passed a single parameter",
                             "gpu_set_texmipbias_ext() - incorrect number of parameters, should be (stage,bias)",
                             {kSS_LodBias, -1}, Read::Float, false, false};
const SamplerSetter kMinMip{"gpu_set_texminmip() - should be passed a single parameter",
                            "gpu_set_texminmip_ext() - incorrect number of parameters, should be (stage,minmip)",
                            {kSS_MinLod, -1}, Read::Float, false, false};
const SamplerSetter kMaxMip{"gpu_set_texmaxmip() - should be passed a single parameter",
                            "gpu_set_texmaxmip_ext() - incorrect number of parameters, should be (stage,maxmip)",
                            {kSS_MaxLod, -1}, Read::Float, false, false};
const SamplerSetter kMaxAniso{"gpu_set_texmaxaniso() - should be passed a single parameter",
                              "gpu_set_texmaxaniso_ext() - incorrect number of parameters, should be (stage,maxaniso)",
                              {kSS_MaxAniso, -1}, Read::Int, false, true};
// Read as an integer, not a bool, so the value is stored as the script gives it.
const SamplerSetter kMipEnable{"gpu_set_texmipenable() - should be passed a single parameter",
                               "gpu_set_texmipenable_ext() - incorrect number of parameters, should be (stage,mipenable)",
                               {kSS_MipEnable, -1}, Read::Int, false, false};

// Stage -1 writes all eight stages.
void SetSampler(const SamplerSetter& s, ScriptValue* value, int stage)
{
    uint32_t word = 0;
    switch (s.read) {
    // Comparing with inverse flips the answer where needed: for the filter true gives 1, for
    // repeat true gives 0 and false gives 1.
    case Read::Bool: word = (GetArgBool(value, 0) != s.inverse) ? 1 : 0; break;
    case Read::Int: word = uint32_t(GetArgInt32(value, 0)); break;
    case Read::Float: word = FloatBits(GetArgFloat(value, 0)); break;
    }
    // 1 and 16 are accepted, 0 and 17 are not. A refusal leaves the sampler states as they were
    // and goes to the console, not to the script error report.
    if (s.aniso && (int32_t(word) < 1 || int32_t(word) > 16)) {
        DebugConsole->Output("gpu_set_tex_max_aniso() - value must be between 1 and 16\n");
        return;
    }
    // Stage -1 runs from 0 to the last stage, while stage 3 runs from 3 to 3, so one loop serves
    // both forms.
    for (int st = stage < 0 ? 0 : stage; st < (stage < 0 ? kSamplerStages : stage + 1); st++)
        for (int state : s.states)
            if (state >= 0) RSM::SetSamplerState(st, state, word);
}

// Each descriptor yields its own function with the built-in signature, so it can sit in the table
// like a handwritten handler. The descriptor has to be a namespace-level object, since a local one
// cannot be a template argument.
template <const SamplerSetter& S>
void SamplerPlain(ScriptValue* result, CInstance*, CInstance*, int argc, ScriptValue* args)
{
    if (Setter(result, argc, 1, S.plainMessage)) SetSampler(S, args, -1);
}

template <const SamplerSetter& S>
void SamplerExt(ScriptValue* result, CInstance*, CInstance*, int argc, ScriptValue* args)
{
    if (!Setter(result, argc, 2, S.extMessage)) return;
    // As unsigned, a negative stage becomes huge and fails the range test. This matters because
    // SetSampler would take -1 to mean all stages. A bad stage is ignored without a message.
    const uint32_t stage = uint32_t(GetArgInt32(args, 0));
    // SetSampler reads its value at index 0, so the pointer is moved past the stage number.
    if (stage < uint32_t(kSamplerStages)) SetSampler(S, args + 1, int(stage));
}

// ---- getters ----

#define NO_ARGS(name) name "() - shouldn't take any arguments"

// Answers 1 for any non-zero word, so states stored as raw integers still read as a clean flag.
template <int State>
void FlagGetter(ScriptValue* result, int argc, const char* message)
{
    if (Getter(result, argc, 0, 0, message)) SetReal(*result, RSM::GetRenderState(State) != 0 ? 1 : 0);
}
// Returns the stored number itself; a double holds a 32-bit word exactly.
template <int State>
void WordGetter(ScriptValue* result, int argc, const char* message)
{
    if (Getter(result, argc, 0, 0, message)) SetReal(*result, double(RSM::GetRenderState(State)));
}

BUILTIN(F_GetBlendEnable) { FlagGetter<kRS_BlendEnable>(result, argc, NO_ARGS("gpu_get_blendenable")); }
BUILTIN(F_GetZTestEnable) { FlagGetter<kRS_ZEnable>(result, argc, NO_ARGS("gpu_get_ztestenable")); }
BUILTIN(F_GetZWriteEnable) { FlagGetter<kRS_ZWrite>(result, argc, NO_ARGS("gpu_get_zwriteenable")); }
BUILTIN(F_GetAlphaTestEnable) { FlagGetter<kRS_AlphaTest>(result, argc, NO_ARGS("gpu_get_alphatestenable")); }
BUILTIN(F_GetZFunc) { WordGetter<kRS_ZFunc>(result, argc, NO_ARGS("gpu_get_zfunc")); }
BUILTIN(F_GetCullMode) { WordGetter<kRS_CullMode>(result, argc, NO_ARGS("gpu_get_cullmode")); }
BUILTIN(F_GetAlphaTestRef) { WordGetter<kRS_AlphaRef>(result, argc, NO_ARGS("gpu_get_alphatestref")); }
BUILTIN(F_GetAlphaTestFunc) { WordGetter<kRS_AlphaFunc>(result, argc, NO_ARGS("gpu_get_alphatestfunc")); }
BUILTIN(F_GetBlendSrc) { WordGetter<kRS_SrcBlend>(result, argc, NO_ARGS("gpu_get_blendmode_src")); }
BUILTIN(F_GetBlendDest) { WordGetter<kRS_DestBlend>(result, argc, NO_ARGS("gpu_get_blendmode_dest")); }
BUILTIN(F_GetBlendSrcAlpha) { WordGetter<kRS_SrcBlendAlpha>(result, argc, NO_ARGS("gpu_get_blendmode_srcalpha")); }
BUILTIN(F_GetBlendDestAlpha) { WordGetter<kRS_DestBlendAlpha>(result, argc, NO_ARGS("gpu_get_blendmode_destalpha")); }

BUILTIN(F_GetBlendMode)
{
    if (!Getter(result, argc, 0, -1, NO_ARGS("gpu_get_blendmode"))) return;
    const uint32_t src = RSM::GetRenderState(kRS_SrcBlend), dest = RSM::GetRenderState(kRS_DestBlend);
    // A mode needs the same pair for colour and alpha. If they differ, the -1 stored by Getter
    // stays as the answer.
    if (src != RSM::GetRenderState(kRS_SrcBlendAlpha) || dest != RSM::GetRenderState(kRS_DestBlendAlpha)) return;
    // Source 5 with destination 2 matches row 1, so the answer is 1; a pair in no row also leaves
    // -1. The separate-alpha flag is not consulted, so equal pairs set through the separate form
    // still count as a mode.
    for (int mode = 0; mode < 4; mode++)
        if (kModePairs[mode][0] == src && kModePairs[mode][1] == dest) SetReal(*result, mode);
}

void StateArray(ScriptValue* result, std::initializer_list<int> states)
{
    // Room for four values, the longest list a caller passes. A longer list needs a larger array.
    double out[4];
    int n = 0;
    for (int s : states) out[n++] = double(RSM::GetRenderState(s));
    SetResultRealArray(result, n, out);
}

BUILTIN(F_GetBlendModeExt)
{
    if (Getter(result, argc, 0, -1, NO_ARGS("gpu_get_blendmode_ext"))) StateArray(result, {kRS_SrcBlend, kRS_DestBlend});
}
BUILTIN(F_GetBlendModeExtSepAlpha)
{
    if (Getter(result, argc, 0, -1, NO_ARGS("gpu_get_blendmode_ext_sepalpha")))
        StateArray(result, {kRS_SrcBlend, kRS_DestBlend, kRS_SrcBlendAlpha, kRS_DestBlendAlpha});
}
BUILTIN(F_GetColourWriteEnable)
{
    if (!Getter(result, argc, 0, 0, "gpu_get_colorwriteenable_r() - shouldn't take any arguments")) return;
    const uint32_t mask = RSM::GetRenderState(kRS_ColourWrite);
    // Takes the mask apart from bit 0 upwards: 11 gives 1, 1, 0, 1, the order the setter took them
    // in.
    const double out[4] = {double(mask & 1), double((mask >> 1) & 1), double((mask >> 2) & 1), double((mask >> 3) & 1)};
    SetResultRealArray(result, 4, out);
}
BUILTIN(F_GetFog)
{
    // The values come in the order gpu_set_fog takes them. The colour is the stored word, so after
    // that setter it carries 0xFF in its top byte, and the two distances are turned back from bits
    // to numbers.
    const double out[4] = {RSM::GetRenderState(kRS_FogEnable) != 0 ? 1.0 : 0.0, double(RSM::GetRenderState(kRS_FogColour)),
                           BitsFloat(RSM::GetRenderState(kRS_FogStart)), BitsFloat(RSM::GetRenderState(kRS_FogEnd))};
    SetResultRealArray(result, 4, out);
}

enum class Answer { Filter, Repeat, Word, Float };

// The reading counterpart of SamplerSetter: it names the state to read and how its word becomes a
// script value.
struct SamplerGetter {
    const char* plainMessage;
    const char* extMessage;
    // One state even where the setter writes two. The first stands for the pair, although
    // gpu_set_state can set the two apart.
    int state;
    Answer answer;
    // What the script gets on a wrong argument count or a stage out of range: 0 for filter and
    // repeat, -1 for the others.
    double initial;
};

const SamplerGetter kGetTexFilter{NO_ARGS("gpu_get_texfilter"),
                                  "gpu_get_texfilter_ext() - wrong number of arguments - should take stage index",
                                  kSS_MagFilter, Answer::Filter, 0};
const SamplerGetter kGetTexRepeat{NO_ARGS("gpu_get_texrepeat"),
                                  "gpu_get_texrepeat_ext() - wrong number of arguments - should take stage index",
                                  kSS_AddressU, Answer::Repeat, 0};
const SamplerGetter kGetMipFilter{"gpu_get_texmipfilter() - shouldn't take any arguments",
                                  "gpu_get_texmipfilter_ext() - incorrect number of parameters, should take stage index",
                                  kSS_MipFilter, Answer::Word, -1};
const SamplerGetter kGetMipBias{"gpu_get_texmipbias() - shouldn't take any parameters",
                                "gpu_get_texmipbias_ext() - incorrect number of parameters, should take stage index",
                                kSS_LodBias, Answer::Float, -1};
const SamplerGetter kGetMinMip{"gpu_get_texminmip() - shouldn't take any parameters",
                               "gpu_get_texminmip_ext() - incorrect number of parameters, should take stage index",
                               kSS_MinLod, Answer::Float, -1};
const SamplerGetter kGetMaxMip{"gpu_get_texmaxmip() - shouldn't take any parameters",
                               "gpu_get_texmaxmip_ext() - should take stage index", kSS_MaxLod, Answer::Float, -1};
const SamplerGetter kGetMaxAniso{"gpu_get_texmaxaniso() - shouldn't take any parameters",
                                 "gpu_get_texmaxaniso_ext() - should take stage index", kSS_MaxAniso, Answer::Word, -1};
const SamplerGetter kGetMipEnable{"gpu_get_texmipenable() - shouldn't take any parameters",
                                  "gpu_get_texmipenable_ext() - should take stage index", kSS_MipEnable, Answer::Word, -1};

void AnswerSampler(ScriptValue* result, const SamplerGetter& g, int stage)
{
    const uint32_t word = RSM::GetSamplerState(stage, g.state);
    switch (g.answer) {
    // Only the word 1 counts as filtering on; other values answer 0.
    case Answer::Filter: SetReal(*result, word == 1 ? 1 : 0); break;
    // Undoes the inversion of kTexRepeat: a stored 0 means repeat and answers 1.
    case Answer::Repeat: SetReal(*result, word == 0 ? 1 : 0); break;
    case Answer::Word: SetReal(*result, double(word)); break;
    case Answer::Float: SetReal(*result, BitsFloat(word)); break;
    }
}

template <const SamplerGetter& G>
void SamplerGetPlain(ScriptValue* result, CInstance*, CInstance*, int argc, ScriptValue*)
{
    // The plain form reads stage 0. It speaks for the other stages only as long as no _ext setter
    // or restored map has made them differ.
    if (Getter(result, argc, 0, G.initial, G.plainMessage)) AnswerSampler(result, G, 0);
}

template <const SamplerGetter& G>
void SamplerGetExt(ScriptValue* result, CInstance*, CInstance*, int argc, ScriptValue* args)
{
    if (!Getter(result, argc, 1, G.initial, G.extMessage)) return;
    // Same unsigned range test as in SamplerExt; a bad stage leaves the initial answer in place
    // without a report.
    const uint32_t stage = uint32_t(GetArgInt32(args, 0));
    if (stage < uint32_t(kSamplerStages)) AnswerSampler(result, G, int(stage));
}

// ---- state stack and snapshots ----

BUILTIN(F_PushState)
{
    SetReal(*result, 0);
    // The saved states are kept by RenderStateManager, not here; F_PopState is the matching call.
    RSM::PushState();
}
BUILTIN(F_PopState)
{
    SetReal(*result, 0);
    RSM::PopState();
}

// Ties a map key to a state and tells whether its word holds float bits. Saving and restoring both
// use these rows, so a key has one meaning in both directions.
struct RenderKey {
    const char* key;
    int state;
    bool isFloat;
};
// These keys are compared whole. A render state without a row here is neither saved by
// gpu_get_state nor restored by gpu_set_state.
const RenderKey kRenderKeys[18] = {
    {"blendenable", kRS_BlendEnable, false},   {"ztestenable", kRS_ZEnable, false},
    {"zfunc", kRS_ZFunc, false},               {"zwriteenable", kRS_ZWrite, false},
    {"fogenable", kRS_FogEnable, false},       {"fogcolor", kRS_FogColour, false},
    {"fogstart", kRS_FogStart, true},          {"fogend", kRS_FogEnd, true},
    {"cullmode", kRS_CullMode, false},         {"srcblend", kRS_SrcBlend, false},
    {"destblend", kRS_DestBlend, false},       {"srcblendalpha", kRS_SrcBlendAlpha, false},
    {"destblendalpha", kRS_DestBlendAlpha, false}, {"sepalphaenable", kRS_SepAlpha, false},
    {"colorwriteenable", kRS_ColourWrite, false}, {"alphatestenable", kRS_AlphaTest, false},
    {"alphatestref", kRS_AlphaRef, false},     {"alphatestfunc", kRS_AlphaFunc, false},
};
// Stems that get a stage number appended, as in "addressu3". ApplyEntry takes the first stem that
// fits the start of a key, so no stem may be the beginning of another.
const RenderKey kSamplerStems[10] = {
    {"magfilter", kSS_MagFilter, false}, {"minfilter", kSS_MinFilter, false}, {"mipfilter", kSS_MipFilter, false},
    {"addressu", kSS_AddressU, false},   {"addressv", kSS_AddressV, false},   {"mipmip", kSS_MinLod, true},
    {"maxmip", kSS_MaxLod, true},        {"mipbias", kSS_LodBias, true},      {"maxaniso", kSS_MaxAniso, false},
    {"mipenable", kSS_MipEnable, false},
};

// A float state is shown as its number: the word 0x3F800000 becomes 1.0, not 1065353216. EntryWord
// is the way back.
double WordValue(uint32_t word, bool isFloat) { return isFloat ? double(BitsFloat(word)) : double(word); }

BUILTIN(F_GetState)
{
    // Held until the function returns, covering both the creation and the filling of the map.
    DsMutexHold hold;
    // A new map for every call. Nothing here destroys it, so that is left to the script that
    // receives the index.
    const int32_t map = DsMap_Create();
    SetReal(*result, map);
    for (const RenderKey& k : kRenderKeys) DsMap_AddReal(map, k.key, WordValue(RSM::GetRenderState(k.state), k.isFloat));
    // Ample: the longest stems have 9 letters, so with a one-digit stage and the terminator a key
    // takes 11 characters.
    char key[32];
    for (const RenderKey& k : kSamplerStems)
        for (int stage = 0; stage < kSamplerStages; stage++) {
            std::snprintf(key, sizeof key, "%s%d", k.key, stage);
            DsMap_AddReal(map, key, WordValue(RSM::GetSamplerState(stage, k.state), k.isFloat));
        }
}

uint32_t EntryWord(ScriptValue* value, bool isFloat)
{
    // Must use the same isFloat as WordValue did, or a restored distance would be stored as a
    // whole number in place of its bits.
    return isFloat ? FloatBits(GetArgFloat(value, 0)) : uint32_t(GetArgInt32(value, 0));
}

// The stage number after a sampler stem: decimal digits, 0 with none, -1 when too long for an int.
int StageOf(const char* digits)
{
    // Wider than int so that the next digit cannot overflow before the test: the value is at most
    // 2147483647 when it is multiplied by ten.
    long long stage = 0;
    for (const char* p = digits; *p >= '0' && *p <= '9'; p++) {
        stage = stage * 10 + (*p - '0');
        if (stage > 0x7FFFFFFF) return -1;
    }
    // Reading stops at the first character that is not a digit, so "3abc" gives 3 and an empty
    // rest gives 0.
    return int(stage);
}

void ApplyEntry(CDS_MapEntry& e)
{
    // Maps can hold keys of other kinds; those, and strings without text, are skipped without a
    // message.
    if (ValueKind(e.key) != VALUE_STRING || !e.key.str || !e.key.str->text) return;
    const char* key = e.key.str->text;
    // Whole names are tried first, so a render-state key is settled before the looser prefix match
    // below.
    for (const RenderKey& k : kRenderKeys)
        if (std::strcmp(key, k.key) == 0) {
            RSM::SetRenderState(k.state, EntryWord(&e.value, k.isFloat));
            return;
        }
    for (const RenderKey& k : kSamplerStems) {
        const size_t n = std::strlen(k.key);
        if (std::strncmp(key, k.key, n) != 0) continue;
        // What follows the stem is the stage: "addressu3" gives 3, and "addressu" alone gives 0.
        const int stage = StageOf(key + n);
        const uint32_t word = EntryWord(&e.value, k.isFloat);
        // A stage that is too long or out of range drops the entry: "addressu12" writes nothing.
        // The return below still ends the search, as the stem was recognised.
        if (stage >= 0 && stage < kSamplerStages) RSM::SetSamplerState(stage, k.state, word);
        return;
    }
}

BUILTIN(F_SetState)
{
    SetReal(*result, -1);
    if (argc != 1) {
        ReportScriptError("gpu_set_state() - wrong number of arguments - should take ds_map", false);
        return;
    }
    // Taken before the lookup and held through the walk, so the map found is still the one being
    // read.
    DsMutexHold hold;
    CDS_Map* map = DsMap_Get(GetArgInt32(args, 0));
    if (!map) {
        ReportScriptError("gpu_set_state() - ds_map index is invalid", false);
        return;
    }
    // Works entry by entry, so a map with a few keys changes just those states and leaves the rest
    // as they are. Unknown keys are ignored.
    map->ForEachMutable(ApplyEntry);
}

// ---- older drawing-state names ----

BUILTIN(F_DrawFlush)
{
    SetReal(*result, 0);
    Graphics_Flush();
}
BUILTIN(F_DrawTextureFlush)
{
    SetReal(*result, 0);
    // Batched drawing goes out before the textures are flushed, so that queued vertices do not
    // wait on textures that have been dropped.
    Graphics_Flush();
    GR_Texture_FlushAll(false);
    // The hook is called only for a version2 game with debugging not disabled, and it is tested
    // for null first because it may not be installed.
    if (g_GameHeader.version2 && g_GameHeader.debugDisabled == 0 && g_GameLoopHooks.debugAddTag)
        g_GameLoopHooks.debugAddTag(4, "Flushed all textures");
}
BUILTIN(F_EnableAlphaBlend)
{
    SetReal(*result, 0);
    // Writes the same state as gpu_set_blendenable but answers 0 and does not check the argument
    // count.
    RSM::SetRenderState(kRS_BlendEnable, uint32_t(GetArgInt32(args, 0)));
}

#undef BUILTIN

// One registration row. An argument count of -1 marks the built-ins that accept either separate
// values or one array, which sort out the count in Values.
struct Entry {
    const char* name;
    BuiltinFn fn;
    int args;
};

// Several handlers appear under more than one name, such as colour and color, or texfilter and
// tex_filter, so a change to one handler affects all its rows.
const Entry kGpu[] = {
    {"gpu_set_blendenable", F_SetBlendEnable, 1},
    {"gpu_set_ztestenable", F_SetZTestEnable, 1},
    {"gpu_set_zfunc", F_SetZFunc, 1},
    {"gpu_set_zwriteenable", F_SetZWriteEnable, 1},
    {"gpu_set_cullmode", F_SetCullMode, 1},
    {"gpu_set_alphatestenable", F_SetAlphaTestEnable, 1},
    {"gpu_set_alphatestref", F_SetAlphaTestRef, 1},
    {"gpu_set_alphatestfunc", F_SetAlphaTestFunc, 1},
    {"gpu_set_blendmode", F_SetBlendMode, 1},
    {"gpu_set_blendmode_ext", F_SetBlendModeExt, -1},
    {"gpu_set_blendmode_ext_sepalpha", F_SetBlendModeExtSepAlpha, -1},
    {"gpu_set_colorwriteenable", F_SetColourWriteEnable, -1},
    {"gpu_set_colourwriteenable", F_SetColourWriteEnable, -1},
    {"gpu_set_fog", F_SetFog, -1},
    {"gpu_set_texfilter", SamplerPlain<kTexFilter>, 1},
    {"gpu_set_tex_filter", SamplerPlain<kTexFilter>, 1},
    {"gpu_set_texfilter_ext", SamplerExt<kTexFilter>, 2},
    {"gpu_set_tex_filter_ext", SamplerExt<kTexFilter>, 2},
    {"gpu_set_texrepeat", SamplerPlain<kTexRepeat>, 1},
    {"gpu_set_tex_repeat", SamplerPlain<kTexRepeat>, 1},
    {"gpu_set_texrepeat_ext", SamplerExt<kTexRepeat>, 2},
    {"gpu_set_tex_repeat_ext", SamplerExt<kTexRepeat>, 2},
    {"gpu_set_tex_mip_filter", SamplerPlain<kMipFilter>, 1},
    {"gpu_set_tex_mip_filter_ext", SamplerExt<kMipFilter>, 2},
    {"gpu_set_tex_mip_bias", SamplerPlain<kMipBias>, 1},
    {"gpu_set_tex_mip_bias_ext", SamplerExt<kMipBias>, 2},
    {"gpu_set_tex_min_mip", SamplerPlain<kMinMip>, 1},
    {"gpu_set_tex_min_mip_ext", SamplerExt<kMinMip>, 2},
    {"gpu_set_tex_max_mip", SamplerPlain<kMaxMip>, 1},
    {"gpu_set_tex_max_mip_ext", SamplerExt<kMaxMip>, 2},
    {"gpu_set_tex_max_aniso", SamplerPlain<kMaxAniso>, 1},
    {"gpu_set_tex_max_aniso_ext", SamplerExt<kMaxAniso>, 2},
    {"gpu_set_tex_mip_enable", SamplerPlain<kMipEnable>, 1},
    {"gpu_set_tex_mip_enable_ext", SamplerExt<kMipEnable>, 2},
    {"gpu_get_blendenable", F_GetBlendEnable, 0},
    {"gpu_get_ztestenable", F_GetZTestEnable, 0},
    {"gpu_get_zfunc", F_GetZFunc, 0},
    {"gpu_get_zwriteenable", F_GetZWriteEnable, 0},
    {"gpu_get_cullmode", F_GetCullMode, 0},
    {"gpu_get_alphatestenable", F_GetAlphaTestEnable, 0},
    {"gpu_get_alphatestref", F_GetAlphaTestRef, 0},
    {"gpu_get_alphatestfunc", F_GetAlphaTestFunc, 0},
    {"gpu_get_blendmode", F_GetBlendMode, 0},
    {"gpu_get_blendmode_ext", F_GetBlendModeExt, 0},
    {"gpu_get_blendmode_ext_sepalpha", F_GetBlendModeExtSepAlpha, 0},
    {"gpu_get_blendmode_src", F_GetBlendSrc, 0},
    {"gpu_get_blendmode_dest", F_GetBlendDest, 0},
    {"gpu_get_blendmode_srcalpha", F_GetBlendSrcAlpha, 0},
    {"gpu_get_blendmode_destalpha", F_GetBlendDestAlpha, 0},
    {"gpu_get_colorwriteenable", F_GetColourWriteEnable, 0},
    {"gpu_get_colourwriteenable", F_GetColourWriteEnable, 0},
    {"gpu_get_fog", F_GetFog, 0},
    {"gpu_get_texfilter", SamplerGetPlain<kGetTexFilter>, 0},
    {"gpu_get_tex_filter", SamplerGetPlain<kGetTexFilter>, 0},
    {"gpu_get_texfilter_ext", SamplerGetExt<kGetTexFilter>, 1},
    {"gpu_get_tex_filter_ext", SamplerGetExt<kGetTexFilter>, 1},
    {"gpu_get_texrepeat", SamplerGetPlain<kGetTexRepeat>, 0},
    {"gpu_get_tex_repeat", SamplerGetPlain<kGetTexRepeat>, 0},
    {"gpu_get_texrepeat_ext", SamplerGetExt<kGetTexRepeat>, 1},
    {"gpu_get_tex_repeat_ext", SamplerGetExt<kGetTexRepeat>, 1},
    {"gpu_get_tex_mip_filter", SamplerGetPlain<kGetMipFilter>, 0},
    {"gpu_get_tex_mip_filter_ext", SamplerGetExt<kGetMipFilter>, 1},
    {"gpu_get_tex_mip_bias", SamplerGetPlain<kGetMipBias>, 0},
    {"gpu_get_tex_mip_bias_ext", SamplerGetExt<kGetMipBias>, 1},
    {"gpu_get_tex_min_mip", SamplerGetPlain<kGetMinMip>, 0},
    {"gpu_get_tex_min_mip_ext", SamplerGetExt<kGetMinMip>, 1},
    {"gpu_get_tex_max_mip", SamplerGetPlain<kGetMaxMip>, 0},
    {"gpu_get_tex_max_mip_ext", SamplerGetExt<kGetMaxMip>, 1},
    {"gpu_get_tex_max_aniso", SamplerGetPlain<kGetMaxAniso>, 0},
    {"gpu_get_tex_max_aniso_ext", SamplerGetExt<kGetMaxAniso>, 1},
    {"gpu_get_tex_mip_enable", SamplerGetPlain<kGetMipEnable>, 0},
    {"gpu_get_tex_mip_enable_ext", SamplerGetExt<kGetMipEnable>, 1},
    {"gpu_push_state", F_PushState, 0},
    {"gpu_pop_state", F_PopState, 0},
    {"gpu_get_state", F_GetState, 0},
    {"gpu_set_state", F_SetState, 1},
};
// Guards against a row lost or doubled by accident; adding or removing a name means changing this
// number too.
static_assert(sizeof(kGpu) / sizeof(kGpu[0]) == 76);

}  // namespace

void ThreeD_RegisterGpuStates()
{
    // The gpu_ names exist only for version2 games; other games do not get them registered at all.
    if (g_GameHeader.version2)
        for (const Entry& e : kGpu) Function_Add(e.name, e.fn, e.args, 0);
    // The two flush names are registered for both kinds of game, between the two version tests.
    Function_Add("draw_flush", F_DrawFlush, 0, 0);
    Function_Add("draw_texture_flush", F_DrawTextureFlush, 0, 0);
    // The older blend switch is the reverse case: both its names exist only where the gpu_ set
    // does not.
    if (!g_GameHeader.version2) {
        Function_Add("draw_enable_alphablend", F_EnableAlphaBlend, 1, 0);
        Function_Add("Quon_EnableAlphaBlend", F_EnableAlphaBlend, 1, 0);
    }
}
