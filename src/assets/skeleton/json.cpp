// Reading skeleton data from the editor's JSON export: bones (each after its parent), slots,
// skins (as an object of skins or as a list of named skins), events and animations. The
// text is not trusted: every name must resolve, meshes must agree with their own counts,
// triangle indices must name vertices and key times must be finite and ascending. Fields and
// features this layer does not play (constraints, paths, curves, weighted meshes) are skipped.
#include <json-c/json.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>

#include "assets/skeleton_runtime.h"

namespace {

constexpr int kMaxDepth = 64;

struct Fail {
    std::string why;
};

json_object* Get(json_object* o, const char* key)
{
    json_object* v = nullptr;
    return o && json_object_is_type(o, json_type_object) && json_object_object_get_ex(o, key, &v) ? v : nullptr;
}

float Num(json_object* o, const char* key, float fallback)
{
    json_object* v = Get(o, key);
    if (v == nullptr || !(json_object_is_type(v, json_type_double) || json_object_is_type(v, json_type_int)))
        return fallback;
    const double d = json_object_get_double(v);
    if (!std::isfinite(d) || std::fabs(d) > 1e30)
        throw Fail{std::string("the value of \"") + key + "\" is not a finite number"};
    return float(d);
}

// A whole number, saturating at the ends of the 32-bit range.
int32_t Int(json_object* o, const char* key, int32_t fallback)
{
    const double v = Num(o, key, float(fallback));
    return v <= -2147483648.0 ? INT32_MIN : v >= 2147483647.0 ? INT32_MAX : int32_t(v);
}

// A member that is itself an object (a map of names), or null.
json_object* Map(json_object* o, const char* key)
{
    json_object* v = Get(o, key);
    return v && json_object_is_type(v, json_type_object) ? v : nullptr;
}

std::string Str(json_object* o, const char* key, const char* fallback = "")
{
    json_object* v = Get(o, key);
    return v && json_object_is_type(v, json_type_string) ? json_object_get_string(v) : fallback;
}

bool HasStr(json_object* o, const char* key)
{
    json_object* v = Get(o, key);
    return v && json_object_is_type(v, json_type_string);
}

size_t Len(json_object* a) { return a && json_object_is_type(a, json_type_array) ? json_object_array_length(a) : 0; }
json_object* At(json_object* a, size_t i) { return json_object_array_get_idx(a, i); }

// "rrggbbaa" into four floats; anything else leaves white.
void Colour(const std::string& hex, float out[4])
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

std::vector<float> Floats(json_object* a)
{
    std::vector<float> out(Len(a));
    for (size_t i = 0; i < out.size(); ++i) {
        const double d = json_object_get_double(At(a, i));
        if (!std::isfinite(d) || std::fabs(d) > 1e30)
            throw Fail{"a vertex or coordinate is not a finite number"};
        out[i] = float(d);
    }
    return out;
}

SkAttachment* ReadAttachment(const std::string& name, json_object* o, const SkAtlas* atlas)
{
    const std::string type = Str(o, "type", "region");
    const std::string path = Str(o, "path", name.c_str());
    auto* a = new SkAttachment;
    a->name = name;
    try {
        if (type == "region") {
            a->kind = kSkRegion;
            a->x = Num(o, "x", 0), a->y = Num(o, "y", 0);
            a->scaleX = Num(o, "scaleX", 1), a->scaleY = Num(o, "scaleY", 1);
            a->rotation = Num(o, "rotation", 0);
            a->width = Num(o, "width", 32), a->height = Num(o, "height", 32);
            a->region = atlas ? atlas->Find(path) : nullptr;
            if (a->region == nullptr)
                throw Fail{"Region not found in atlas: " + path + " (region attachment: " + name + ")"};
            SkRegion_UpdateOffset(a);
        } else if (type == "boundingbox") {
            a->kind = kSkBoundingBox;
            a->vertices = Floats(Get(o, "vertices"));
            const float count = Num(o, "vertexCount", float(a->vertices.size() / 2));
            if (a->vertices.size() % 2 != 0 || float(a->vertices.size()) != count * 2)
                throw Fail{"bounding box " + name + ": its vertices do not match its vertex count"};
        } else if (type == "mesh") {
            a->kind = kSkMesh;
            a->meshUVs = Floats(Get(o, "uvs"));
            a->vertices = Floats(Get(o, "vertices"));
            if (a->vertices.size() != a->meshUVs.size()) {
                // Weighted meshes are not played.
                delete a;
                return nullptr;
            }
            if (a->meshUVs.size() % 2 != 0 || a->meshUVs.size() / 2 > 65536)
                throw Fail{"mesh " + name + ": its coordinates do not pair up"};
            json_object* tri = Get(o, "triangles");
            if (Len(tri) % 3 != 0)
                throw Fail{"mesh " + name + ": its triangle indices are not whole triangles"};
            const size_t verts = a->meshUVs.size() / 2;
            for (size_t i = 0; i < Len(tri); ++i) {
                const int64_t k = json_object_get_int64(At(tri, i));
                if (k < 0 || uint64_t(k) >= verts)
                    throw Fail{"mesh " + name + ": triangle index " + std::to_string(k) + " is not one of its vertices"};
                a->triangles.push_back(uint16_t(k));
            }
            a->region = atlas ? atlas->Find(path) : nullptr;
            if (a->region == nullptr)
                throw Fail{"Region not found in atlas: " + path + " (mesh attachment: " + name + ")"};
        } else {
            delete a;   // paths, points, clipping, linked meshes
            return nullptr;
        }
    } catch (...) {
        delete a;
        throw;
    }
    return a;
}

void ReadSkin(SkData* d, const std::string& name, json_object* slots, const SkAtlas* atlas)
{
    auto* skin = new SkSkin;
    skin->name = name;
    d->skins.push_back(skin);
    if (name == "default")
        d->defaultSkin = skin;
    if (slots == nullptr || !json_object_is_type(slots, json_type_object))
        return;
    json_object_object_foreach(slots, slotName, attachments)
    {
        const int32_t slot = d->FindSlot(slotName);
        if (slot < 0)
            throw Fail{std::string("Skin slot not found: ") + slotName};
        if (!json_object_is_type(attachments, json_type_object))
            continue;
        json_object_object_foreach(attachments, attachmentName, a)
        {
            if (SkAttachment* made = ReadAttachment(attachmentName, a, atlas))
                skin->entries.push_back({slot, made});
        }
    }
}

// Key times of a timeline: finite and never going back.
float KeyTime(json_object* key, float last)
{
    const float t = Num(key, "time", 0);
    if (t < last)
        throw Fail{"key times go backwards"};
    return t;
}

void ReadKeys(SkTimeline& t, json_object* keys, const char* a, const char* b, float fallback, float* duration)
{
    float last = 0;
    for (size_t i = 0; i < Len(keys); ++i) {
        json_object* k = At(keys, i);
        last = KeyTime(k, last);
        t.times.push_back(last);
        // Rotation keys name their value "angle" (or "value").
        float v0 = Num(k, a, fallback);
        if (std::strcmp(a, "angle") == 0 && Get(k, "angle") == nullptr)
            v0 = Num(k, "value", fallback);
        t.values.insert(t.values.end(), {v0, b ? Num(k, b, fallback) : 0.0f, 0.0f, 0.0f});
        t.stepped.push_back(Str(k, "curve") == "stepped");
    }
    if (!t.times.empty())
        *duration = std::fmax(*duration, t.times.back());
}

SkAnimation* ReadAnimation(const SkData* d, const std::string& name, json_object* o)
{
    auto* anim = new SkAnimation;
    anim->name = name;
    try {
        float& duration = anim->duration;
        if (json_object* bones = Map(o, "bones")) {
            json_object_object_foreach(bones, boneName, timelines)
            {
                const int32_t bi = d->FindBone(boneName);
                if (bi < 0)
                    throw Fail{std::string("Bone not found: ") + boneName};
                struct {
                    const char* key;
                    SkTimelineKind kind;
                    const char *a, *b;
                    float fallback;
                } kinds[] = {{"rotate", kSkRotate, "angle", nullptr, 0},
                             {"translate", kSkTranslate, "x", "y", 0},
                             {"scale", kSkScale, "x", "y", 1}};
                for (const auto& k : kinds)
                    if (json_object* keys = Get(timelines, k.key)) {
                        SkTimeline t;
                        t.kind = k.kind;
                        t.target = bi;
                        ReadKeys(t, keys, k.a, k.b, k.fallback, &duration);
                        if (!t.times.empty())
                            anim->timelines.push_back(std::move(t));
                    }
            }
        }
        if (json_object* slots = Map(o, "slots")) {
            json_object_object_foreach(slots, slotName, timelines)
            {
                const int32_t si = d->FindSlot(slotName);
                if (si < 0)
                    throw Fail{std::string("Slot not found: ") + slotName};
                if (json_object* keys = Get(timelines, "attachment")) {
                    SkTimeline t;
                    t.kind = kSkAttachment;
                    t.target = si;
                    float last = 0;
                    for (size_t i = 0; i < Len(keys); ++i) {
                        json_object* k = At(keys, i);
                        last = KeyTime(k, last);
                        t.times.push_back(last);
                        t.names.push_back(Str(k, "name"));
                    }
                    if (!t.times.empty()) {
                        duration = std::fmax(duration, t.times.back());
                        anim->timelines.push_back(std::move(t));
                    }
                }
                json_object* keys = Get(timelines, "color") ? Get(timelines, "color") : Get(timelines, "rgba");
                if (keys) {
                    SkTimeline t;
                    t.kind = kSkColour;
                    t.target = si;
                    float last = 0;
                    for (size_t i = 0; i < Len(keys); ++i) {
                        json_object* k = At(keys, i);
                        last = KeyTime(k, last);
                        t.times.push_back(last);
                        float c[4];
                        Colour(Str(k, "color", Str(k, "rgba", "ffffffff").c_str()), c);
                        t.values.insert(t.values.end(), c, c + 4);
                        t.stepped.push_back(Str(k, "curve") == "stepped");
                    }
                    if (!t.times.empty()) {
                        duration = std::fmax(duration, t.times.back());
                        anim->timelines.push_back(std::move(t));
                    }
                }
            }
        }
        if (json_object* keys = Get(o, "events")) {
            SkTimeline t;
            t.kind = kSkEvents;
            float last = 0;
            for (size_t i = 0; i < Len(keys); ++i) {
                json_object* k = At(keys, i);
                last = KeyTime(k, last);
                const std::string eventName = Str(k, "name");
                const SkEventData* data = nullptr;
                for (const SkEventData* e : d->events)
                    if (e->name == eventName)
                        data = e;
                if (data == nullptr)
                    throw Fail{"Event not found: " + eventName};
                SkEvent e{data, last, Int(k, "int", data->intValue), Num(k, "float", data->floatValue),
                          HasStr(k, "string") ? Str(k, "string") : data->stringValue,
                          HasStr(k, "string") || data->hasString};
                t.times.push_back(last);
                t.events.push_back(std::move(e));
            }
            if (!t.times.empty()) {
                duration = std::fmax(duration, t.times.back());
                anim->timelines.push_back(std::move(t));
            }
        }
    } catch (...) {
        delete anim;
        throw;
    }
    return anim;
}

void Read(SkData* d, json_object* root, const SkAtlas* atlas)
{
    if (!json_object_is_type(root, json_type_object))
        throw Fail{"the skeleton text is not a JSON object"};
    json_object* bones = Get(root, "bones");
    for (size_t i = 0; i < Len(bones); ++i) {
        json_object* b = At(bones, i);
        SkBoneData bd;
        bd.name = Str(b, "name");
        if (HasStr(b, "parent")) {
            bd.parent = d->FindBone(Str(b, "parent"));
            if (bd.parent < 0)
                throw Fail{"Parent bone not found: " + Str(b, "parent")};
        }
        bd.length = Num(b, "length", 0);
        bd.x = Num(b, "x", 0), bd.y = Num(b, "y", 0);
        bd.rotation = Num(b, "rotation", 0);
        bd.scaleX = Num(b, "scaleX", 1), bd.scaleY = Num(b, "scaleY", 1);
        d->bones.push_back(bd);
    }
    if (d->bones.empty())
        throw Fail{"the skeleton has no bones"};
    json_object* slots = Get(root, "slots");
    for (size_t i = 0; i < Len(slots); ++i) {
        json_object* s = At(slots, i);
        SkSlotData sd;
        sd.name = Str(s, "name");
        sd.bone = d->FindBone(Str(s, "bone"));
        if (sd.bone < 0)
            throw Fail{"Slot bone not found: " + Str(s, "bone")};
        float c[4];
        Colour(Str(s, "color", "ffffffff"), c);
        sd.r = c[0], sd.g = c[1], sd.b = c[2], sd.a = c[3];
        sd.attachmentName = Str(s, "attachment");
        d->slots.push_back(sd);
    }
    json_object* skins = Get(root, "skins");
    if (skins && json_object_is_type(skins, json_type_object)) {
        json_object_object_foreach(skins, skinName, skinSlots) ReadSkin(d, skinName, skinSlots, atlas);
    } else {
        for (size_t i = 0; i < Len(skins); ++i)
            ReadSkin(d, Str(At(skins, i), "name"), Get(At(skins, i), "attachments"), atlas);
    }
    if (json_object* events = Get(root, "events"); events && json_object_is_type(events, json_type_object)) {
        json_object_object_foreach(events, eventName, e)
        {
            auto* ed = new SkEventData;
            ed->name = eventName;
            ed->intValue = Int(e, "int", 0);
            ed->floatValue = Num(e, "float", 0);
            ed->hasString = HasStr(e, "string");
            ed->stringValue = Str(e, "string");
            d->events.push_back(ed);
        }
    }
    if (json_object* anims = Get(root, "animations"); anims && json_object_is_type(anims, json_type_object)) {
        json_object_object_foreach(anims, animName, a) d->animations.push_back(ReadAnimation(d, animName, a));
    }
}

}  // namespace

SkSkin::~SkSkin()
{
    for (SkSkinEntry& e : entries)
        delete e.attachment;
}

SkAttachment* SkSkin::Find(int32_t slot, const std::string& name) const
{
    for (const SkSkinEntry& e : entries)
        if (e.slot == slot && e.attachment->name == name)
            return e.attachment;
    return nullptr;
}

SkData::~SkData()
{
    for (SkSkin* s : skins)
        delete s;
    for (SkEventData* e : events)
        delete e;
    for (SkAnimation* a : animations)
        delete a;
}

int32_t SkData::FindBone(const std::string& name) const
{
    for (size_t i = 0; i < bones.size(); ++i)
        if (bones[i].name == name)
            return int32_t(i);
    return -1;
}

int32_t SkData::FindSlot(const std::string& name) const
{
    for (size_t i = 0; i < slots.size(); ++i)
        if (slots[i].name == name)
            return int32_t(i);
    return -1;
}

SkAnimation* SkData::FindAnimation(const std::string& name) const
{
    for (SkAnimation* a : animations)
        if (a->name == name)
            return a;
    return nullptr;
}

SkSkin* SkData::FindSkin(const std::string& name) const
{
    for (SkSkin* s : skins)
        if (s->name == name)
            return s;
    return nullptr;
}

SkData* SkData_ReadJson(const char* text, size_t length, const SkAtlas* atlas, std::string* error)
{
    if (text == nullptr) {
        *error = "no skeleton text";
        return nullptr;
    }
    json_tokener* tok = json_tokener_new_ex(kMaxDepth);
    if (tok == nullptr) {
        *error = "out of memory";
        return nullptr;
    }
    json_object* root = length > 0x7FFFFFFF ? nullptr : json_tokener_parse_ex(tok, text, int(length));
    if (root == nullptr || json_tokener_get_error(tok) != json_tokener_success) {
        *error = std::string("Invalid JSON: ") + json_tokener_error_desc(json_tokener_get_error(tok));
        json_object_put(root);
        json_tokener_free(tok);
        return nullptr;
    }
    json_tokener_free(tok);
    auto* d = new SkData;
    try {
        Read(d, root, atlas);
    } catch (const Fail& f) {
        *error = f.why;
        delete d;
        d = nullptr;
    }
    json_object_put(root);
    return d;
}
