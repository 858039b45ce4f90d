// CSprite: the game's animated image resource. A list of frames of one size with an origin,
// a bounding box, collision settings and masks, and a kind (bitmap, vector or skeleton).
// Frames of the game file are texture page entries used in place; frames made while the game
// runs keep one bitmap, one texture slot and one owned entry each. Drawing, the collision
// tests and the built-ins all read the same fields, which are plain and public.
#pragma once

#include <cstddef>
#include <cstdint>

#include "assets/sprite_box.h"

struct TexturePageEntry;
struct BitmapBounds;
class CBitmap32;
class IBitmap;
class CMatrix;
class CSkeletonSprite;
struct VectorData;
struct VectorItem;
struct VectorSubshape;

class CSprite {
public:
    CSprite();
    ~CSprite();
    CSprite(const CSprite&) = delete;
    CSprite& operator=(const CSprite&) = delete;

    // Frees every store and returns the fields to an empty 1 x 1 bitmap sprite. The rotated
    // box flag, the stored masks and the playback speed and its kind are kept.
    void Clear();

    // Builds the sprite from the SPRT record at a file offset of the loaded game file. False
    // (the reason recorded with GameFile_Fail) when any part of it lies outside the file, a
    // frame is not inside the TPAG chunk, or a size is negative.
    bool LoadFromRecord(uint32_t recordOffset);

    // ---- textures and frame entries ----
    // Textures of run-time frames: one per bitmap (preloaded when asked); game-file frames
    // have none. False when a texture or the list of them is refused (said).
    bool CreateTextures();
    // Owned entries covering each run-time frame's whole texture (after CreateTextures); false
    // when one or their list is refused (said).
    bool BuildFrameEntries();
    // The textures, the owned entries and (with masks set) the masks of run-time frames made
    // anew; when memory is refused on the way (said), the sprite is emptied, keeping its name,
    // rather than left half-made: false.
    bool RemakeFrames(bool masks);
    void FreeTextures();
    // The texture value of a frame (wrapped into the frames): a texture page entry handle for
    // game-file frames, the slot index for run-time frames; -1 without frames or for vector
    // sprites.
    int64_t GetTexture(int32_t frame) const;
    // A new record (MEMORY_FREE it); all zero for a frame outside the frames.
    BitmapBounds* GetFrameBounds(int32_t frame) const;
    // A new platform bitmap of a run-time frame (the caller owns it), or null.
    IBitmap* GetBitmap(int32_t frame) const;
    // The frame's entry (wrapped into the frames), or null.
    TexturePageEntry* FrameEntry(int32_t frame) const;
    bool EntriesFromFile() const { return entries != nullptr && !ownsEntries; }
    // Frees owned entries and drops the entry list (game-file entries themselves stay).
    void ForgetEntries();

    // Becomes a copy of a bitmap source: its fields and box, its game-file frames (the same
    // entries) or copies of its bitmaps with textures and entries of its own, and its masks.
    // The name stays the caller's to set. False, the sprite emptied, when memory is refused.
    bool CopyFrom(const CSprite* source);

    // Reads the game-file frames back from their texture pages into bitmaps of their own (at the
    // pages' resolution). False when a frame cannot be read.
    bool CreateBitmapsFromTextures();

    // Each run-time frame takes the alpha of the source's frame of the same number (wrapped
    // into the source's frames); both need frames of their own (a script error otherwise).
    void SetAlphaFromSprite(const CSprite* source);

    // ---- run-time frames (sprite_frames.cpp) ----
    // An image file (save area, then bundle) cut into frames side by side; false when it cannot
    // be read or does not decode. Sprites from files are always preloaded.
    bool LoadFromFile(const char* path, int32_t frames, bool precise, bool transparent, bool smooth,
                      int32_t xOrigin, int32_t yOrigin, bool direct);
    // PNG, JPEG or GIF data (chosen by their first bytes) cut into frames; false when they do
    // not decode.
    bool LoadFromData(const uint8_t* data, size_t size, int32_t frames, bool precise, bool transparent, bool smooth,
                      int32_t xOrigin, int32_t yOrigin, bool direct);
    // Decoded pixels cut into frames (a count above the width is cut to the width). False when
    // memory is refused on the way (said): the sprite as it was when the frames could not be
    // made, emptied when they could not be finished.
    bool CreateFromPixels(const uint32_t* pixels, int32_t width, int32_t height, int32_t frames, bool precise,
                          bool transparent, bool smooth, int32_t xOrigin, int32_t yOrigin, bool direct);
    // One frame of a grabbed bitmap; the name is kept. False when memory is refused, as above.
    bool CreateFromBitmap(IBitmap* bitmap, bool precise, bool transparent, bool smooth, bool preload,
                          int32_t xOrigin, int32_t yOrigin, bool direct);
    // Appends a frame resized to the sprite's size (the first frame sets the size); nothing for
    // a sprite whose frames are game-file entries. False when memory is refused, as above.
    bool AddFrameFromBitmap(IBitmap* bitmap, bool transparent, bool smooth, bool direct);
    // Appends the source's frames resized to this sprite's size; both need frames of their own
    // (a script error otherwise). False when memory is refused, as above.
    bool Merge(const CSprite* source);

    // ---- bounding box and masks (sprite_masks.cpp) ----
    void ComputeCullRadius();
    void ComputeBoundingBox();
    void SetBBoxMode(int32_t mode);
    void SetBBox(int32_t left, int32_t top, int32_t right, int32_t bottom);
    void SetPrecise(bool flag);
    // Masks of run-time frames when the sprite is precise; false when they are refused (said).
    bool BuildMasks();
    void UnpackMasks();
    void FreeMasks();
    void SetCollisionMask(bool separate, int32_t mode, BoundingBox box, int32_t maskKind, uint32_t tolerance);
    void FillMask(const uint8_t* shared, uint8_t* mask, const CBitmap32* bitmap, int32_t maskKind,
                  uint32_t tolerance) const;
    // The mask a frame tests against (frame wrapped into the mask count), or null without masks.
    const uint8_t* MaskFor(int32_t frame) const;

    // ---- precise collision (sprite_collision.cpp); boxes are the instances' boxes ----
    // Unpacks the masks and answers a test that needs no scan (1 true, 0 false), or -1 with
    // the frame's mask set.
    int StartMaskTest(int32_t frame, const uint8_t** mask);
    bool CollisionPoint(int32_t frame, int32_t x, int32_t y, float xscale, float yscale, float angle, int32_t px,
                        int32_t py);
    bool CollisionRectangle(int32_t frame, const BoundingBox& box, int32_t x, int32_t y, float xscale,
                            float yscale, float angle, const BoundingBox& rect);
    bool CollisionEllipse(int32_t frame, const BoundingBox& box, int32_t x, int32_t y, float xscale, float yscale,
                          float angle, const BoundingBox& rect);
    bool CollisionLine(int32_t frame, const BoundingBox& box, int32_t x, int32_t y, float xscale, float yscale,
                       float angle, int32_t x1, int32_t y1, int32_t x2, int32_t y2);
    bool PreciseCollision(int32_t frame1, const BoundingBox& box1, int32_t x1, int32_t y1, float xscale1,
                          float yscale1, float angle1, CSprite* other, int32_t frame2, const BoundingBox& box2,
                          int32_t x2, int32_t y2, float xscale2, float yscale2, float angle2);

    // ---- drawing (sprite_draw.cpp); angles in degrees, colours 0x00BBGGRR ----
    void SpriteDraw(int32_t frame, float x, float y, float xscale, float yscale, float angle, uint32_t colour,
                    float alpha);
    void SpriteDrawSimple(int32_t frame, float x, float y);
    void DrawStretched(int32_t frame, float x, float y, float width, float height, uint32_t colour, float alpha);
    void DrawPart(int32_t frame, float left, float top, float width, float height, float x, float y, float xscale,
                  float yscale, uint32_t colour, float alpha);
    void DrawGeneral(int32_t frame, float left, float top, float width, float height, float x, float y,
                     float xscale, float yscale, float angle, uint32_t c1, uint32_t c2, uint32_t c3, uint32_t c4,
                     float alpha);
    void DrawTiled(int32_t frame, float x, float y, float xscale, float yscale, bool htile, bool vtile,
                   float areaLeft, float areaTop, float areaWidth, float areaHeight, uint32_t colour, float alpha);
    void DrawPos(int32_t frame, float x1, float y1, float x2, float y2, float x3, float y3, float x4, float y4,
                 uint32_t colour, float alpha);

    // ---- vector sprites (vector_sprite.cpp, vector_draw.cpp, vector_shape.cpp) ----
    // Builds the vector records from at most `length` bytes of shape data and sets the size,
    // frame count, box, origin, culling radius and masks; false with `why` for damaged data.
    bool ReadVectorData(const uint8_t* bytes, size_t length, int32_t xo, int32_t yo, char* why, size_t whySize);
    // A ".qns" file (save area, then bundle); the sprite becomes a vector sprite. False when
    // the file is in neither place or its data are damaged.
    bool LoadVectorFile(const char* path, int32_t xo, int32_t yo);
    void FreeVectorData();
    void DrawVectorFrame(int32_t frame, float xo, float yo, float x, float y, float xscale, float yscale, float angle,
                         uint32_t colour, float alpha);
    void DrawTiledVector(int32_t frame, float x, float y, float xscale, float yscale, bool htile, bool vtile,
                         float areaLeft, float areaTop, float areaWidth, float areaHeight, uint32_t colour,
                         float alpha);
    void DrawSubshape(const VectorSubshape& s, const CMatrix& transform, const CMatrix& fillBase, const int32_t a[4],
                      const int32_t b[4], bool antiAlias);
    // draw_shape: -1 opens a replay, -2 closes it, any other id draws the first item of that id.
    void DrawShape(int32_t id, int32_t depth, int32_t clipDepth, float x, float y, float xscale, float yscale,
                   float angle, uint32_t colour, uint32_t colour2, float alpha);
    // collision_shape: the point inside the fill triangles of the first item of that id.
    bool CollisionShape(int32_t id, float x, float y, float angle, float xscale, float yscale, float px, float py);

    // ---- the record ----
    int32_t bboxMode = 0;                  // 0 automatic, 1 full image, 2 manual
    int32_t bboxLeft = 0, bboxTop = 0, bboxRight = 0, bboxBottom = 0;   // inclusive image pixels
    int32_t frameCount = 0;                // 0x7FFFFFFF for a skeleton sprite
    int32_t width = 1, height = 1;
    int32_t xOrigin = 0, yOrigin = 0;
    int32_t cullRadius = 0;                // origin to the farthest corner, rounded up
    bool precise = true;                   // collisions test the masks pixel by pixel
    bool rotatedBox = false;               // collisions test the rotated rectangles
    bool masksBuilt = false;
    bool transparent = true;
    bool smooth = false;
    bool preload = true;
    bool ownsEntries = false;              // the entries were made here (run-time frames)
    int32_t maskCount = 0;
    uint8_t** masks = nullptr;             // width x height bytes each, non-zero = solid
    int32_t bitmapCount = 0;
    CBitmap32** bitmaps = nullptr;         // run-time frames, owned
    int32_t textureCount = 0;
    int32_t* textures = nullptr;           // one slot per run-time frame; -1 = none
    int32_t entryCount = 0;
    TexturePageEntry** entries = nullptr;  // in the game file, or owned (ownsEntries)
    const char* name = nullptr;            // the table's text
    int32_t storedMaskCount = 0;
    const uint8_t* storedMasks = nullptr;  // bit-packed, in the game file
    int32_t storedMaskWidth = 0, storedMaskHeight = 0;   // the size they were stored for
    float playbackSpeed = 30.0f;
    int32_t playbackSpeedType = 0;
    int32_t kind = kSpriteBitmap;
    bool vectorFromFile = false;
    VectorData* vector = nullptr;          // vector sprites' items and timeline, owned
    CSkeletonSprite* skeleton = nullptr;   // skeleton sprites' data, owned
};

// Wraps a into [0, b) (a itself when b <= 0).
float PositiveFmod(float a, float b);

// Culling radius of a w x h image with its origin: the distance to the farthest corner,
// rounded up (squares in 64-bit, sums in single precision).
int32_t Sprite_CullRadius(int32_t width, int32_t height, int32_t xOrigin, int32_t yOrigin);

// How many times smaller than drawn an entry's page holds its image (at least 1).
int32_t Sprite_PageRatio(const TexturePageEntry* e);

// Wraps a frame into 0 .. count - 1 (count above 0).
inline int32_t Sprite_WrapFrame(int32_t frame, int32_t count)
{
    int32_t f = frame % count;
    return f < 0 ? f + count : f;
}
