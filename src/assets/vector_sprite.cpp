// A sprite made of vector data: reading the shape data into the sprite's records and setting
// its size, box, origin, culling radius and masks from them; ".qns" files; releasing it all.
#include <cmath>
#include <cstring>

#include "assets/image_file.h"
#include "assets/sprite.h"
#include "assets/vector_data.h"
#include "core/system/console.h"
#include "core/memory/memory.h"

namespace {

// Float bounds as whole pixels (the reader kept them finite and inside +-2^30).
int32_t Whole(float v) { return std::isfinite(v) ? int32_t(v) : 0; }

// The largest distance from the origin to a corner of the box, truncated.
int32_t BoxRadius(const CSprite& s)
{
    const float xs[2] = {float(s.bboxLeft), float(s.bboxRight)};
    const float ys[2] = {float(s.bboxTop), float(s.bboxBottom)};
    float best = 0;
    for (float x : xs)
        for (float y : ys) {
            // The origin may lie outside the box, so all four corners are compared.
            const float dx = x - float(s.xOrigin), dy = y - float(s.yOrigin);
            best = std::fmax(best, std::sqrt(dx * dx + dy * dy));
        }
    // The limit is the largest float below 2^31; from there on the result is INT32_MAX, because
    // converting a larger value would overflow.
    return best < 2147483520.0f ? int32_t(best) : INT32_MAX;
}

void ExpandMasks(CSprite* s, const VectorData& v)
{
    const int32_t count = int32_t(v.maskRuns.size());
    const size_t size = size_t(v.maskWidth) * size_t(v.maskHeight);
    s->masks = static_cast<uint8_t**>(MEMORY_ALLOC(sizeof(uint8_t*) * size_t(count)));
    if (s->masks == nullptr)
        return;
    s->maskCount = count;
    for (int32_t i = 0; i < count; ++i) {
        s->masks[i] = static_cast<uint8_t*>(MEMORY_ALLOC(size));
        if (s->masks[i] == nullptr) {
            s->FreeMasks();
            return;
        }
        // Pixels the runs do not reach stay empty.
        std::memset(s->masks[i], 0, size);
        const std::vector<uint8_t>& runs = v.maskRuns[size_t(i)];
        Vector_UnpackMask(runs.data(), uint32_t(runs.size()), s->masks[i], size);
    }
    // Set only once every mask has been unpacked.
    s->masksBuilt = true;
}

}  // namespace

// Unlike std::fmod, the result takes no sign from a: -1 over 4 gives (-0.25 + 1) * 4 = 3. A zero
// or negative b returns a unchanged.
float PositiveFmod(float a, float b)
{
    if (b <= 0)
        return a;
    return (a / b - std::floor(a / b)) * b;
}

bool CSprite::ReadVectorData(const uint8_t* bytes, size_t length, int32_t xo, int32_t yo, char* why,
                             size_t whySize)
{
    // The old data goes before the new is read, so a failed read leaves the sprite with no vector
    // data and the reason in why.
    FreeVectorData();
    VectorData* v = Vector_Read(bytes, length, vectorFromFile ? entryCount : 0, why, whySize);
    if (v == nullptr)
        return false;
    vector = v;
    // The old masks belong to the previous shape and may have another size and count.
    FreeMasks();
    const float* tb = v->timeline.bounds;   // x min, x max, y min, y max
    if (!v->maskRuns.empty()) {
        width = v->maskWidth;
        height = v->maskHeight;
        if (!vectorFromFile)
            precise = true;
    } else {
        // Without masks the size is the far edge, not the span: x from 10 to 110 gives a width of
        // 110.
        width = Whole(tb[1]);
        height = Whole(tb[3]);
        if (!vectorFromFile)
            precise = false;
    }
    if (!vectorFromFile) {
        bboxMode = 0;
        preload = true;
    }
    // A sprite with vectorFromFile set keeps its own box and origin unless it is precise.
    if (!vectorFromFile || precise) {
        bboxLeft = Whole(tb[0]);
        bboxTop = Whole(tb[2]);
        bboxRight = Whole(tb[1]);
        bboxBottom = Whole(tb[3]);
        xOrigin = xo;
        yOrigin = yo;
    }
    frameCount = int32_t(v->timeline.frames.size());
    transparent = true;
    // Has to follow the box and origin above, since it is measured from them.
    cullRadius = BoxRadius(*this);
    if (precise && !v->maskRuns.empty())
        ExpandMasks(this, *v);
    return true;
}

bool CSprite::LoadVectorFile(const char* path, int32_t xo, int32_t yo)
{
    size_t size = 0;
    uint8_t* text = ImageFile_Read(path, &size);
    if (text == nullptr)
        return false;
    // Only reached once the file has been read, so an unreadable path leaves the sprite as it was,
    // while bad contents leave it cleared.
    Clear();
    char why[200];
    const bool ok = ReadVectorData(text, size, xo, yo, why, sizeof why);
    MEMORY_FREE(text);
    if (!ok) {
        DebugConsole->Output("Vector sprite %s: %s\n", path, why);
        Clear();
        return false;
    }
    kind = kSpriteVector;
    return true;
}

void CSprite::FreeVectorData()
{
    if (vector == nullptr)
        return;
    // The textures are reached through the data, so they go first. The null pointer afterwards
    // makes a second call do nothing.
    Vector_FreeTextures(vector);
    delete vector;
    vector = nullptr;
}
