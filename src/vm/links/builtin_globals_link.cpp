// The built-in variables' link to their neighbours, with the answers given until a neighbour
// installs its own.
#include "vm/links/builtin_globals_link.h"

namespace {

// The one default that keeps state: a size stored by SetFontPageSize is what FontPageSize returns
// afterwards, with no range check.
int32_t s_fontPageSize = 1024;

int32_t NoButton(int32_t) { return 0; }
void IgnoreButton(int32_t, int32_t) {}
int32_t Zero() { return 0; }
int32_t None() { return -1; }
void Ignore(int32_t) {}
const char* NoText() { return nullptr; }
void IgnoreText(const char*) {}
float ZeroAt(int32_t) { return 0.0f; }
void Nothing() {}
float NoRate() { return 0.0f; }
bool NoSprite(int32_t, int32_t*, int32_t*, int32_t*, int32_t*) { return false; }
int32_t FontPageSize() { return s_fontPageSize; }
void SetFontPageSize(int32_t size) { s_fontPageSize = size; }

void LocalTime(std::tm* out)
{
    const std::time_t now = std::time(nullptr);
    // The result goes into the caller's structure, not the static buffer that localtime would
    // share.
    localtime_r(&now, out);
}

// Without a layer manager no layer exists.
int32_t NoLayer(CInstance*) { return -1; }
void NoDepthOrder(CInstance*) {}

bool NoBodyValue(int32_t, CInstance*, int32_t, ScriptValue*) { return false; }
// A write without a body reports success and drops the value, because false would mean a failed
// write.
bool NoBodyWrite(int32_t, CInstance*, int32_t, const ScriptValue*) { return true; }

}  // namespace

// The entries are matched by position, and neighbours often share a signature, so two swapped ones
// would still compile.
BuiltinVarLink g_BuiltinVarLink = {
    NoButton, NoButton, IgnoreButton, IgnoreButton, Zero, Zero, Ignore, Ignore, Zero, Ignore, NoText, IgnoreText,
    ZeroAt, ZeroAt, Nothing, None, NoRate,
    NoSprite, FontPageSize, SetFontPageSize,
    LocalTime,
    None, None, None,
    NoLayer, nullptr, NoDepthOrder,
    NoBodyValue, NoBodyWrite,
};
