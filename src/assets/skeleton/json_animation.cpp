// Reading an animation: timelines of bone rotation, translation, scale and shear; slot
// attachments and colours; IK, transform and path constraint values; deform offsets of
// vertex attachments; draw order; and events. Each key's curve (stepped, or a Bezier in either
// of the editor's two forms) is sampled here once, so playing a key costs a short table walk.
// Every name must resolve, key times must be finite and ascending, and draw-order and deform
// keys must fit what they key.
#include <algorithm>
#include <cstring>
#include <memory>

#include "assets/skeleton/json_read.h"

namespace skjson {

namespace {

// The animation being read and what is left of the values all may key.
struct Reading {
    // ReadAnimation owns this until it returns; the readers only append timelines and raise the
    // duration.
    SkAnimation* anim;
    // Points at the caller's count, so what one animation spends is gone for the next one read
    // with the same count.
    size_t* budget;
};

void Spend(Reading& r, size_t values)
{
    // The comparison comes before the subtraction because the count is unsigned and would wrap to
    // a huge value. A refused request leaves the count as it was.
    if (values > *r.budget)
        throw Fail{"the animations key more values than can be held"};
    *r.budget -= values;
}

float KeyTime(json_object* key, float last)
{
    // Num has already refused times that are not finite, and a missing time is 0. Since
    // AddTimeline starts with last at 0, a negative first time is refused too. Equal times pass,
    // so several keys may share a moment.
    const float t = Num(key, "time", 0);
    if (t < last)
        throw Fail{"key times go backwards"};
    return t;
}

// Samples of the Bezier from (0, 0) to (1, 1) with handles (cx1, cy1) and (cx2, cy2), at even
// steps of its parameter; the handles' x stays within 0..1 so x only grows.
int32_t Sample(SkTimeline& t, float cx1, float cy1, float cx2, float cy2)
{
    cx1 = std::clamp(cx1, 0.0f, 1.0f);
    cx2 = std::clamp(cx2, 0.0f, 1.0f);
    // The curve is known by where its first sample lands in the timeline's shared list; x and y
    // alternate from there for kSkCurveSamples pairs.
    const int32_t at = int32_t(t.samples.size());
    for (int32_t i = 1; i <= kSkCurveSamples; ++i) {
        // Dividing by one more than the sample count leaves out both ends, (0, 0) and (1, 1),
        // which are the same for every curve. At s = 0.5, a and b are 0.375 and c is 0.125, so
        // handles (0.5, 0) and (1, 1) give the sample (0.6875, 0.5).
        const float s = float(i) / float(kSkCurveSamples + 1), u = 1 - s;
        const float a = 3 * u * u * s, b = 3 * u * s * s, c = s * s * s;
        t.samples.push_back(a * cx1 + b * cx2 + c);
        t.samples.push_back(a * cy1 + b * cy2 + c);
    }
    return at;
}

int32_t ReadCurve(SkTimeline& t, json_object* key)
{
    json_object* c = Get(key, "curve");
    double cx1;
    if (c == nullptr)
        return kSkLinear;
    if (json_object_is_type(c, json_type_array)) {
        if (Len(c) < 4)
            return kSkLinear;
        // Floats throws on an entry that is not a number, so a malformed array of four or more
        // refuses the text, while a shorter one is merely linear.
        const std::vector<float> v = Floats(c);
        return Sample(t, v[0], v[1], v[2], v[3]);
    }
    // In this form "curve" itself is the first handle's x and the other three are members of the
    // key: 0.25 alone means handles (0.25, 0) and (1, 1). This test must precede the string test
    // below, because Number also accepts numbers written as strings, which would otherwise become
    // stepped.
    if (Number(c, &cx1))
        return Sample(t, float(cx1), Num(key, "c2", 0), Num(key, "c3", 1), Num(key, "c4", 1));
    return json_object_is_type(c, json_type_string) ? kSkStepped : kSkLinear;
}

// A timeline of `stride` values per key; `read` fills a key's values. Keyless timelines are
// not kept.
template <class Read>
void AddTimeline(Reading& r, SkTimeline t, json_object* keys, Read&& read)
{
    float last = 0;
    // Charged before anything grows, so an oversized request fails without its values being
    // allocated. Timelines of stride 0 still pay one per key; a deform of stride 200 with 50 keys
    // pays 10000.
    Spend(r, size_t(std::max(t.stride, 1)) * Len(keys));
    for (size_t i = 0; i < Len(keys); ++i) {
        json_object* k = At(keys, i);
        last = KeyTime(k, last);
        t.times.push_back(last);
        const size_t at = t.values.size();
        // The new values start at zero, so a reader may fill only part of its key. The pointer
        // passed to it is taken after the resize, which can move the storage, and with stride 0
        // there is nothing behind it to write.
        t.values.resize(at + size_t(t.stride));
        read(k, t.values.data() + at);
        t.curves.push_back(ReadCurve(t, k));
    }
    if (t.times.empty())
        return;
    // Times ascend, so the last one is the timeline's greatest, and the animation lasts as long as
    // its longest timeline.
    r.anim->duration = std::fmax(r.anim->duration, t.times.back());
    r.anim->timelines.push_back(std::move(t));
}

SkTimeline Timeline(SkTimelineKind kind, int32_t target, int32_t stride)
{
    SkTimeline t;
    t.kind = kind;
    // What this indexes depends on the kind: a bone, a slot, or a constraint within the list of
    // its own type. Draw order and events concern no single target and pass 0.
    t.target = target;
    t.stride = stride;
    return t;
}

void ReadBones(const SkData* d, Reading& r, json_object* bones)
{
    json_object_object_foreach(bones, boneName, timelines)
    {
        const int32_t bone = d->FindBone(boneName);
        if (bone < 0)
            throw Fail{std::string("Bone not found: ") + boneName};
        const struct {
            const char* key;
            SkTimelineKind kind;
            // The value of an axis the key leaves out: scale rests at 1, since 0 would flatten the
            // bone, while translation and shear rest at 0.
            float fallback;
        } kinds[] = {{"translate", kSkTranslate, 0}, {"scale", kSkScale, 1}, {"shear", kSkShear, 0}};
        if (json_object* keys = Get(timelines, "rotate"))
            AddTimeline(r, Timeline(kSkRotate, bone, 1), keys, [](json_object* k, float* v) {
                // The angle may be under either member. "angle" wins whenever it is present, even
                // if it holds no number and so reads as 0.
                v[0] = Get(k, "angle") ? Num(k, "angle", 0) : Num(k, "value", 0);
            });
        for (const auto& kind : kinds)
            if (json_object* keys = Get(timelines, kind.key))
                AddTimeline(r, Timeline(kind.kind, bone, 2), keys, [&](json_object* k, float* v) {
                    v[0] = Num(k, "x", kind.fallback);
                    v[1] = Num(k, "y", kind.fallback);
                });
    }
}

void ReadSlots(const SkData* d, Reading& r, json_object* slots)
{
    json_object_object_foreach(slots, slotName, timelines)
    {
        const int32_t slot = d->FindSlot(slotName);
        if (slot < 0)
            throw Fail{std::string("Slot not found: ") + slotName};
        if (json_object* keys = Get(timelines, "attachment")) {
            // Names cannot sit among the float values, so they get a list of their own. It is
            // filled from the same keys in the same order as AddTimeline fills the times, so one
            // index serves both.
            SkTimeline t = Timeline(kSkAttachment, slot, 0);
            for (size_t i = 0; i < Len(keys); ++i)
                t.names.push_back(Str(At(keys, i), "name"));
            AddTimeline(r, std::move(t), keys, [](json_object*, float*) {});
        }
        // Colours; a two-colour key's light colour tints as a colour key does.
        const struct {
            // All three timelines become the same kind with four values; only the member holding
            // the colour differs. "ff8000ff" gives 1, about 0.502, 0 and 1, and six digits leave
            // alpha at 1.
            const char* timeline;
            const char* key;
        } colours[] = {{"color", "color"}, {"rgba", "rgba"}, {"twoColor", "light"}};
        for (const auto& c : colours)
            if (json_object* keys = Get(timelines, c.timeline))
                AddTimeline(r, Timeline(kSkColour, slot, 4), keys,
                            [&](json_object* k, float* v) { Colour(Str(k, c.key, "ffffffff"), v); });
    }
}

template <class Data>
int32_t Find(const std::vector<Data>& list, const char* name, const char* kind)
{
    // Throwing on a miss means callers can use the index unchecked. Names are compared in list
    // order, so the first of two equal names is taken.
    for (size_t i = 0; i < list.size(); ++i)
        if (list[i].name == name)
            return int32_t(i);
    throw Fail{std::string(kind) + " not found: " + name};
}

void ReadConstraints(const SkData* d, Reading& r, json_object* o)
{
    // Map lets only objects through, which the foreach below relies on: it walks the object's
    // members without checking the type.
    if (json_object* ik = Map(o, "ik")) {
        json_object_object_foreach(ik, name, keys)
        {
            // A key without a bend direction bends as the constraint does by default: positively.
            AddTimeline(r, Timeline(kSkIkKeys, Find(d->ik, name, "IK constraint"), 5), keys,
                        [](json_object* k, float* v) {
                            v[0] = Num(k, "mix", 1);
                            v[1] = Num(k, "softness", 0);
                            // Flags travel as floats beside the mixes: the bend direction as a
                            // sign, the other two as 1 or 0.
                            v[2] = Bool(k, "bendPositive", true) ? 1.0f : -1.0f;
                            v[3] = Bool(k, "compress", false) ? 1.0f : 0.0f;
                            v[4] = Bool(k, "stretch", false) ? 1.0f : 0.0f;
                        });
        }
    }
    if (json_object* transforms = Map(o, "transform")) {
        json_object_object_foreach(transforms, name, keys)
        {
            AddTimeline(r, Timeline(kSkTransformKeys, Find(d->transforms, name, "Transform constraint"), 4), keys,
                        [](json_object* k, float* v) {
                            v[0] = Num(k, "rotateMix", 1);
                            v[1] = Num(k, "translateMix", 1);
                            v[2] = Num(k, "scaleMix", 1);
                            v[3] = Num(k, "shearMix", 1);
                        });
        }
    }
    if (json_object* paths = Map(o, "path")) {
        json_object_object_foreach(paths, name, timelines)
        {
            // Resolved before looking at the timelines, so an unknown constraint refuses the text
            // even when it keys nothing.
            const int32_t index = Find(d->paths, name, "Path constraint");
            // Position and spacing keys written without a value are at 0, as the constraint's own.
            if (json_object* keys = Get(timelines, "position"))
                AddTimeline(r, Timeline(kSkPathPosition, index, 1), keys,
                            [](json_object* k, float* v) { v[0] = Num(k, "position", 0); });
            if (json_object* keys = Get(timelines, "spacing"))
                AddTimeline(r, Timeline(kSkPathSpacing, index, 1), keys,
                            [](json_object* k, float* v) { v[0] = Num(k, "spacing", 0); });
            if (json_object* keys = Get(timelines, "mix"))
                AddTimeline(r, Timeline(kSkPathMix, index, 2), keys, [](json_object* k, float* v) {
                    v[0] = Num(k, "rotateMix", 1);
                    v[1] = Num(k, "translateMix", 1);
                });
        }
    }
}

void ReadDeform(const SkData* d, Reading& r, json_object* deform)
{
    json_object_object_foreach(deform, skinName, slots)
    {
        const SkSkin* skin = d->FindSkin(skinName);
        if (skin == nullptr)
            throw Fail{std::string("Skin not found: ") + skinName};
        // The type is checked here because foreach needs an object. The name was resolved first,
        // so an unknown skin is refused even when its value would be skipped.
        if (!json_object_is_type(slots, json_type_object))
            continue;
        json_object_object_foreach(slots, slotName, attachments)
        {
            const int32_t slot = d->FindSlot(slotName);
            if (slot < 0)
                throw Fail{std::string("Slot not found: ") + slotName};
            if (!json_object_is_type(attachments, json_type_object))
                continue;
            json_object_object_foreach(attachments, attachmentName, keys)
            {
                // Skins must be complete by now, linked meshes included: those have no vertices of
                // their own until FinishMeshes copies them from their source. The timeline keeps
                // this very pointer, so the attachment must outlive the animation.
                const SkAttachment* a = skin->Find(slot, attachmentName);
                const size_t length = a ? SkAttachment_DeformLength(*a) : 0;
                if (length == 0)
                    throw Fail{std::string("Deform attachment not found: ") + attachmentName};
                SkTimeline t = Timeline(kSkDeform, slot, int32_t(length));
                t.attachment = a;
                AddTimeline(r, std::move(t), keys, [&](json_object* k, float* v) {
                    // A key may give just a run of the values; the rest stay zero, meaning no
                    // change. With length 8, offset 2 and four deltas fill values 2 to 5, while
                    // offset 6 would reach 10 and is refused. The negative test comes first
                    // because the cast to size_t would turn it into a huge number.
                    const int32_t offset = Int(k, "offset", 0);
                    const std::vector<float> deltas = Floats(Get(k, "vertices"));
                    if (offset < 0 || size_t(offset) + deltas.size() > length)
                        throw Fail{std::string("deform key of ") + attachmentName + " beyond its vertices"};
                    std::copy(deltas.begin(), deltas.end(), v + offset);
                });
            }
        }
    }
}

// Draw-order keys: the named slots move by their offsets from their setup places; the others
// keep their order and fill the places left.
void ReadDrawOrder(const SkData* d, Reading& r, json_object* keys)
{
    const size_t n = d->slots.size();
    // Each key stores a full order of n slots, charged here because the stride of 0 makes
    // AddTimeline count only one per key. Forty slots and ten keys cost 400 here and 10 there.
    Spend(r, n * Len(keys));
    SkTimeline t = Timeline(kSkDrawOrder, 0, 0);
    std::vector<std::pair<int32_t, int32_t>> moves;
    std::vector<int32_t> rest;
    for (size_t i = 0; i < Len(keys); ++i) {
        // A key without offsets has no moves, so every slot lands in the rest and the key restores
        // the setup order.
        json_object* offsets = Get(At(keys, i), "offsets");
        const size_t at = t.orders.size();
        // -1 marks a place nobody has taken yet. The pointer below is taken anew for each key
        // because growing the list can move it.
        t.orders.resize(at + n, -1);
        int32_t* out = t.orders.data() + at;
        moves.clear();
        for (size_t k = 0; k < Len(offsets); ++k) {
            const int32_t slot = d->FindSlot(Str(At(offsets, k), "slot"));
            if (slot < 0)
                throw Fail{"Slot not found: " + Str(At(offsets, k), "slot")};
            moves.push_back({slot, Int(At(offsets, k), "offset", 0)});
        }
        // Sorting by slot lets one pass over the slots meet each move in turn and gather the
        // unmoved ones in setup order.
        std::sort(moves.begin(), moves.end());
        rest.clear();
        size_t slot = 0;
        for (const auto& [moved, offset] : moves) {
            while (slot < size_t(moved))
                rest.push_back(int32_t(slot++));
            // Widened to 64 bits so that an offset at the end of the 32-bit range cannot overflow
            // the sum.
            const int64_t to = int64_t(slot) + offset;
            // After a slot's first move the walk already stands past it, so a repeat shows as a
            // mismatch with the moved slot. The range tests must come before the place is looked
            // up; a place already taken means two slots land together.
            if (slot != size_t(moved) || to < 0 || to >= int64_t(n) || out[to] != -1)
                throw Fail{"a draw-order key moves a slot twice or out of the draw order"};
            out[to] = int32_t(slot++);
        }
        while (slot < n)
            rest.push_back(int32_t(slot++));
        // Each move used one slot and one place, so as many slots remain as places and the list
        // cannot run dry. Filling from the back with the last slot left keeps their order: of four
        // slots, moving slot 0 by 2 puts it at place 2, then 3, 2 and 1 fill places 3, 1 and 0,
        // giving 1, 2, 0, 3.
        for (size_t k = n; k-- > 0;)
            if (out[k] == -1) {
                out[k] = rest.back();
                rest.pop_back();
            }
    }
    AddTimeline(r, std::move(t), keys, [](json_object*, float*) {});
}

void ReadEvents(const SkData* d, Reading& r, json_object* keys)
{
    SkTimeline t = Timeline(kSkEvents, 0, 0);
    for (size_t i = 0; i < Len(keys); ++i) {
        json_object* k = At(keys, i);
        const std::string eventName = Str(k, "name");
        const SkEventData* data = nullptr;
        for (const SkEventData* e : d->events)
            if (e->name == eventName)
                data = e;
        if (data == nullptr)
            throw Fail{"Event not found: " + eventName};
        // Members the key leaves out take the event's own defaults. The last field records whether
        // either of them wrote a string at all. The time is stored here as well, and AddTimeline
        // checks the same keys for order afterwards.
        t.events.push_back({data, Num(k, "time", 0), Int(k, "int", data->intValue), Num(k, "float", data->floatValue),
                            HasStr(k, "string") ? Str(k, "string") : data->stringValue,
                            HasStr(k, "string") || data->hasString});
    }
    AddTimeline(r, std::move(t), keys, [](json_object*, float*) {});
}

}  // namespace

SkAnimation* ReadAnimation(const SkData* d, const std::string& name, json_object* o, size_t* budget)
{
    // Held this way so that a Fail thrown by any reader below frees the half-read animation; only
    // the release at the end hands it to the caller.
    auto anim = std::make_unique<SkAnimation>();
    anim->name = name;
    Reading r{anim.get(), budget};
    if (json_object* bones = Map(o, "bones"))
        ReadBones(d, r, bones);
    if (json_object* slots = Map(o, "slots"))
        ReadSlots(d, r, slots);
    ReadConstraints(d, r, o);
    if (json_object* deform = Map(o, "deform"))
        ReadDeform(d, r, deform);
    // Either spelling of the member is accepted, the capitalised one first; if both are present
    // the other is ignored.
    if (json_object* keys = Get(o, "drawOrder") ? Get(o, "drawOrder") : Get(o, "draworder"))
        ReadDrawOrder(d, r, keys);
    if (json_object* keys = Get(o, "events"))
        ReadEvents(d, r, keys);
    return anim.release();
}

}  // namespace skjson
