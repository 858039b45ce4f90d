// Skeleton sprites' data and drawing: loading an atlas and JSON pair from files or a game
// file's block (its texts unscrambled into copies), page textures, the frame rate, the
// bounds' lines, and the draws of sprites, times, other instances' states and collisions
// (the skeleton itself goes to the batch in skeleton_draw.cpp).
#include "assets/skeleton_sprite.h"

#include <cmath>
#include <cstring>
#include <vector>

#include "assets/image_file.h"
#include "assets/skeleton_scramble.h"
#include "core/system/console.h"
#include "core/memory/memory.h"
#include "render/images/image_decode.h"
#include "render/draw/primitives.h"
#include "render/draw/texture_slots.h"
#include "render/backend/textures.h"

// Loads skeleton sprites and draws them by posing a state. Both ways of loading read the atlas
// first, which creates the page textures through the installed hooks, and then the JSON against
// that atlas; s_pending tells the hooks whether the image comes from memory or from a file. The
// draws pick an animation and usually a skin, set the pose, and only then hand over the skeleton
// or its bounds. They work on an instance's own state or on a temporary one. The callbacks in this
// link start as null, so each is tested before it is called.
SkeletonWorldLink g_SkeletonWorldLink = {nullptr, nullptr, nullptr, nullptr, nullptr};

namespace {

// The page image every page of the atlas being read takes (game-file skeletons), or none.
struct PendingTexture {
    // Borrowed, not owned: it points into the block given to the constructor. Null sends
    // CreatePageTexture to the files instead.
    const uint8_t* png = nullptr;
    size_t length = 0;
    int32_t width = 0, height = 0;
} s_pending;

// Decodes a PNG and uploads it as the page's texture. When decoding fails the page is left as it
// was, and reading the atlas carries on.
void PageTexture(SkAtlasPage* page, const uint8_t* png, size_t length, int32_t width, int32_t height)
{
    if (png == nullptr || length == 0)
        return;
    int w = 0, h = 0;
    uint32_t* px = ReadPNGFromMemory(png, length, &w, &h, false);
    if (px != nullptr && w > 0 && h > 0) {
        // The size is in bytes at four per pixel, so a 64 by 32 image passes 8192. The
        // multiplication is done in size_t to keep large images from overflowing int.
        page->texture = GR_Texture_CreateFromPixels(w, h, reinterpret_cast<const uint8_t*>(px),
                                                    size_t(w) * size_t(h) * 4);
        const PlatformTexture* t = GR_Texture_GetPlatformTexture(page->texture);
        // The serial identifies this very texture, so that a later one in the same slot can be
        // told apart.
        page->serial = t ? t->serial : 0;
        // A size given by the caller wins over the decoded one; zero or less means the image's own
        // size is used.
        page->width = width > 0 ? width : w;
        page->height = height > 0 ? height : h;
    }
    // Releases the decoder's pixels, so it has to come after the upload. It runs when decoding
    // failed as well.
    FreePNGData();
}

void CreatePageTexture(SkAtlasPage* page)
{
    // With a pending image, each page of the atlas gets that same image and the page's name is not
    // used as a path.
    if (s_pending.png != nullptr) {
        PageTexture(page, s_pending.png, s_pending.length, s_pending.width, s_pending.height);
        return;
    }
    size_t size = 0;
    uint8_t* bytes = ImageFile_Read(page->name.c_str(), &size);
    // A missing image file is not an error here: the page stays without a texture and loading
    // continues.
    if (bytes == nullptr)
        return;
    PageTexture(page, bytes, size, 0, 0);
    MEMORY_FREE(bytes);
}

void DisposePageTexture(SkAtlasPage* page)
{
    if (page->texture >= 0)
        GR_Texture_Free(page->texture);
    // Resetting the id makes a second call harmless, as the texture is then not freed twice.
    page->texture = -1;
}

}  // namespace

// Both constructors call this before anything is read, because the page textures are created while
// SkAtlas_Read runs.
void Skeleton_InstallTextureHooks() { g_SkTextureHooks = {CreatePageTexture, DisposePageTexture}; }

int32_t Skeleton_FrameRate()
{
    // Falls back to 30 frames per second while no frame rate callback is set.
    return g_SkeletonWorldLink.frameRate ? g_SkeletonWorldLink.frameRate() : 30;
}

int32_t Skeleton_FrameCount(const SkAnimation* a)
{
    if (a == nullptr)
        return 0;
    // The half rounds to the nearest frame: at rate 30, 0.99 seconds is 29.7 frames and counts as
    // 30.
    const float f = float(Skeleton_FrameRate()) * a->duration + 0.5f;
    // 2147483520 is the largest float below 2^31, so anything from there up is clamped before the
    // cast could overflow. A negative or NaN value fails both comparisons and gives 0.
    return f >= 2147483520.0f ? INT32_MAX : f > 0 ? int32_t(f) : 0;
}

// ---- loading ----

CSkeletonSprite::CSkeletonSprite(const char* path)
{
    Skeleton_InstallTextureHooks();
    const char* slash = nullptr;
    // Finds the last separator of either kind. "art/hero.json" splits into the directory "art/",
    // slash included, and the base "hero".
    for (const char* p = path; p && *p; ++p)
        if (*p == '/' || *p == '\\')
            slash = p;
    // A bare file name is its own base name in the current directory.
    const std::string directory = slash ? std::string(path, size_t(slash - path) + 1) : std::string();
    std::string base = slash ? std::string(slash + 1) : std::string(path ? path : "");
    // Only the last extension is dropped, so "hero.v2.json" gives the base "hero.v2". Load then
    // adds its own extensions, whichever of the two files was named.
    const size_t dot = base.rfind('.');
    if (dot != std::string::npos)
        base.resize(dot);
    Load(base.c_str(), directory.c_str());
}

bool CSkeletonSprite::Load(const char* base, const char* directory)
{
    // Clears any pending image, so that the pages of this atlas are read from their files.
    s_pending = PendingTexture{};
    const std::string atlasName = std::string(directory) + base + ".atlas";
    const std::string jsonName = std::string(directory) + base + ".json";
    size_t atlasSize = 0, jsonSize = 0;
    uint8_t* atlasText = ImageFile_Read(atlasName.c_str(), &atlasSize);
    uint8_t* jsonText = ImageFile_Read(jsonName.c_str(), &jsonSize);
    bool ok = false;
    // Both files are needed. If either cannot be read, the result is false with no console
    // message; a parse failure prints the error.
    if (jsonText && atlasText) {
        atlas = SkAtlas_Read(reinterpret_cast<const char*>(atlasText), atlasSize, &error);
        if (atlas) {
            if (!atlas->regions.empty())
                DebugConsole->Output("First region name: %s, x: %d, y: %d\n", atlas->regions[0]->name.c_str(),
                                     atlas->regions[0]->x, atlas->regions[0]->y);
            DebugConsole->Output("First page name: %s, size: %d, %d\n", atlas->pages[0]->name.c_str(),
                                 atlas->pages[0]->width, atlas->pages[0]->height);
            // The atlas has to exist by now, since the attachments in the JSON are resolved to its
            // regions.
            data = SkData_ReadJson(reinterpret_cast<const char*>(jsonText), jsonSize, atlas, &error);
        }
        if (data) {
            if (data->defaultSkin)
                DebugConsole->Output("Default skin name: %s\n", data->defaultSkin->name.c_str());
            ok = true;
        } else {
            DebugConsole->Output("Error: %s\n", error.c_str());
        }
    }
    // The texts are freed as soon as they are parsed, so neither the atlas nor the data may keep
    // pointers into them.
    MEMORY_FREE(atlasText);
    MEMORY_FREE(jsonText);
    return ok;
}

CSkeletonSprite::CSkeletonSprite(const uint8_t* bytes, int32_t jsonLength, int32_t atlasLength,
                                 int32_t textureLength, int32_t width, int32_t height)
{
    Skeleton_InstallTextureHooks();
    // The block holds the JSON, the atlas and the PNG back to back. With lengths 100 and 50, the
    // PNG starts at byte 150. This must be set before SkAtlas_Read, which asks for the page
    // textures.
    s_pending = {bytes + size_t(jsonLength) + size_t(atlasLength), size_t(textureLength), width, height};
    // The texts are unscrambled into copies: the loaded file stays as it was read.
    std::vector<uint8_t> json(bytes, bytes + jsonLength), atlasText(bytes + jsonLength,
                                                                     bytes + jsonLength + atlasLength);
    // Two separate calls, because the key starts again at the first byte of each text.
    Skeleton_ScrambleText(json.data(), json.size());
    Skeleton_ScrambleText(atlasText.data(), atlasText.size());
    atlas = SkAtlas_Read(reinterpret_cast<const char*>(atlasText.data()), atlasText.size(), &error);
    if (atlas)
        data = SkData_ReadJson(reinterpret_cast<const char*>(json.data()), json.size(), atlas, &error);
    // The pending image points into the caller's block, so it is dropped once the reading is done.
    s_pending = PendingTexture{};
}

void Skeleton_ForgetData(const SkData* data);

CSkeletonSprite::~CSkeletonSprite()
{
    // Runs while the data still exist. They are then deleted before the atlas, because their
    // attachments point at its regions.
    Skeleton_ForgetData(data);
    delete data;
    SkAtlas_Release(atlas, true);
}

// ---- drawing ----

void Skeleton_DrawBounds(const SkBounds& b)
{
    // The four lines trace the box around all the polygons, and the loop below adds the outline of
    // each one.
    GR_Draw_Line(b.minX, b.minY, b.minX, b.maxY);
    GR_Draw_Line(b.minX, b.maxY, b.maxX, b.maxY);
    GR_Draw_Line(b.maxX, b.maxY, b.maxX, b.minY);
    GR_Draw_Line(b.maxX, b.minY, b.minX, b.minY);
    for (const SkPolygon& p : b.polygons) {
        const size_t n = p.points.size() / 2;
        if (p.points.size() <= 1)
            continue;
        for (size_t i = 0; i < n; ++i) {
            // The modulo joins the last point to the first: with 4 points, i = 3 gives j = 0 and
            // closes the outline.
            const size_t j = (i + 1) % n;
            GR_Draw_Line(p.points[i * 2], p.points[i * 2 + 1], p.points[j * 2], p.points[j * 2 + 1]);
        }
    }
}

void CSkeletonSprite::DrawFrame(int32_t frame, float x, float y, float xscale, float yscale, float angle,
                                uint32_t colour, float alpha)
{
    CInstance* current = g_SkeletonWorldLink.drawingInstance ? g_SkeletonWorldLink.drawingInstance() : nullptr;
    CSkeletonInstance* state = current && g_SkeletonWorldLink.stateOf ? g_SkeletonWorldLink.stateOf(current) : nullptr;
    // With no instance drawing, or none that has a state, a temporary state is used: a null caller
    // makes Draw create one.
    if (state == nullptr) {
        Draw(nullptr, nullptr, frame, x, y, xscale, yscale, angle, colour, alpha, nullptr);
        return;
    }
    // A state without a skeleton draws nothing; it does not fall back to a temporary one.
    if (state->skeleton == nullptr)
        return;
    // The hold covers the pose and the draw and must be matched by the release, so nothing in
    // between may return early.
    Skeleton_Hold(state);
    state->SetPose(frame, x, y, xscale, yscale, angle, current);
    // Tested again, because SetPose ran with the drawing instance since the first test.
    if (state->skeleton) {
        Skeleton_DrawSkeleton(state->skeleton, colour, alpha);
        if (state->drawCollision && state->bounds)
            Skeleton_DrawBounds(*state->bounds);
    }
    Skeleton_Release(state);
}

namespace {

// Track 0 takes the named animation (or the first) unless it already plays it.
void PickAnimation(CSkeletonInstance* s, const char* name, bool compare)
{
    const SkData* d = s->skeletonData;
    if (d == nullptr || s->state == nullptr)
        return;
    // A null name takes the first animation whatever compare says.
    if (name == nullptr) {
        if (!d->animations.empty())
            s->SetAnimationExt(d->animations[0]->name.c_str(), 0);
        return;
    }
    // An animation already on track 0 is left in place, so repeated draws do not set it anew each
    // time.
    if (compare && std::strcmp(s->GetAnimation(0), name) == 0)
        return;
    // An unknown name is dropped here, and the animation already on the track goes on.
    if (d->FindAnimation(name))
        s->SetAnimationExt(name, 0);
}

void PickSkin(CSkeletonInstance* s, const char* name, bool compare)
{
    if (s->skeleton == nullptr)
        return;
    if (name != nullptr) {
        // Returning here also skips the slot reset below, so attachments set by hand survive
        // repeated draws with the same skin.
        if (compare && std::strcmp(s->GetSkin(), name) == 0)
            return;
        SkSkeleton_SetSkinByName(s->skeleton, name);
    } else if (s->skeletonData->defaultSkin) {
        SkSkeleton_SetSkinByName(s->skeleton, s->skeletonData->defaultSkin->name.c_str());
    }
    // Reached for a null name too, even if there is no default skin, so such a draw resets the
    // slots each time.
    SkSkeleton_SetSlotsToSetupPose(s->skeleton);
}

}  // namespace

void CSkeletonSprite::Draw(const char* animation, const char* skin, int32_t frame, float x, float y, float xscale,
                           float yscale, float angle, uint32_t colour, float alpha, CInstance* caller)
{
    CSkeletonInstance* own = caller && g_SkeletonWorldLink.stateOf ? g_SkeletonWorldLink.stateOf(caller) : nullptr;
    // A caller's own state is used directly, so the animation, skin and pose chosen here stay on
    // it after the draw. Without one, a temporary state is built from this sprite and deleted at
    // the end.
    CSkeletonInstance* s = own ? own : new CSkeletonInstance(this);
    if (own)
        Skeleton_Hold(own);
    PickAnimation(s, animation, true);
    PickSkin(s, skin, true);
    // The pose comes after both picks, since it depends on the animation and on the attachments
    // the skin provides.
    s->SetPose(frame, x, y, xscale, yscale, angle, nullptr);
    Skeleton_DrawSkeleton(s->skeleton, colour, alpha);
    if (own)
        Skeleton_Release(own);
    else
        delete s;
}

void CSkeletonSprite::DrawTime(const char* animation, const char* skin, float time, float x, float y, float xscale,
                               float yscale, float angle, uint32_t colour, float alpha)
{
    // Always a temporary state, so no instance is changed. It poses by time rather than by frame
    // number.
    CSkeletonInstance s(this);
    PickAnimation(&s, animation, true);
    PickSkin(&s, skin, true);
    s.SetPoseTime(time, x, y, xscale, yscale, angle);
    Skeleton_DrawSkeleton(s.skeleton, colour, alpha);
}

void CSkeletonSprite::DrawCollision(const char* animation, int32_t frame, float x, float y, float xscale,
                                    float yscale, float angle)
{
    // No skin is picked, as only the bounds are drawn; the skeleton itself is not.
    CSkeletonInstance s(this);
    PickAnimation(&s, animation, true);
    s.SetPose(frame, x, y, xscale, yscale, angle, nullptr);
    if (s.bounds)
        Skeleton_DrawBounds(*s.bounds);
}

void CSkeletonSprite::DrawInstance(CSkeletonInstance* source, const char* animation, const char* skin,
                                   int32_t frame, float x, float y, float xscale, float yscale, float angle,
                                   uint32_t colour, float alpha)
{
    if (source == nullptr || source->skeleton == nullptr)
        return;
    // The work is done on a copy built on this sprite, so the source keeps its own animation, skin
    // and pose.
    CSkeletonInstance copy(this);
    copy.CopyFrom(source);
    if (copy.skeleton == nullptr)
        return;
    // Compare is false for both picks, so the animation and skin are applied even when the copied
    // state already has them.
    PickAnimation(&copy, animation, false);
    PickSkin(&copy, skin, false);
    copy.SetPose(frame, x, y, xscale, yscale, angle, nullptr);
    // Runs after the pose so that it has the last word on the slots. They are matched by name,
    // since this sprite may order its slots differently from the source's; a slot it lacks is
    // skipped.
    for (const SkSlot& from : source->skeleton->slots) {
        const int32_t i = SkSkeleton_FindSlotIndex(copy.skeleton, from.data->name);
        if (i < 0)
            continue;
        SkSlot& to = copy.skeleton->slots[size_t(i)];
        // A slot empty in the source is emptied here too, whatever the skin or animation put
        // there.
        if (from.attachment == nullptr) {
            SkSlot_SetAttachment(&to, nullptr);
            continue;
        }
        // Only custom attachments are carried over, and the copy's own object of that name is used
        // rather than the source's. For any other attachment the slot keeps what the picks and the
        // pose gave it.
        for (const SkAttachment* c : copy.customAttachments)
            if (c->name == from.attachment->name) {
                SkSlot_SetAttachment(&to, c);
                break;
            }
    }
    Skeleton_DrawSkeleton(copy.skeleton, colour, alpha);
}
