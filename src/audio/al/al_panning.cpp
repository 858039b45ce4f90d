// The device's speaker set-up and the 512-entry panning table the gain calculation reads.
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "audio/al/al_device.h"
#include "audio/al/al_mixer.h"

namespace ale {

namespace {

// Builds a table that turns a direction index into a gain per speaker. ALu_InitPanning sets the
// two default speakers, lets ALu_ParseSpeakerLayout move them, then fills each of the 512 entries
// by finding the two neighbouring speakers around that entry's angle and splitting the power
// between them. The neighbour search reads the speakers in rising angle, so they must be in order
// before the table is filled.
constexpr float kPi = 3.1415927f;

struct SpeakerName
{
    const char* shortName;
    const char* longName;
    int32_t slot;
};

// The slot indexes the nine gains of a panning entry. No name here maps to slot 3, so a layout
// cannot move a speaker there.
constexpr SpeakerName kSpeakerNames[] = {
    {"fl", "front-left", 0}, {"fr", "front-right", 1}, {"fc", "front-center", 2}, {"bl", "back-left", 4},
    {"br", "back-right", 5}, {"bc", "back-center", 6},  {"sl", "side-left", 7},    {"sr", "side-right", 8},
};

// Selection sort by angle. Order and angle are parallel arrays, so both are swapped together;
// otherwise a gain would land on the wrong speaker.
void SortSpeakers(ALCdevice_struct* d)
{
    for (int32_t i = 0; i < d->speakerCount; ++i) {
        int32_t min = i;
        for (int32_t j = i + 1; j < d->speakerCount; ++j)
            if (d->speakerAngle[j] < d->speakerAngle[min])
                min = j;
        if (min != i) {
            std::swap(d->speakerAngle[i], d->speakerAngle[min]);
            std::swap(d->speakerOrder[i], d->speakerOrder[min]);
        }
    }
}

// Each quarter of the table covers 90 degrees, and p stays below its quarter's end, so no divisor
// reaches zero. Entry 64 gives 45 degrees, 192 gives 135, 320 gives -135 and 448 gives -45.
float EntryAngle(int32_t p)
{
    if (p < 128)
        return std::atan(float(p) / float(128 - p));
    if (p < 256)
        return std::atan(float(p - 128) / float(256 - p)) + kPi / 2.0f;
    if (p < 384)
        return std::atan(float(p - 256) / float(384 - p)) - kPi;
    return std::atan(float(p - 384) / float(512 - p)) - kPi / 2.0f;
}

} // namespace

void ALu_ParseSpeakerLayout(ALCdevice_struct* d, const char* layout)
{
    if (!layout || !*layout)
        return;
    std::string text(layout);
    size_t start = 0;
    while (start <= text.size()) {
        size_t comma = text.find(',', start);
        std::string pair = text.substr(start, comma == std::string::npos ? std::string::npos : comma - start);
        // Without a further comma, start moves past the end and the loop finishes. A trailing
        // comma leaves start equal to the size, which yields one empty pair that is skipped.
        start = comma == std::string::npos ? text.size() + 1 : comma + 1;
        size_t first = pair.find_first_not_of(' ');
        if (first == std::string::npos)
            continue;
        pair.erase(0, first);
        size_t eq = pair.find('=');
        if (eq == std::string::npos)
            continue;
        std::string name = pair.substr(0, eq);
        while (!name.empty() && name.back() == ' ')
            name.pop_back();
        int32_t slot = -1;
        for (const SpeakerName& s : kSpeakerNames)
            if (name == s.shortName || name == s.longName)
                slot = s.slot;
        if (slot < 0) {
            std::printf("Unknown speaker for %s: \"%s\"\n", "layout", name.c_str());
            continue;
        }
        long angle = std::strtol(pair.c_str() + eq + 1, nullptr, 10);
        if (angle < -180 || angle > 180) {
            std::printf("Invalid angle for speaker \"%s\": %ld\n", name.c_str(), angle);
            continue;
        }
        // A known speaker that the device does not have matches nothing here and is ignored.
        for (int32_t i = 0; i < d->speakerCount; ++i)
            if (d->speakerOrder[i] == slot)
                d->speakerAngle[i] = float(angle) * kPi / 180.0f;
    }
    SortSpeakers(d);
}

void ALu_InitPanning(ALCdevice_struct* d)
{
    d->speakerCount = 2;
    d->speakerOrder[0] = 0;
    d->speakerAngle[0] = -1.5707964f;
    d->speakerOrder[1] = 1;
    d->speakerAngle[1] = 1.5707964f;
    std::memset(d->channelMatrix, 0, sizeof d->channelMatrix);
    d->channelMatrix[0][0] = 1.0f;
    d->channelMatrix[1][1] = 1.0f;
    ALu_ParseSpeakerLayout(d, ALu_GetConfigValue(nullptr, "layout", ""));

    int32_t n = d->speakerCount;
    for (int32_t p = 0; p < 512; ++p) {
        float* entry = d->panning[p];
        std::memset(entry, 0, sizeof(float) * 9);
        if (n < 1)
            continue;
        if (n == 1) {
            entry[d->speakerOrder[0]] = 1.0f;
            continue;
        }
        float theta = EntryAngle(p);
        bool placed = false;
        for (int32_t s = 0; s + 1 < n && !placed; ++s) {
            if (d->speakerAngle[s] <= theta && theta < d->speakerAngle[s + 1]) {
                // Maps the gap between two speakers to a quarter turn, so the squares of the two
                // gains sum to 1. With speakers at -90 and 90 degrees, theta 0 gives a = 45
                // degrees and about 0.707 on both.
                float a = (theta - d->speakerAngle[s]) * (kPi / 2.0f) / (d->speakerAngle[s + 1] - d->speakerAngle[s]);
                entry[d->speakerOrder[s]] = std::cos(a);
                entry[d->speakerOrder[s + 1]] = std::sin(a);
                placed = true;
            }
        }
        // The angle lies behind, between the last speaker and the first. Adding a full turn to the
        // first speaker, and to theta when it is below the first, keeps the span continuous: with
        // speakers at -90 and 90, theta -180 becomes 180, halfway through the 180-degree gap, so
        // both get about 0.707.
        if (!placed) {
            float first = d->speakerAngle[0], last = d->speakerAngle[n - 1];
            float t = theta < first ? theta + 2.0f * kPi : theta;
            float a = (t - last) * (kPi / 2.0f) / (first + 2.0f * kPi - last);
            entry[d->speakerOrder[n - 1]] = std::cos(a);
            entry[d->speakerOrder[0]] = std::sin(a);
        }
    }
}

} // namespace ale
