// A sprite's bounding box and its collision masks: the box by mode, masks from the frames'
// alpha, the game file's bit-packed masks unpacked on first use, and masks shaped as
// rectangles, ellipses or diamonds on request.
#include "assets/sprite.h"

#include <algorithm>
#include <cmath>

#include "core/memory/memory.h"
#include "render/images/bitmap32.h"
#include "render/draw/texture_page_entry.h"
#include "vm/calls/builtin_table.h"

namespace {

// Bytes of one mask; at least one so that an empty image still has a block.
size_t MaskBytes(int32_t width, int32_t height)
{
    // Negative sizes count as zero, and the product is taken in size_t so that large images do not
    // overflow an int.
    const size_t n = size_t(std::max(width, 0)) * size_t(std::max(height, 0));
    return n ? n : 1;
}

// The tolerance is compared with the alpha still in the top byte, and strictly: pixel 0x80123456
// becomes 0x80000000, which is above 0x7F000000 but not above 0x80000000. Tolerance 0 accepts
// every non-zero alpha.
bool AlphaAbove(uint32_t pixel, uint32_t tolerance) { return (pixel & 0xFF000000u) > tolerance; }

// The box around a bitmap's pixels whose alpha word is above the tolerance; false when none is.
bool VisibleBounds(const CBitmap32* b, uint32_t tolerance, int32_t* l, int32_t* t, int32_t* r, int32_t* bottom)
{
    *l = *t = INT32_MAX;
    *r = *bottom = -1;
    // The edges are inclusive. With no pixel found r stays -1, which makes the result false; l and
    // t are then INT32_MAX, so callers must test the result before using the box.
    for (int32_t y = 0; y < b->GetHeight(); ++y)
        for (int32_t x = 0; x < b->GetWidth(); ++x)
            if (AlphaAbove(b->GetData()[size_t(y) * size_t(b->GetWidth()) + size_t(x)], tolerance)) {
                *l = std::min(*l, x);
                *t = std::min(*t, y);
                *r = std::max(*r, x);
                *bottom = std::max(*bottom, y);
            }
    return *r >= 0;
}

}  // namespace

void CSprite::ComputeCullRadius() { cullRadius = Sprite_CullRadius(width, height, xOrigin, yOrigin); }

// Mode 2 keeps the box set by hand, mode 1 takes the whole image, and mode 0 fits the bitmaps' own
// boxes if the sprite is transparent.
void CSprite::ComputeBoundingBox()
{
    // Done before the early returns, because the radius depends on size and origin and must follow
    // them even when the box is kept.
    ComputeCullRadius();
    if (bboxMode == 2)
        return;
    if (frameCount == 0) {
        bboxLeft = bboxTop = bboxRight = bboxBottom = 0;
        return;
    }
    // An opaque sprite fills its image whatever the mode. The edges are inclusive, so width 32
    // gives a right edge of 31.
    if (bboxMode == 1 || !transparent) {
        bboxLeft = bboxTop = 0;
        bboxRight = width - 1;
        bboxBottom = height - 1;
        return;
    }
    // Without bitmaps of its own the sprite has no pixels to measure here, so the present box
    // stays.
    if (bitmapCount <= 0 || EntriesFromFile())
        return;
    // Starts inside out so that the first bitmap sets the edges: width 16 starts as 15 to 0, and a
    // bitmap spanning 3 to 10 makes it 3 to 10. Later ones can only widen it.
    bboxLeft = width - 1;
    bboxTop = height - 1;
    bboxRight = bboxBottom = 0;
    for (int32_t f = 0; f < bitmapCount; ++f) {
        const BitmapBounds b = bitmaps[f]->GetBoundingBox();
        bboxLeft = std::min(bboxLeft, b.left);
        bboxTop = std::min(bboxTop, b.top);
        bboxRight = std::max(bboxRight, b.right);
        bboxBottom = std::max(bboxBottom, b.bottom);
    }
}

void CSprite::SetBBoxMode(int32_t mode)
{
    // The cast turns negative modes into large numbers, so one comparison rejects both sides of 0
    // to 2.
    if (uint32_t(mode) > 2 || mode == bboxMode)
        return;
    bboxMode = mode;
    // For mode 2 this leaves the box as it was, which gives SetBBox a starting value.
    ComputeBoundingBox();
}

void CSprite::SetBBox(int32_t left, int32_t top, int32_t right, int32_t bottom)
{
    // In the other modes the box is derived and would be overwritten by the next
    // ComputeBoundingBox. The values are not clipped here; FillMask clips them to the image.
    if (bboxMode != 2)
        return;
    bboxLeft = left;
    bboxTop = top;
    bboxRight = right;
    bboxBottom = bottom;
}

void CSprite::SetPrecise(bool flag)
{
    if (flag == precise)
        return;
    precise = flag;
    // Also needed when precise is switched off: BuildMasks then frees the old masks and makes
    // none.
    if (kind == kSpriteBitmap)
        BuildMasks();
}

// Drops only the unpacked masks. The game file's stored ones are left alone, so UnpackMasks can
// make them again.
void CSprite::FreeMasks()
{
    if (masks) {
        for (int32_t i = 0; i < maskCount; ++i)
            MEMORY_FREE(masks[i]);
        MEMORY_FREE(masks);
    }
    masks = nullptr;
    maskCount = 0;
    masksBuilt = false;
}

// A zeroed array of count masks of the sprite's size; false when count is 0, and false (said)
// when memory is refused.
static bool AllocateMasks(CSprite* s, int32_t count)
{
    if (count <= 0)
        return false;
    // The old pointer is overwritten without being freed, so callers must come here with no masks
    // held. masksBuilt stays false until the caller has filled them.
    s->masks = static_cast<uint8_t**>(MEMORY_ALLOC(sizeof(uint8_t*) * size_t(count)));
    if (s->masks == nullptr) {
        Function_ReportRefusal();
        return false;
    }
    // Set before the masks themselves are allocated, so that FreeMasks can release a half-filled
    // array if one of them is refused.
    s->maskCount = count;
    for (int32_t i = 0; i < count; ++i) {
        s->masks[i] = static_cast<uint8_t*>(MEMORY_ALLOC(MaskBytes(s->width, s->height)));
        if (s->masks[i] == nullptr) {
            s->FreeMasks();
            Function_ReportRefusal();
            return false;
        }
    }
    return true;
}

// True also when the sprite needs no masks; false means that memory was refused. The old masks are
// gone in both cases.
bool CSprite::BuildMasks()
{
    FreeMasks();
    // Only frames that also have a bitmap can be read.
    const int32_t frames = std::min(frameCount, bitmapCount);
    if (!precise || !transparent || frames <= 0 || kind != kSpriteBitmap || EntriesFromFile())
        return true;
    if (!AllocateMasks(this, frames))
        return false;
    for (int32_t f = 0; f < frames; ++f) {
        const CBitmap32* b = bitmaps[f];
        const uint32_t* px = b->GetData();
        // Bitmaps may differ in size from the sprite. Only the common part is read, and the rest
        // of the mask keeps its zeros.
        for (int32_t y = 0; y < std::min(height, b->GetHeight()); ++y)
            for (int32_t x = 0; x < std::min(width, b->GetWidth()); ++x)
                masks[f][size_t(y) * size_t(width) + size_t(x)] =
                    px[size_t(y) * size_t(b->GetWidth()) + size_t(x)] > 0x00FFFFFFu ? 1 : 0;
    }
    masksBuilt = true;
    return true;
}

void CSprite::UnpackMasks()
{
    // Stored masks outlive a change of frames; once the size differs they no longer fit it
    // (and would be read past their end).
    if (masksBuilt || storedMaskCount == 0 || storedMasks == nullptr || width != storedMaskWidth ||
        height != storedMaskHeight)
        return;
    if (!AllocateMasks(this, storedMaskCount))
        return;
    // Each row starts on a whole byte: width 10 takes (10 + 7) / 8 = 2 bytes.
    const size_t row = (size_t(std::max(width, 0)) + 7) / 8;
    const uint8_t* bits = storedMasks;
    for (int32_t m = 0; m < storedMaskCount; ++m) {
        // The leftmost pixel is the highest bit, so x = 3 reads bit 4 of the row's first byte.
        // Stepping bits by a whole row skips the padding at its end.
        for (int32_t y = 0; y < height; ++y, bits += row)
            for (int32_t x = 0; x < width; ++x)
                masks[m][size_t(y) * size_t(width) + size_t(x)] = (bits[x / 8] >> (7 - x % 8)) & 1;
    }
    masksBuilt = true;
}

const uint8_t* CSprite::MaskFor(int32_t frame) const
{
    // Null means that there is no mask to test. File masks are not unpacked here, so UnpackMasks
    // must have run before.
    if (!masksBuilt || maskCount < 1)
        return nullptr;
    // The frame is wrapped by the number of masks, not of frames, so a single mask serves the
    // whole animation.
    return masks[Sprite_WrapFrame(frame, maskCount)];
}

void CSprite::SetCollisionMask(bool separate, int32_t mode, BoundingBox box, int32_t maskKind, uint32_t tolerance)
{
    if (kind != kSpriteBitmap)
        return;
    // Freed before the file-entry check, so such a sprite leaves with masksBuilt false.
    FreeMasks();
    if (EntriesFromFile())
        return;
    const int32_t frames = std::min(frameCount, bitmapCount);
    // With no frames, or when memory is refused, the box is left unchanged too.
    if (!AllocateMasks(this, frames))
        return;
    if (mode == 2) {
        // With width 32, -5 becomes 0 and 40 becomes 31. The inner max keeps the upper limit from
        // falling below 0, which std::clamp does not allow.
        bboxLeft = std::clamp(box.left, 0, std::max(width - 1, 0));
        bboxRight = std::clamp(box.right, 0, std::max(width - 1, 0));
        bboxTop = std::clamp(box.top, 0, std::max(height - 1, 0));
        bboxBottom = std::clamp(box.bottom, 0, std::max(height - 1, 0));
    } else if (mode == 1) {
        bboxLeft = bboxTop = 0;
        bboxRight = width - 1;
        bboxBottom = height - 1;
    } else if (mode == 0) {
        // Joins the visible boxes of all frames; frames without a visible pixel are skipped and do
        // not stretch it.
        int32_t l = INT32_MAX, t = INT32_MAX, r = INT32_MIN, b = INT32_MIN;
        for (int32_t f = 0; f < frames; ++f) {
            int32_t fl, ft, fr, fb;
            if (VisibleBounds(bitmaps[f], tolerance, &fl, &ft, &fr, &fb)) {
                l = std::min(l, fl);
                t = std::min(t, ft);
                r = std::max(r, fr);
                b = std::max(b, fb);
            }
        }
        // No frame had a visible pixel: the box becomes the single pixel at 0, 0.
        if (r < l) l = t = r = b = 0;
        bboxLeft = l;
        bboxTop = t;
        bboxRight = r;
        bboxBottom = b;
        // Each owned entry shrinks to its frame's pixels of non-zero alpha.
        for (int32_t f = 0; f < frames && ownsEntries && f < entryCount; ++f) {
            TexturePageEntry* e = entries[f];
            if (e == nullptr)
                continue;
            int32_t vl, vt, vr, vb;
            // Uses tolerance 0 and not the caller's, so faint pixels that do not collide are still
            // drawn.
            if (!VisibleBounds(bitmaps[f], 0, &vl, &vt, &vr, &vb)) {
                // A wholly clear frame keeps a crop of one pixel rather than an empty one.
                e->Set(kTPE_XOffset, 0);
                e->Set(kTPE_YOffset, 0);
                e->Set(kTPE_CropWidth, 1);
                e->Set(kTPE_CropHeight, 1);
                continue;
            }
            // Both edges are inclusive: columns 4 to 11 are 11 - 4 + 1 = 8 wide.
            const int w = vr - vl + 1, h = vb - vt + 1;
            e->Set(kTPE_XOffset, vl);
            e->Set(kTPE_YOffset, vt);
            e->Set(kTPE_CropWidth, w);
            e->Set(kTPE_CropHeight, h);
            e->Set(kTPE_Width, w);
            e->Set(kTPE_Height, h);
            e->Set(kTPE_X, vl);
            e->Set(kTPE_Y, vt);
        }
    }
    // Frame 0 must be filled first: unless the masks are separate, each later frame adds mask 0 to
    // its own.
    for (int32_t f = 0; f < frames; ++f)
        FillMask(separate || f == 0 ? nullptr : masks[0], masks[f], bitmaps[f], maskKind, tolerance);
    masksBuilt = true;
}

void CSprite::FillMask(const uint8_t* shared, uint8_t* mask, const CBitmap32* bitmap, int32_t maskKind,
                       uint32_t tolerance) const
{
    // The true pixel count, which is 0 for an empty image although MaskBytes allocated one byte.
    const size_t bytes = size_t(std::max(width, 0)) * size_t(std::max(height, 0));
    // Kind 0 follows the frame's alpha, 1 is a rectangle, 2 an ellipse and 3 a diamond. Any other
    // kind draws nothing of its own.
    if (maskKind == 0) {
        const int32_t bw = bitmap->GetWidth();
        for (int32_t y = 0; y < std::min(height, bitmap->GetHeight()); ++y)
            for (int32_t x = 0; x < std::min(width, bw); ++x)
                mask[size_t(y) * size_t(width) + size_t(x)] =
                    AlphaAbove(bitmap->GetData()[size_t(y) * size_t(bw) + size_t(x)], tolerance) ? 1 : 0;
    } else if (maskKind >= 1 && maskKind <= 3) {
        std::fill(mask, mask + bytes, uint8_t(0));
        // The box may lie partly outside the image (a kept box of another size).
        const int32_t l = std::max(bboxLeft, 0), t = std::max(bboxTop, 0);
        const int32_t r = std::min(bboxRight, width - 1), b = std::min(bboxBottom, height - 1);
        if (maskKind == 1) {
            for (int32_t y = t; y <= b; ++y)
                for (int32_t x = l; x <= r; ++x)
                    mask[size_t(y) * size_t(width) + size_t(x)] = 1;
        } else {
            // Centre and radii come from the unclipped box, so a box reaching past the image gives
            // a cut shape, not a squeezed one.
            const int32_t cx = (bboxLeft + bboxRight) / 2, cy = (bboxTop + bboxBottom) / 2;
            // The half reaches the outer edge of the border pixels and keeps a one-pixel box from
            // dividing by zero. An inside-out box can give a negative radius, which the next test
            // rejects.
            const float rx = float(cx - bboxLeft) + 0.5f, ry = float(cy - bboxTop) + 0.5f;
            if (rx > 0 && ry > 0 && bboxTop <= bboxBottom) {
                for (int32_t y = t; y <= b; ++y)
                    for (int32_t x = l; x <= r; ++x) {
                        // For a box from 0 to 10 both ways the centre is 5 and the radius 5.5.
                        // Pixel (2, 2) gives 3 / 5.5 = 0.545 on each axis: squares sum to 0.595,
                        // inside the ellipse, but the plain sum 1.09 is outside the diamond.
                        const float ex = float(x - cx) / rx, ey = float(y - cy) / ry;
                        const bool in = maskKind == 2 ? ex * ex + ey * ey < 1.0f
                                                      : double(std::fabs(ex)) + double(std::fabs(ey)) < 1.0;
                        mask[size_t(y) * size_t(width) + size_t(x)] = in ? 1 : 0;
                    }
            }
        }
    }
    // Adds the shared pixels and never clears one of the frame's own.
    if (shared)
        for (size_t i = 0; i < bytes; ++i)
            if (shared[i])
                mask[i] = 1;
}
