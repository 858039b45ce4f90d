// Reading the editor's texture-atlas text: pages (a name line, then "key: value" lines) and
// their regions (a name line, then indented "key: value" lines), blank lines between pages.
// Both the older keys (xy, size, orig, offset) and the newer ones (bounds, offsets) are
// understood; keys this layer has no use for are skipped. A region may be stored turned (the
// packer's "rotate"): its size stays the upright image's, its footprint on the page is turned.
#include <cstdlib>
#include <string>

#include "assets/skeleton/runtime.h"

SkTextureHooks g_SkTextureHooks = {nullptr, nullptr};

namespace {

std::string Trim(const std::string& s)
{
    size_t a = 0, b = s.size();
    while (a < b && (s[a] == ' ' || s[a] == '\t' || s[a] == '\r'))
        ++a;
    while (b > a && (s[b - 1] == ' ' || s[b - 1] == '\t' || s[b - 1] == '\r'))
        --b;
    return s.substr(a, b - a);
}

// Up to four comma-separated integers of a value; the count read.
int Ints(const std::string& value, int32_t out[4])
{
    int n = 0;
    const char* p = value.c_str();
    while (n < 4 && *p) {
        char* end = nullptr;
        const long v = std::strtol(p, &end, 10);
        if (end == p)
            break;
        out[n++] = int32_t(v < -1000000 ? -1000000 : v > 1000000 ? 1000000 : v);
        p = end;
        while (*p == ',' || *p == ' ')
            ++p;
    }
    return n;
}

void FinishRegion(SkAtlasRegion* r)
{
    const SkAtlasPage* page = r->page;
    if (r->originalWidth == 0 && r->originalHeight == 0) {
        r->originalWidth = r->width;
        r->originalHeight = r->height;
    }
    if (page->width <= 0 || page->height <= 0)
        return;
    const float pw = float(page->width), ph = float(page->height);
    const bool sideways = r->degrees == 90 || r->degrees == 270;
    r->u = float(r->x) / pw;
    r->v = float(r->y) / ph;
    r->u2 = float(r->x + (sideways ? r->height : r->width)) / pw;
    r->v2 = float(r->y + (sideways ? r->width : r->height)) / ph;
}

// "true" (a quarter turn), "false", or degrees; anything else is stored upright.
int32_t Degrees(const std::string& value)
{
    if (value == "true")
        return 90;
    char* end = nullptr;
    const long d = std::strtol(value.c_str(), &end, 10);
    return end != value.c_str() && *end == 0 && (d == 90 || d == 180 || d == 270) ? int32_t(d) : 0;
}

}  // namespace

void SkRegion_PageUV(const SkAtlasRegion& r, float s, float t, float* u, float* v)
{
    const float du = r.u2 - r.u, dv = r.v2 - r.v;
    switch (r.degrees) {
    case 90:
        *u = r.u + t * du, *v = r.v2 - s * dv;
        return;
    case 180:
        *u = r.u2 - s * du, *v = r.v2 - t * dv;
        return;
    case 270:
        *u = r.u2 - t * du, *v = r.v + s * dv;
        return;
    default:
        *u = r.u + s * du, *v = r.v + t * dv;
        return;
    }
}

SkAtlas::~SkAtlas()
{
    for (SkAtlasRegion* r : regions)
        delete r;
    for (SkAtlasPage* p : pages)
        delete p;
}

const SkAtlasRegion* SkAtlas::Find(const std::string& name) const
{
    for (const SkAtlasRegion* r : regions)
        if (r->name == name)
            return r;
    return nullptr;
}

SkAtlas* SkAtlas_Read(const char* text, size_t length, std::string* error)
{
    if (text == nullptr) {
        *error = "no atlas text";
        return nullptr;
    }
    auto* atlas = new SkAtlas;
    SkAtlasPage* page = nullptr;
    SkAtlasRegion* region = nullptr;
    size_t at = 0;
    while (at <= length) {
        size_t end = at;
        while (end < length && text[end] != '\n')
            ++end;
        const std::string raw(text + at, end - at);
        at = end + 1;
        const std::string line = Trim(raw);
        if (line.empty()) {
            if (region)
                FinishRegion(region);
            page = nullptr;
            region = nullptr;
            continue;
        }
        const size_t colon = line.find(':');
        if (colon == std::string::npos) {
            if (region)
                FinishRegion(region);
            region = nullptr;
            if (page == nullptr) {
                page = new SkAtlasPage;
                page->name = line;
                atlas->pages.push_back(page);
                // The page's texture is made as soon as the page is named, so its size is known
                // to the regions that follow.
                if (g_SkTextureHooks.create)
                    g_SkTextureHooks.create(page);
            } else {
                region = new SkAtlasRegion;
                region->name = line;
                region->page = page;
                atlas->regions.push_back(region);
            }
            continue;
        }
        if (page == nullptr)
            continue;   // header keys before the first page
        const std::string key = Trim(line.substr(0, colon)), value = Trim(line.substr(colon + 1));
        int32_t v[4] = {};
        const int n = Ints(value, v);
        if (region == nullptr) {
            if (key == "size" && n == 2 && page->width <= 0) {
                page->width = v[0];
                page->height = v[1];
            }
            continue;
        }
        if (key == "rotate")
            region->degrees = Degrees(value);
        else if (key == "xy" && n == 2)
            region->x = v[0], region->y = v[1];
        else if (key == "size" && n == 2)
            region->width = v[0], region->height = v[1];
        else if (key == "bounds" && n == 4)
            region->x = v[0], region->y = v[1], region->width = v[2], region->height = v[3];
        else if (key == "orig" && n == 2)
            region->originalWidth = v[0], region->originalHeight = v[1];
        else if (key == "offset" && n == 2)
            region->offsetX = float(v[0]), region->offsetY = float(v[1]);
        else if (key == "offsets" && n == 4)
            region->offsetX = float(v[0]), region->offsetY = float(v[1]), region->originalWidth = v[2],
            region->originalHeight = v[3];
    }
    if (region)
        FinishRegion(region);
    if (atlas->pages.empty()) {
        *error = "the atlas names no page";
        SkAtlas_Release(atlas, true);
        return nullptr;
    }
    return atlas;
}

void SkAtlas_Release(SkAtlas* atlas, bool disposeTextures)
{
    if (atlas == nullptr)
        return;
    if (disposeTextures && g_SkTextureHooks.dispose)
        for (SkAtlasPage* p : atlas->pages)
            g_SkTextureHooks.dispose(p);
    delete atlas;
}
