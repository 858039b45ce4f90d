// Animations and the animation state: keys of bones, slots, constraints, deform offsets and
// draw order, linear, stepped or curved, applied at a mix weight; keyed events between two
// times; looping tracks with cross-fades, advanced by update and applied to a skeleton.
// A timeline sets its value to the keyed one (setup plus the key for bones) and, before its
// first key, to the setup value, so a pose never depends on the frames played before it.
// What the animations played key starts each apply from setup, and returns to setup when no
// animation plays it any more; what no animation keys keeps what the game gave it.
#include <algorithm>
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
// 0 past the last key and before the first.
float Between(const SkTimeline& tl, int32_t k, float t)
{
    const size_t i = size_t(k);
    if (k < 0 || i + 1 >= tl.times.size())
        return 0;
    const float t0 = tl.times[i], t1 = tl.times[i + 1];
    return SkTimeline_Curve(tl, k, t1 > t0 ? (t - t0) / (t1 - t0) : 0);
}

// Value c of key k blended toward the next key by y; before the first key (k < 0), `setup`.
float Value(const SkTimeline& tl, int32_t k, float y, int c, float setup)
{
    if (k < 0)
        return setup;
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
    if (k < 0) {
        // The setup shape has no offsets.
        if (alpha >= 1)
            slot.deform.clear();
        for (float& d : slot.deform)
            d -= d * alpha;
        return;
    }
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

// Keyed events after lastTime and up to time; a wrapped loop takes the rest of the loop first.
void FireEvents(const SkTimeline& tl, float lastTime, float time, std::vector<const SkEvent*>* events)
{
    if (events == nullptr || tl.times.empty())
        return;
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
}

// Moves what the timeline keys toward its value at `time`, from key k (k < 0: before the
// first key, where the value is the setup one), by the weight alpha.
void ApplyKey(const SkTimeline& tl, SkSkeleton* s, int32_t k, float time, float alpha)
{
    switch (tl.kind) {
    case kSkRotate: {
        SkBone& b = s->bones[size_t(tl.target)];
        // The short way between two keys.
        const float y = Between(tl, k, time);
        float angle = Value(tl, k, 0, 0, 0);
        if (y != 0)
            angle += SkWrap180(tl.values[size_t(k) + 1] - angle) * y;
        b.rotation += SkWrap180(b.data->rotation + angle - b.rotation) * alpha;
        break;
    }
    case kSkTranslate:
    case kSkScale:
    case kSkShear: {
        SkBone& b = s->bones[size_t(tl.target)];
        const float y = Between(tl, k, time);
        // Before the first key: no change from setup (a scale of 1).
        const float none = tl.kind == kSkScale ? 1.0f : 0.0f;
        const float vx = Value(tl, k, y, 0, none), vy = Value(tl, k, y, 1, none);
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
        SkSlot& slot = s->slots[size_t(tl.target)];
        const std::string& name = k < 0 ? slot.data->attachmentName : tl.names[size_t(k)];
        SkSlot_SetAttachment(&slot, name.empty() ? nullptr : SkSkeleton_GetAttachment(s, tl.target, name));
        break;
    }
    case kSkColour: {
        SkSlot& slot = s->slots[size_t(tl.target)];
        float* c[4] = {&slot.r, &slot.g, &slot.b, &slot.a};
        const float setup[4] = {slot.data->r, slot.data->g, slot.data->b, slot.data->a};
        const float y = Between(tl, k, time);
        for (int i = 0; i < 4; ++i)
            Mix(c[i], Value(tl, k, y, i, setup[i]), alpha);
        break;
    }
    case kSkIkKeys: {
        SkIk& c = s->ik[size_t(tl.target)];
        const SkIkData& d = *c.data;
        const float y = Between(tl, k, time);
        Mix(&c.mix, Value(tl, k, y, 0, d.mix), alpha);
        Mix(&c.softness, Value(tl, k, y, 1, d.softness), alpha);
        // The flags step, and are taken from the animation weighing more.
        if (alpha >= 0.5f) {
            c.bend = Value(tl, k, 0, 2, float(d.bend)) < 0 ? -1 : 1;
            c.compress = Value(tl, k, 0, 3, d.compress ? 1.0f : 0.0f) != 0;
            c.stretch = Value(tl, k, 0, 4, d.stretch ? 1.0f : 0.0f) != 0;
        }
        break;
    }
    case kSkTransformKeys: {
        SkTransform& c = s->transforms[size_t(tl.target)];
        const SkTransformData& d = *c.data;
        const float y = Between(tl, k, time);
        Mix(&c.rotateMix, Value(tl, k, y, 0, d.rotateMix), alpha);
        Mix(&c.translateMix, Value(tl, k, y, 1, d.translateMix), alpha);
        Mix(&c.scaleMix, Value(tl, k, y, 2, d.scaleMix), alpha);
        Mix(&c.shearMix, Value(tl, k, y, 3, d.shearMix), alpha);
        break;
    }
    case kSkPathPosition:
    case kSkPathSpacing:
    case kSkPathMix: {
        SkPath& c = s->paths[size_t(tl.target)];
        const SkPathData& d = *c.data;
        const float y = Between(tl, k, time);
        if (tl.kind == kSkPathPosition) {
            Mix(&c.position, Value(tl, k, y, 0, d.position), alpha);
        } else if (tl.kind == kSkPathSpacing) {
            Mix(&c.spacing, Value(tl, k, y, 0, d.spacing), alpha);
        } else {
            Mix(&c.rotateMix, Value(tl, k, y, 0, d.rotateMix), alpha);
            Mix(&c.translateMix, Value(tl, k, y, 1, d.translateMix), alpha);
        }
        break;
    }
    case kSkDeform:
        Deform(tl, s, k, Between(tl, k, time), alpha);
        break;
    case kSkDrawOrder: {
        // Before the first key: the setup order.
        const size_t n = s->slots.size();
        const int32_t* order = k < 0 ? nullptr : tl.orders.data() + size_t(k) * n;
        for (size_t i = 0; i < n; ++i)
            s->drawOrder[i] = &s->slots[order ? size_t(order[i]) : i];
        break;
    }
    case kSkEvents:
        break;
    }
}

// What every timeline of the animation keys, back to its setup value.
void SetupKeyed(const SkAnimation& a, SkSkeleton* s)
{
    for (const SkTimeline& tl : a.timelines)
        if (tl.kind != kSkEvents)
            ApplyKey(tl, s, -1, 0, 1);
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
        if (tl.kind == kSkEvents)
            FireEvents(tl, lastTime, time, events);
        else
            ApplyKey(tl, s, KeyAt(tl.times, time), time, alpha);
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
    // What the animations playing now key starts from setup, so a cross-fade mixes from the
    // same pose whatever the frames before showed; what only an animation that stopped
    // playing keyed (one switched away from or cleared) returns to setup.
    std::vector<const SkAnimation*> playing;
    for (const SkTrackEntry* e : s->tracks)
        for (; e != nullptr; e = e->previous)
            playing.push_back(e->animation);
    for (const SkAnimation* a : s->played)
        if (std::find(playing.begin(), playing.end(), a) == playing.end())
            SetupKeyed(*a, skeleton);
    for (const SkAnimation* a : playing)
        SetupKeyed(*a, skeleton);
    s->played.swap(playing);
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
