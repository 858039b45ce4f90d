// Per-block mix parameters of a source: distance attenuation by the source's model, the cone,
// the gain limits, Doppler pitch and the speaker gains from the device's panning table.
#include <algorithm>
#include <cmath>

#include "audio/al/al_device.h"
#include "audio/al/al_mixer.h"
#include "audio/al/al_objects.h"

namespace ale {

namespace {

// Works out how one source sounds in the coming block. Position, direction and velocities are
// first turned into the listener's axes, unless the source is already relative to the listener.
// Distance and cone angle then scale the gain, the source's limits bound it, and the velocities
// along the line to the listener bend the pitch. Last, the horizontal direction picks a row of the
// panning table, which splits the gain over the speakers.
float Dot(const float* a, const float* b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }

void Normalise(float* v)
{
    float length = std::sqrt(Dot(v, v));
    // A zero vector stays zero instead of becoming NaN, as happens to the direction to a source
    // that sits on the listener.
    if (length != 0.0f)
        for (int i = 0; i < 3; ++i)
            v[i] /= length;
}

void Cross(const float* a, const float* b, float* out)
{
    out[0] = a[1] * b[2] - a[2] * b[1];
    out[1] = a[2] * b[0] - a[0] * b[2];
    out[2] = a[0] * b[1] - a[1] * b[0];
}

float Inverse(float distance, float r, float f)
{
    // With r 1, f 1 and distance 4, den is 4 and the gain 0.25.
    float den = r + f * (distance - r);
    return r > 0.0f && den > 0.0f ? r / den : 1.0f;
}

float Linear(float distance, float r, float m, float f)
{
    // Equal distances would divide by zero. With r 1, m 11 and f 1, distance 6 gives 0.5; past m
    // the gain stays at 1 - f.
    return m == r ? 1.0f : 1.0f - f * (std::min(distance, m) - r) / (m - r);
}

float Exponent(float distance, float r, float f)
{
    return distance > 0.0f && r > 0.0f ? float(std::pow(double(distance / r), double(-f))) : 1.0f;
}

float Attenuation(const ALsource* s, float distance)
{
    float r = s->referenceDistance, m = s->maxDistance, f = s->rolloff;
    // When r exceeds m this yields r, so the clamped models test for that case themselves and
    // return 1.
    float clamped = std::max(r, std::min(distance, m));
    switch (s->distanceModel) {
    case AL_INVERSE_DISTANCE: return Inverse(distance, r, f);
    case AL_INVERSE_DISTANCE_CLAMPED: return r > m ? 1.0f : Inverse(clamped, r, f);
    case AL_LINEAR_DISTANCE: return Linear(distance, r, m, f);
    case AL_LINEAR_DISTANCE_CLAMPED: return r > m ? 1.0f : Linear(clamped, r, m, f);
    case AL_EXPONENT_DISTANCE: return Exponent(distance, r, f);
    case AL_EXPONENT_DISTANCE_CLAMPED: return r > m ? 1.0f : Exponent(clamped, r, f);
    default: return 1.0f;
    }
}

} // namespace

void ALu_CalcSourceParams(ALsource* s, ALCcontext* c, ALCdevice_struct* device, float gain, ALmixParams* out)
{
    float df = c->dopplerFactor * s->dopplerFactor;
    float position[3], direction[3], velocity[3], listenerVelocity[3] = {0, 0, 0};
    if (!s->relative) {
        float n[3] = {c->listenerAt[0], c->listenerAt[1], c->listenerAt[2]};
        float v[3] = {c->listenerUp[0], c->listenerUp[1], c->listenerUp[2]};
        Normalise(n);
        Normalise(v);
        float u[3];
        Cross(n, v, u);
        Normalise(u);
        float d[3];
        for (int i = 0; i < 3; ++i)
            d[i] = s->position[i] - c->listenerPosition[i];
        auto toListener = [&](const float* in, float* to) {
            // For a listener facing (0, 0, -1) with up (0, 1, 0), u is (1, 0, 0), and a source
            // five units ahead gets z = -5: front is negative z.
            float x = Dot(in, u), y = Dot(in, v), z = -Dot(in, n);
            to[0] = x;
            to[1] = y;
            to[2] = z;
        };
        toListener(d, position);
        toListener(s->direction, direction);
        toListener(s->velocity, velocity);
        toListener(c->listenerVelocity, listenerVelocity);
    } else {
        std::copy(s->position, s->position + 3, position);
        std::copy(s->direction, s->direction + 3, direction);
        std::copy(s->velocity, s->velocity + 3, velocity);
    }
    float sl[3] = {-position[0], -position[1], -position[2]};
    Normalise(sl);
    Normalise(direction);
    float distance = std::sqrt(Dot(position, position));

    float a = Attenuation(s, distance);
    // Rounding can push the product of two unit vectors just past 1, where acos gives NaN.
    double cosine = std::clamp(double(Dot(direction, sl)), -1.0, 1.0);
    float angle = float(std::acos(cosine) * 180.0 / 3.1415927);
    float gc = 1.0f;
    // With inner 30, outer 90 and outer gain 0.2, an angle of 60 lies halfway and gives 0.6.
    if (s->coneInner <= angle && angle <= s->coneOuter) {
        float span = s->coneOuter - s->coneInner;
        gc = span > 0.0f ? 1.0f + (s->coneOuterGain - 1.0f) * (angle - s->coneInner) / span : 1.0f;
    } else if (angle > s->coneOuter) {
        gc = (s->coneOuterGain - 1.0f) + 1.0f;
    }
    // The lower limit is applied last, so it wins over a smaller upper one. The listener's gain
    // comes after both and is not bounded by them.
    float g = std::max(std::min(a * gain * gc, s->maxGain), s->minGain) * c->listenerGain;

    *out = ALmixParams{};
    int32_t speakers = std::clamp(device->speakerCount, 0, 9);
    if (s->flat) {
        out->pitch = 1.0f;
        for (int32_t i = 0; i < speakers; ++i)
            out->gains[i] = g;
        return;
    }
    out->pitch = s->pitch;
    if (df != 0.0f) {
        float ss = c->dopplerVelocity * c->speedOfSound;
        float vmax = ss / df;
        // Speeds at or beyond vmax are pulled back by 1, which keeps the divisor below above zero
        // for a positive df: with ss 343 and df 1, 400 becomes 342.
        auto limit = [&](float v) { return v >= vmax ? vmax - 1.0f : v <= -vmax ? 1.0f - vmax : v; };
        float vss = limit(Dot(velocity, sl));
        float vls = limit(Dot(listenerVelocity, sl));
        // A source approaching at 34 with ss 340, df 1 and a still listener plays at 340 / 306,
        // about 1.11 times its pitch.
        out->pitch = s->pitch * (ss - df * vls) / (ss - df * vss);
    }
    // Inside the reference distance x and z shrink, so the sound loses direction and moves into
    // the even ambient share.
    float l = std::max(distance, s->referenceDistance);
    float x = 0.0f, z = 0.0f;
    if (l > 0.0f) {
        x = position[0] / l;
        z = position[2] / l;
    }
    float den = std::fabs(x) + std::fabs(z);
    // The circle has 512 steps: 0 ahead, 128 right, 256 behind, 384 left. For x -0.5 and z 0.5
    // this gives 64, then 192, then 320.
    int32_t p = den > 0.0f ? int32_t(std::fabs(x) * 128.0f / den + 0.5f) : 0;
    if (z > 0.0f)
        p = 256 - p;
    if (x < 0.0f)
        p = 512 - p;
    // A source a hair left of straight ahead reaches 512 and has to wrap to 0.
    p = ((p % 512) + 512) % 512;
    float dirGain = std::sqrt(x * x + z * z);
    float ambient = float((1.0 - dirGain) / std::sqrt(double(std::max(speakers, 1))));
    for (int32_t sp = 0; sp < speakers; ++sp) {
        int32_t slot = std::clamp(device->speakerOrder[sp], 0, 8);
        out->gains[sp] = (device->panning[p][slot] * dirGain + ambient) * g;
    }
}

} // namespace ale
