// Animations and the animation state: keys of bone rotation, translation and scale, slot
// attachments and colours, linear or stepped, applied at a mix weight; keyed events between
// two times; looping tracks with cross-fades, advanced by update and applied to a skeleton.
#include <cmath>

#include "assets/skeleton_runtime.h"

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

float Wrap180(float a)
{
    a = std::fmod(a, 360.0f);
    if (a > 180)
        a -= 360;
    else if (a < -180)
        a += 360;
    return a;
}

// Values of key k and k + 1 blended at t: value c of the result.
float Blend(const SkTimeline& tl, int32_t k, float t, int c, bool angle)
{
    const size_t i = size_t(k);
    const float v0 = tl.values[i * 4 + size_t(c)];
    if (i + 1 >= tl.times.size() || tl.stepped[i])
        return v0;
    const float t0 = tl.times[i], t1 = tl.times[i + 1];
    const float p = t1 > t0 ? (t - t0) / (t1 - t0) : 0;
    const float v1 = tl.values[(i + 1) * 4 + size_t(c)];
    return angle ? v0 + Wrap180(v1 - v0) * p : v0 + (v1 - v0) * p;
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
        const float amount = Wrap180(b.data->rotation + Blend(tl, k, time, 0, true) - b.rotation);
        b.rotation += amount * alpha;
        break;
    }
    case kSkTranslate: {
        SkBone& b = s->bones[size_t(tl.target)];
        b.x += (b.data->x + Blend(tl, k, time, 0, false) - b.x) * alpha;
        b.y += (b.data->y + Blend(tl, k, time, 1, false) - b.y) * alpha;
        break;
    }
    case kSkScale: {
        SkBone& b = s->bones[size_t(tl.target)];
        b.scaleX += (b.data->scaleX * Blend(tl, k, time, 0, false) - b.scaleX) * alpha;
        b.scaleY += (b.data->scaleY * Blend(tl, k, time, 1, false) - b.scaleY) * alpha;
        break;
    }
    case kSkAttachment: {
        SkSlot& slot = s->slots[size_t(tl.target)];
        const std::string& name = tl.names[size_t(k)];
        slot.attachment = name.empty() ? nullptr : SkSkeleton_GetAttachment(s, tl.target, name);
        break;
    }
    case kSkColour: {
        SkSlot& slot = s->slots[size_t(tl.target)];
        float* c[4] = {&slot.r, &slot.g, &slot.b, &slot.a};
        for (int i = 0; i < 4; ++i) {
            const float v = Blend(tl, k, time, i, false);
            *c[i] = alpha < 1 ? *c[i] + (v - *c[i]) * alpha : v;
        }
        break;
    }
    default:
        break;
    }
}

}  // namespace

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
