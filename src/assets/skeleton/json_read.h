// The pieces every part of the skeleton JSON reader shares: looking members up, numbers (also
// written as strings) that must be finite, names, colours, and the error a refused text ends
// with. Absent members give their format defaults; members of the wrong type are skipped.
#pragma once

#include <json-c/json.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "assets/skeleton/runtime.h"

namespace skjson {

struct Fail {
    std::string why;
};

// A linked mesh waiting for its source, found once every skin is read.
struct PendingLink {
    SkAttachment* mesh;
    int32_t slot;
    std::string skin, parent;   // the source's skin ("" the default) and name
    bool deform;
};

inline json_object* Get(json_object* o, const char* key)
{
    json_object* v = nullptr;
    return o && json_object_is_type(o, json_type_object) && json_object_object_get_ex(o, key, &v) ? v : nullptr;
}

// A number, or a string holding one (hand-edited files write some numbers so); none gives
// `fallback`. Not finite or beyond 1e30 refuses the text.
inline bool Number(json_object* v, double* out)
{
    if (v == nullptr)
        return false;
    if (json_object_is_type(v, json_type_double) || json_object_is_type(v, json_type_int)) {
        *out = json_object_get_double(v);
    } else if (json_object_is_type(v, json_type_string)) {
        const char* text = json_object_get_string(v);
        char* end = nullptr;
        *out = std::strtod(text, &end);
        if (end == text || *end != 0)
            return false;
    } else {
        return false;
    }
    if (!std::isfinite(*out) || std::fabs(*out) > 1e30)
        throw Fail{"a number is not finite or too large"};
    return true;
}

inline float Num(json_object* o, const char* key, float fallback)
{
    double d;
    return Number(Get(o, key), &d) ? float(d) : fallback;
}

// A whole number, saturating at the ends of the 32-bit range.
inline int32_t Int(json_object* o, const char* key, int32_t fallback)
{
    const double v = Num(o, key, float(fallback));
    return v <= -2147483648.0 ? INT32_MIN : v >= 2147483647.0 ? INT32_MAX : int32_t(v);
}

inline bool Bool(json_object* o, const char* key, bool fallback)
{
    json_object* v = Get(o, key);
    return v && json_object_is_type(v, json_type_boolean) ? json_object_get_boolean(v) != 0 : fallback;
}

// A member that is itself an object (a map of names), or null.
inline json_object* Map(json_object* o, const char* key)
{
    json_object* v = Get(o, key);
    return v && json_object_is_type(v, json_type_object) ? v : nullptr;
}

inline std::string Str(json_object* o, const char* key, const char* fallback = "")
{
    json_object* v = Get(o, key);
    return v && json_object_is_type(v, json_type_string) ? json_object_get_string(v) : fallback;
}

inline bool HasStr(json_object* o, const char* key)
{
    json_object* v = Get(o, key);
    return v && json_object_is_type(v, json_type_string);
}

inline size_t Len(json_object* a) { return a && json_object_is_type(a, json_type_array) ? json_object_array_length(a) : 0; }
inline json_object* At(json_object* a, size_t i) { return json_object_array_get_idx(a, i); }

// "rrggbbaa" or "rrggbb" into four floats; anything else leaves white.
inline void Colour(const std::string& hex, float out[4])
{
    for (int i = 0; i < 4; ++i)
        out[i] = 1;
    if (hex.size() < 6)
        return;
    for (size_t i = 0; i < 4 && i * 2 + 1 < hex.size(); ++i) {
        char pair[3] = {hex[i * 2], hex[i * 2 + 1], 0};
        char* end = nullptr;
        const long v = std::strtol(pair, &end, 16);
        if (end != pair + 2)
            return;
        out[i] = float(v) / 255.0f;
    }
}

// The numbers of an array; anything else in it refuses the text.
inline std::vector<float> Floats(json_object* a)
{
    std::vector<float> out(Len(a));
    for (size_t i = 0; i < out.size(); ++i) {
        double d;
        if (!Number(At(a, i), &d))
            throw Fail{"a vertex or coordinate is not a number"};
        out[i] = float(d);
    }
    return out;
}

// The attachment read from one skin entry (null for kinds nobody draws or poses); linked
// meshes are queued on `links`.
SkAttachment* ReadAttachment(const SkData* d, int32_t slot, const std::string& name, json_object* o,
                             const SkAtlas* atlas, std::vector<PendingLink>* links);
// Gives the queued linked meshes their sources, then turns every mesh's coordinates from its
// image's into its page's.
void FinishMeshes(SkData* d, std::vector<PendingLink>* links);
// Deform and draw-order keys hold whole copies of what they key, so a short text could ask for
// far more memory than it takes: more than this many values keyed in all the animations
// refuses the text.
constexpr size_t kMaxKeyedValues = size_t(1) << 24;

// An animation; `budget` is what is left of the values all animations may key, spent here.
SkAnimation* ReadAnimation(const SkData* d, const std::string& name, json_object* o, size_t* budget);

}  // namespace skjson
