// Animations and the animation state: keys of bones, slots, constraints, deform offsets and
// draw order, linear, stepped or curved, applied at a mix weight; keyed events between two
// times; looping tracks with cross-fades, advanced by update and applied to a skeleton.
// Values are set to the keyed value (setup plus the key for bones), so what no timeline keys
// keeps what it was given.
#include <cmath>

#include "assets/skeleton/runtime.h"

namespace {

// The index of the last key at or before t (keys ascending); -1 before the first.
int32_t KeyAt(const std::vector<float>& times, float t)
{
    int32_t lo = 0, hi = int32_t(times.size()) - 1, found = -1;
    while (lo <= hi) {
        const int32_t mid = (lo + hi) / 2;
        if (times[size_t(mid)] <= t) {
            found = mid;
            lo = mid + 1;
        } else {
            hi = mid - 1;
        }
    }
    return found;
}

// Where time t falls between key k and the next: the fraction of the change the curve gives,
// 0 past the last key.
float Between(const SkTimeline& tl, int32_t k, float t)
{
    const size_t i = size_t(k);
    if (i + 1 >= tl.times.size())
        return 0;
    const float t0 = tl.times[i], t1 = tl.times[i + 1];
    return SkTimeline_Curve(tl, k, t1 > t0 ? (t - t0) / (t1 - t0) : 0);
}

// Value c of key k blended toward the next key by y.
float Value(const SkTimeline& tl, int32_t k, float y, int c)
{
    const size_t stride = size_t(tl.stride), i = size_t(k) * stride + size_t(c);
    const float v0 = tl.values[i];
    return y == 0 ? v0 : v0 + (tl.values[i + stride] - v0) * y;
}

void Mix(float* value, float target, float alpha) { *value += (target - *value) * alpha; }

void Deform(const SkTimeline& tl, SkSkeleton* s, int32_t k, float y, float alpha)
{
    SkSlot& slot = s->slots[size_t(tl.target)];
    if (slot.attachment == nullptr || SkAttachment_DeformSource(slot.attachment) != tl.attachment)
        return;
    const size_t n = size_t(tl.stride);
    // No offsets yet: they start from the setup shape.
    if (slot.deform.size() != n)
        slot.deform.assign(n, 0);
    const float* v0 = &tl.values[size_t(k) * n];
    const float* v1 = y != 0 ? v0 + n : v0;
    float* d = slot.deform.data();
    for (size_t i = 0; i < n; ++i)
        d[i] += (v0[i] + (v1[i] - v0[i]) * y - d[i]) * alpha;
}

void ApplyTimeline(const SkTimeline& tl, SkSkeleton* s, float lastTime, float time, float alpha,
                   std::vector<const SkEvent*>* events)
{
    if (tl.kind == kSkEvents) {
        if (events == nullptr || tl.times.empty())
            return;
        // Keys after lastTime and up to time; a wrapped loop takes the rest of the loop first.
        auto fire = [&](float from, float to) {
            for (size_t i = 0; i < tl.times.size(); ++i)
                if (tl.times[i] > from && tl.times[i] <= to)
                    events->push_back(&tl.events[i]);
        };
        if (lastTime > time) {
            fire(lastTime, 3.4e38f);
            fire(-1.0f, time);
        } else {
            fire(lastTime, time);
        }
        return;
    }
    const int32_t k = KeyAt(tl.times, time);
    if (k < 0)
        return;
    switch (tl.kind) {
    case kSkRotate: {
        SkBone& b = s->bones[size_t(tl.target)];
        // The short way between two keys.
        const size_t i = size_t(k);
        float angle = tl.values[i];
        const float y = Between(tl, k, time);
        if (y != 0)
            angle += SkWrap180(tl.values[i + 1] - angle) * y;
        b.rotation += SkWrap180(b.data->rotation + angle - b.rotation) * alpha;
        break;
    }
    case kSkTranslate:
    case kSkScale:
    case kSkShear: {
        SkBone& b = s->bones[size_t(tl.target)];
        const float y = Between(tl, k, time);
        const float vx = Value(tl, k, y, 0), vy = Value(tl, k, y, 1);
        if (tl.kind == kSkTranslate) {
            Mix(&b.x, b.data->x + vx, alpha);
            Mix(&b.y, b.data->y + vy, alpha);
        } else if (tl.kind == kSkScale) {
            Mix(&b.scaleX, b.data->scaleX * vx, alpha);
            Mix(&b.scaleY, b.data->scaleY * vy, alpha);
        } else {
            Mix(&b.shearX, b.data->shearX + vx, alpha);
            Mix(&b.shearY, b.data->shearY + vy, alpha);
        }
        break;
    }
    case kSkAttachment: {
        const std::string& name = tl.names[size_t(k)];
        SkSlot_SetAttachment(&s->slots[size_t(tl.target)],
                             name.empty() ? nullptr : SkSkeleton_GetAttachment(s, tl.target, name));
        break;
    }
    case kSkColour: {
        SkSlot& slot = s->slots[size_t(tl.target)];
        float* c[4] = {&slot.r, &slot.g, &slot.b, &slot.a};
        const float y = Between(tl, k, time);
        for (int i = 0; i < 4; ++i)
            Mix(c[i], Value(tl, k, y, i), alpha);
        break;
    }
    case kSkIkKeys: {
        SkIk& c = s->ik[size_t(tl.target)];
        const float y = Between(tl, k, time);
        Mix(&c.mix, Value(tl, k, y, 0), alpha);
        Mix(&c.softness, Value(tl, k, y, 1), alpha);
        // The flags step, and are taken from the animation weighing more.
        if (alpha >= 0.5f) {
            const float* v = &tl.values[size_t(k) * 5];
            c.bend = v[2] < 0 ? -1 : 1;
            c.compress = v[3] != 0;
            c.stretch = v[4] != 0;
        }
        break;
    }
    case kSkTransformKeys: {
        SkTransform& c = s->transforms[size_t(tl.target)];
        const float y = Between(tl, k, time);
        Mix(&c.rotateMix, Value(tl, k, y, 0), alpha);
        Mix(&c.translateMix, Value(tl, k, y, 1), alpha);
        Mix(&c.scaleMix, Value(tl, k, y, 2), alpha);
        Mix(&c.shearMix, Value(tl, k, y, 3), alpha);
        break;
    }
    case kSkPathPosition:
    case kSkPathSpacing:
    case kSkPathMix: {
        SkPath& c = s->paths[size_t(tl.target)];
        const float y = Between(tl, k, time);
        if (tl.kind == kSkPathPosition) {
            Mix(&c.position, Value(tl, k, y, 0), alpha);
        } else if (tl.kind == kSkPathSpacing) {
            Mix(&c.spacing, Value(tl, k, y, 0), alpha);
        } else {
            Mix(&c.rotateMix, Value(tl, k, y, 0), alpha);
            Mix(&c.translateMix, Value(tl, k, y, 1), alpha);
        }
        break;
    }
    case kSkDeform:
        Deform(tl, s, k, Between(tl, k, time), alpha);
        break;
    case kSkDrawOrder: {
        const size_t n = s->slots.size();
        const int32_t* order = tl.orders.data() + size_t(k) * n;
        for (size_t i = 0; i < n; ++i)
            s->drawOrder[i] = &s->slots[size_t(order[i])];
        break;
    }
    case kSkEvents:
        break;
    }
}

}  // namespace

float SkTimeline_Curve(const SkTimeline& tl, int32_t key, float p)
{
    const int32_t curve = tl.curves[size_t(key)];
    if (curve == kSkLinear)
        return p;
    if (curve == kSkStepped)
        return 0;
    // Straight between the samples, from (0, 0) to (1, 1).
    const float* at = &tl.samples[size_t(curve)];
    float x0 = 0, y0 = 0;
    for (int32_t i = 0; i < kSkCurveSamples; ++i, at += 2) {
        if (at[0] >= p)
            return at[0] > x0 ? y0 + (at[1] - y0) * (p - x0) / (at[0] - x0) : at[1];
        x0 = at[0], y0 = at[1];
    }
    return 1 - x0 < 1e-6f ? 1 : y0 + (1 - y0) * (p - x0) / (1 - x0);
}

void SkAnimation_Apply(const SkAnimation& a, SkSkeleton* s, float lastTime, float time, bool loop, float alpha,
                       std::vector<const SkEvent*>* events)
{
    if (loop && a.duration > 0) {
        // Wrapped into [0, duration): a track moved back before its start shows the loop's end.
        time = std::fmod(time, a.duration);
        if (time < 0)
            time += a.duration;
        if (lastTime > 0) {
            lastTime = std::fmod(lastTime, a.duration);
        }
    }
    for (const SkTimeline& tl : a.timelines)
        ApplyTimeline(tl, s, lastTime, time, alpha, events);
}

float SkStateData::GetMix(const SkAnimation* from, const SkAnimation* to) const
{
    for (const SkMix& m : mixes)
        if (m.from == from && m.to == to)
            return m.duration;
    return 0;
}

void SkStateData::SetMix(const SkAnimation* from, const SkAnimation* to, float duration)
{
    if (from == nullptr || to == nullptr)
        return;
    for (SkMix& m : mixes)
        if (m.from == from && m.to == to) {
            m.duration = duration;
            return;
        }
    mixes.push_back({from, to, duration});
}

namespace {

void FreeEntry(SkTrackEntry* e)
{
    while (e) {
        SkTrackEntry* previous = e->previous;
        delete e;
        e = previous;
    }
}

}  // namespace

SkState::~SkState()
{
    for (SkTrackEntry* e : tracks)
        FreeEntry(e);
}

SkTrackEntry* SkState_SetAnimation(SkState* s, int32_t track, const SkAnimation* animation, bool loop)
{
    if (track < 0 || animation == nullptr)
        return nullptr;
    if (size_t(track) >= s->tracks.size())
        s->tracks.resize(size_t(track) + 1, nullptr);
    auto* e = new SkTrackEntry;
    e->animation = animation;
    e->loop = loop;
    SkTrackEntry* current = s->tracks[size_t(track)];
    if (current) {
        // Only the latest fade is kept: what it faded from goes.
        FreeEntry(current->previous);
        current->previous = nullptr;
        e->mixDuration = s->data ? s->data->GetMix(current->animation, animation) : 0;
        if (e->mixDuration > 0)
            e->previous = current;
        else
            delete current;
    }
    s->tracks[size_t(track)] = e;
    return e;
}

void SkState_ClearTrack(SkState* s, int32_t track)
{
    if (track < 0 || size_t(track) >= s->tracks.size())
        return;
    FreeEntry(s->tracks[size_t(track)]);
    s->tracks[size_t(track)] = nullptr;
}

void SkState_Update(SkState* s, float delta)
{
    for (SkTrackEntry* e : s->tracks) {
        if (e == nullptr)
            continue;
        e->time += delta;
        if (e->previous) {
            e->previous->time += delta;
            e->mixTime += delta;
        }
    }
}

void SkState_Apply(SkState* s, SkSkeleton* skeleton)
{
    // Copies: a handler may drop the state or even the data the keys live in.
    struct Heard {
        int32_t track;
        SkEventData data;
        SkEvent event;
    };
    std::vector<Heard> heard;
    std::vector<const SkEvent*> events;
    for (size_t t = 0; t < s->tracks.size(); ++t) {
        SkTrackEntry* e = s->tracks[t];
        if (e == nullptr)
            continue;
        events.clear();
        if (e->previous) {
            SkAnimation_Apply(*e->previous->animation, skeleton, e->previous->time, e->previous->time,
                              e->previous->loop, 1, nullptr);
            float alpha = e->mixDuration > 0 ? e->mixTime / e->mixDuration : 1;
            if (alpha >= 1) {
                alpha = 1;
                FreeEntry(e->previous);
                e->previous = nullptr;
            }
            SkAnimation_Apply(*e->animation, skeleton, e->lastTime, e->time, e->loop, alpha, &events);
        } else {
            SkAnimation_Apply(*e->animation, skeleton, e->lastTime, e->time, e->loop, 1, &events);
        }
        e->lastTime = e->time;
        for (const SkEvent* ev : events)
            heard.push_back({int32_t(t), *ev->data, *ev});
    }
    SkListener listener = s->listener;
    for (Heard& h : heard) {
        h.event.data = &h.data;
        if (listener)
            listener(s, h.track, kSkEventKeyed, &h.event);
    }
}
