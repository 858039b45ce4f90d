// Animations and the animation state: keys of bones, slots, constraints, deform offsets and
// draw order, linear, stepped or curved, applied at a mix weight; keyed events between two
// times; looping tracks with cross-fades, advanced by update and applied to a skeleton.
// An apply starts what the animations playing key from its setup value (and returns what
// only an animation no longer played keyed to setup); a timeline then sets its value toward
// the keyed one (setup plus the key for bones), and before its first key does nothing, so
// a second track or an incoming cross-fade leaves what lies under it until it keys. What no
// animation keys keeps what the game gave it. A frame reaches the keys and events at its time
// and a small fraction of a frame after it, so rounding never shows a key a frame late.
#include <algorithm>
#include <cmath>

#include "assets/skeleton/runtime.h"

namespace {

// How far after a frame's time, in frames, a key still counts as on that frame. Frame times are
// worked out in float and key times read into float, so a key the editor put on a frame can
// land a unit or two after the frame's time; a key meant for the next frame lies a whole frame
// on.
constexpr float kReachFrames = 0.01f;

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

// At full weight the value is the target, whatever stood before.
void Mix(float* value, float target, float alpha)
{
    *value = alpha >= 1 ? target : *value + (target - *value) * alpha;
}

// An angle into (-180, 180]; most already are, and skip the general wrap.
float Wrap180(float degrees) { return degrees > -180 && degrees <= 180 ? degrees : SkWrap180(degrees); }

// Attachment, draw-order and flag keys do not blend: the animation weighing more gives them.
// An incoming cross-fade weighs alpha against the outgoing one's 1 - alpha; at equal weight,
// as between tracks, the later one wins.
bool Outweighs(float alpha) { return alpha >= 0.5f; }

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
        Mix(&d[i], v0[i] + (v1[i] - v0[i]) * y, alpha);
}

// Keyed events after lastTime and up to time (both already moved on by the reach); a loop that
// wrapped (time back below lastTime) takes the rest of the loop first.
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

// Moves what the timeline keys toward its value at `time`, at or after key k, by the weight
// alpha.
void ApplyKey(const SkTimeline& tl, SkSkeleton* s, int32_t k, float time, float alpha)
{
    switch (tl.kind) {
    case kSkRotate: {
        SkBone& b = s->bones[size_t(tl.target)];
        // The short way between two keys.
        const float y = Between(tl, k, time);
        float angle = tl.values[size_t(k)];
        if (y != 0)
            angle += Wrap180(tl.values[size_t(k) + 1] - angle) * y;
        // Mixed the short way; at full weight the setup turned by the key (as from setup).
        if (alpha >= 1)
            b.rotation = b.data->rotation + Wrap180(angle);
        else
            b.rotation += Wrap180(b.data->rotation + angle - b.rotation) * alpha;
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
        if (!Outweighs(alpha))
            break;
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
        // The flags step.
        if (Outweighs(alpha)) {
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
        if (!Outweighs(alpha))
            break;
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

// What the timeline keys, back to its setup value exactly (a rotation too, not a turn away).
void ToSetup(const SkTimeline& tl, SkSkeleton* s)
{
    switch (tl.kind) {
    case kSkRotate: {
        SkBone& b = s->bones[size_t(tl.target)];
        b.rotation = b.data->rotation;
        break;
    }
    case kSkTranslate: {
        SkBone& b = s->bones[size_t(tl.target)];
        b.x = b.data->x;
        b.y = b.data->y;
        break;
    }
    case kSkScale: {
        SkBone& b = s->bones[size_t(tl.target)];
        b.scaleX = b.data->scaleX;
        b.scaleY = b.data->scaleY;
        break;
    }
    case kSkShear: {
        SkBone& b = s->bones[size_t(tl.target)];
        b.shearX = b.data->shearX;
        b.shearY = b.data->shearY;
        break;
    }
    case kSkAttachment: {
        SkSlot& slot = s->slots[size_t(tl.target)];
        const std::string& name = slot.data->attachmentName;
        SkSlot_SetAttachment(&slot, name.empty() ? nullptr : SkSkeleton_GetAttachment(s, tl.target, name));
        break;
    }
    case kSkColour: {
        SkSlot& slot = s->slots[size_t(tl.target)];
        slot.r = slot.data->r;
        slot.g = slot.data->g;
        slot.b = slot.data->b;
        slot.a = slot.data->a;
        break;
    }
    case kSkIkKeys: {
        SkIk& c = s->ik[size_t(tl.target)];
        c.mix = c.data->mix;
        c.softness = c.data->softness;
        c.bend = c.data->bend;
        c.compress = c.data->compress;
        c.stretch = c.data->stretch;
        break;
    }
    case kSkTransformKeys: {
        SkTransform& c = s->transforms[size_t(tl.target)];
        c.rotateMix = c.data->rotateMix;
        c.translateMix = c.data->translateMix;
        c.scaleMix = c.data->scaleMix;
        c.shearMix = c.data->shearMix;
        break;
    }
    case kSkPathPosition:
        s->paths[size_t(tl.target)].position = s->paths[size_t(tl.target)].data->position;
        break;
    case kSkPathSpacing:
        s->paths[size_t(tl.target)].spacing = s->paths[size_t(tl.target)].data->spacing;
        break;
    case kSkPathMix: {
        SkPath& c = s->paths[size_t(tl.target)];
        c.rotateMix = c.data->rotateMix;
        c.translateMix = c.data->translateMix;
        break;
    }
    case kSkDeform:
        // The setup shape has no offsets (the storage is kept for the next keys).
        s->slots[size_t(tl.target)].deform.clear();
        break;
    case kSkDrawOrder:
        for (size_t i = 0; i < s->slots.size(); ++i)
            s->drawOrder[i] = &s->slots[i];
        break;
    case kSkEvents:
        break;
    }
}

void SetupKeyed(const SkAnimation& a, SkSkeleton* s)
{
    for (const SkTimeline& tl : a.timelines)
        ToSetup(tl, s);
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
                       bool overSetup, float frame, std::vector<const SkEvent*>* events)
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
    // The one rule of what a time reaches: every key and event up to a small fraction of a
    // frame after it. An event fires in the first frame that reaches it; a key reached a hair
    // early is shown at its own time, not interpolated back before it.
    const float reach = frame > 0 ? frame * kReachFrames : 0;
    const float reached = time + reach;
    for (const SkTimeline& tl : a.timelines) {
        if (tl.kind == kSkEvents) {
            FireEvents(tl, lastTime + reach, reached, events);
            continue;
        }
        // Before its first key a timeline does nothing: over setup, its value is the setup one.
        // A key at full weight sets the value whatever stood before, so over setup only a
        // partial weight needs the setup value first.
        const int32_t k = KeyAt(tl.times, reached);
        if (overSetup && (k < 0 || alpha < 1))
            ToSetup(tl, s);
        if (k >= 0)
            ApplyKey(tl, s, k, std::max(time, tl.times[size_t(k)]), alpha);
    }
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

namespace {

// A track's time moved by delta seconds. A looping track stays within its loop; with a frame
// rate, a time that falls on one of the animation's frames (its duration in frames, rounded)
// is put exactly on it, so frame steps summed never drift: loop N shows what loop 1 showed.
// A step back passes no event.
void Advance(SkTrackEntry* e, float delta, int32_t frameRate)
{
    const double time = double(e->time) + double(delta);
    const float duration = e->animation->duration;
    e->time = float(time);
    if (e->loop && duration > 0) {
        const float frames = float(frameRate) * duration + 0.5f;
        // Measured in frames, or in whole loops without a frame count.
        const bool inFrames = frameRate > 0 && frames >= 1 && frames < 1.0e7f;
        const double f = inFrames ? double(int32_t(frames)) : 1.0;
        double at = time / double(duration) * f;
        // Steps are at most a loop; a time set far off takes the general remainder.
        if (at >= f)
            at -= f;
        else if (at < 0)
            at += f;
        if (!(at >= 0 && at < f)) {
            at = std::fmod(at, f);
            if (at < 0)
                at += f;
            if (!(at >= 0 && at < f))   // not a number, or a remainder rounded up to the loop
                at = 0;
        }
        if (inFrames) {
            // The float time carries a few units of rounding: in frames about f of 2^-24.
            const double nearest = double(int64_t(at + 0.5));
            if (std::fabs(at - nearest) <= 1e-4 + f * 1e-6)
                at = nearest < f ? nearest : 0;
        }
        e->time = float(at) * duration / float(f);
        if (!(e->time >= 0 && e->time < duration))
            e->time = 0;
    }
    if (delta < 0)
        e->lastTime = e->time;
}

}  // namespace

void SkState_Update(SkState* s, float delta, int32_t frameRate)
{
    s->frame = frameRate > 0 ? 1.0f / float(frameRate) : 0;
    for (SkTrackEntry* e : s->tracks) {
        if (e == nullptr)
            continue;
        Advance(e, delta, frameRate);
        if (e->previous) {
            Advance(e->previous, delta, frameRate);
            // Stepped back past its start a fade stands at its start, and goes on from there.
            e->mixTime = std::clamp(e->mixTime + delta, 0.0f, e->mixDuration);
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
    // What the animations playing now key starts from setup, so a cross-fade or a second
    // track mixes over the same pose whatever the frames before showed; what only an
    // animation that stopped playing keyed (one switched away from or cleared) returns to
    // setup. The first animation applied (track 0's, or what it fades from) is applied over
    // setup itself; only the others' keyed values are set to setup beforehand. The two lists
    // keep their storage from frame to frame.
    std::vector<const SkAnimation*>& playing = s->playing;
    playing.clear();
    for (const SkTrackEntry* e : s->tracks)
        for (; e != nullptr; e = e->previous)
            playing.push_back(e->animation);
    if (playing != s->played) {
        for (const SkAnimation* a : s->played)
            if (std::find(playing.begin(), playing.end(), a) == playing.end())
                SetupKeyed(*a, skeleton);
        s->played = playing;
    }
    const SkTrackEntry* first = s->tracks.empty() ? nullptr : s->tracks[0];
    if (first && first->previous)
        first = first->previous;
    for (size_t t = 0; t < s->tracks.size(); ++t)
        for (const SkTrackEntry* e = s->tracks[t]; e != nullptr; e = e->previous)
            if (e != first)
                SetupKeyed(*e->animation, skeleton);
    for (size_t t = 0; t < s->tracks.size(); ++t) {
        SkTrackEntry* e = s->tracks[t];
        if (e == nullptr)
            continue;
        events.clear();
        if (e->previous) {
            SkAnimation_Apply(*e->previous->animation, skeleton, e->previous->time, e->previous->time,
                              e->previous->loop, 1, e->previous == first, s->frame, nullptr);
            float alpha = e->mixDuration > 0 ? e->mixTime / e->mixDuration : 1;
            if (alpha >= 1) {
                alpha = 1;
                FreeEntry(e->previous);
                e->previous = nullptr;
            }
            SkAnimation_Apply(*e->animation, skeleton, e->lastTime, e->time, e->loop, alpha, false, s->frame,
                              &events);
        } else {
            SkAnimation_Apply(*e->animation, skeleton, e->lastTime, e->time, e->loop, 1, e == first, s->frame,
                              &events);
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
