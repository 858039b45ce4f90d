// Reading the attachments of a skin entry: regions, meshes (weighted or not), linked meshes
// sharing a source mesh's geometry, bounding boxes, paths, points and clipping polygons. Every
// count, bone index and triangle index is checked against what it names before anything
// uses it; a mesh's coordinates are kept over its image until every skin is read, then turned
// into page coordinates through its region's packing.
#include <memory>

#include "assets/skeleton/json_read.h"

namespace skjson {

namespace {

constexpr size_t kMaxVertices = 65536;   // triangle indices are 16-bit
// A clipping polygon is cut into convex pieces every frame and every triangle drawn under it is
// cut by each piece: larger ones would stall a frame.
constexpr size_t kMaxClipVertices = 256;

// `count` vertices: x, y each (unweighted), or per vertex a bone count and that many groups
// of bone index, x, y and weight.
void ReadVertices(const SkData* d, SkAttachment* a, json_object* o, size_t count, const std::string& name)
{
    std::vector<float> v = Floats(Get(o, "vertices"));
    if (count > kMaxVertices)
        throw Fail{name + ": too many vertices"};
    a->worldLength = int32_t(count * 2);
    if (v.size() == count * 2) {
        a->vertices = std::move(v);
        return;
    }
    const Fail bad{name + ": its weighted vertices do not match its vertex count or bones"};
    size_t i = 0;
    for (size_t vertex = 0; vertex < count; ++vertex) {
        if (i >= v.size())
            throw bad;
        const float n = v[i++];
        if (!(n >= 1 && n <= 1024 && n == float(int32_t(n))) || i + size_t(n) * 4 > v.size())
            throw bad;
        a->bones.push_back(int32_t(n));
        for (int32_t e = 0; e < int32_t(n); ++e, i += 4) {
            const float bone = v[i];
            if (!(bone >= 0 && bone < float(d->bones.size()) && bone == float(int32_t(bone))))
                throw bad;
            a->bones.push_back(int32_t(bone));
            a->vertices.insert(a->vertices.end(), {v[i + 1], v[i + 2], v[i + 3]});
        }
    }
    if (i != v.size())
        throw bad;
}

const SkAtlasRegion* Region(const SkAtlas* atlas, const std::string& path, const std::string& name, const char* kind)
{
    const SkAtlasRegion* r = atlas ? atlas->Find(path) : nullptr;
    if (r == nullptr)
        throw Fail{"Region not found in atlas: " + path + " (" + kind + " attachment: " + name + ")"};
    return r;
}

size_t VertexCount(json_object* o)
{
    const int32_t n = Int(o, "vertexCount", -1);
    return n < 0 ? Len(Get(o, "vertices")) / 2 : size_t(n);
}

}  // namespace

SkAttachment* ReadAttachment(const SkData* d, int32_t slot, const std::string& name, json_object* o,
                             const SkAtlas* atlas, std::vector<PendingLink>* links)
{
    const std::string type = Str(o, "type", "region");
    const std::string path = Str(o, "path", Str(o, "name", name.c_str()).c_str());
    auto a = std::make_unique<SkAttachment>();
    a->name = name;
    if (type == "region") {
        a->kind = kSkRegion;
        a->x = Num(o, "x", 0), a->y = Num(o, "y", 0);
        a->scaleX = Num(o, "scaleX", 1), a->scaleY = Num(o, "scaleY", 1);
        a->rotation = Num(o, "rotation", 0);
        a->width = Num(o, "width", 32), a->height = Num(o, "height", 32);
        a->region = Region(atlas, path, name, "region");
        SkRegion_UpdateOffset(a.get());
    } else if (type == "mesh") {
        a->kind = kSkMesh;
        a->meshUVs = Floats(Get(o, "uvs"));
        if (a->meshUVs.size() % 2 != 0)
            throw Fail{"mesh " + name + ": its coordinates do not pair up"};
        const size_t verts = a->meshUVs.size() / 2;
        ReadVertices(d, a.get(), o, verts, "mesh " + name);
        json_object* tri = Get(o, "triangles");
        if (Len(tri) % 3 != 0)
            throw Fail{"mesh " + name + ": its triangle indices are not whole triangles"};
        for (size_t i = 0; i < Len(tri); ++i) {
            const int64_t k = json_object_get_int64(At(tri, i));
            if (k < 0 || uint64_t(k) >= verts)
                throw Fail{"mesh " + name + ": triangle index " + std::to_string(k) + " is not one of its vertices"};
            a->triangles.push_back(uint16_t(k));
        }
        a->region = Region(atlas, path, name, "mesh");
    } else if (type == "linkedmesh") {
        a->kind = kSkMesh;
        a->region = Region(atlas, path, name, "linked mesh");
        links->push_back({a.get(), slot, Str(o, "skin"), Str(o, "parent"), Bool(o, "deform", true)});
    } else if (type == "boundingbox" || type == "clipping") {
        a->kind = type == "clipping" ? kSkClipping : kSkBoundingBox;
        const size_t count = VertexCount(o);
        if (a->kind == kSkClipping && count > kMaxClipVertices)
            throw Fail{"clipping " + name + ": more than " + std::to_string(kMaxClipVertices) + " corners"};
        ReadVertices(d, a.get(), o, count, type + " " + name);
        if (a->kind == kSkClipping && HasStr(o, "end")) {
            a->endSlot = d->FindSlot(Str(o, "end"));
            if (a->endSlot < 0)
                throw Fail{"Clipping end slot not found: " + Str(o, "end")};
        }
    } else if (type == "path") {
        a->kind = kSkPath;
        a->closed = Bool(o, "closed", false);
        a->constantSpeed = Bool(o, "constantSpeed", true);
        const size_t count = VertexCount(o);
        ReadVertices(d, a.get(), o, count, "path " + name);
        a->lengths = Floats(Get(o, "lengths"));
        // Per knot an in-handle, the knot and an out-handle; one curve between knots, and
        // one back to the first when closed. A length per curve; exports may give one per
        // knot either way, an open path's last then belonging to no curve.
        const size_t knots = count / 3, curves = a->closed ? knots : knots - 1;
        if (count % 3 != 0 || knots < (a->closed ? 1u : 2u) || a->lengths.size() < curves || a->lengths.size() > knots)
            throw Fail{"path " + name + ": its vertices are not whole knots or its lengths do not match its curves"};
    } else if (type == "point") {
        a->kind = kSkPoint;
        a->x = Num(o, "x", 0), a->y = Num(o, "y", 0);
        a->rotation = Num(o, "rotation", 0);
    } else {
        return nullptr;   // kinds this layer neither draws nor poses
    }
    return a.release();
}

void FinishMeshes(SkData* d, std::vector<PendingLink>* links)
{
    for (const PendingLink& link : *links) {
        const SkSkin* skin = link.skin.empty() ? d->defaultSkin : d->FindSkin(link.skin);
        const SkAttachment* source = skin ? skin->Find(link.slot, link.parent) : nullptr;
        if (source == nullptr || source->kind != kSkMesh || source->worldLength == 0)
            throw Fail{"Parent mesh not found: " + link.parent};
        SkAttachment& m = *link.mesh;
        m.bones = source->bones;
        m.vertices = source->vertices;
        m.worldLength = source->worldLength;
        m.meshUVs = source->meshUVs;
        m.triangles = source->triangles;
        m.deformSource = link.deform ? SkAttachment_DeformSource(source) : nullptr;
    }
    links->clear();
    for (SkSkin* skin : d->skins)
        for (SkSkinEntry& e : skin->entries) {
            SkAttachment& m = *e.attachment;
            if (m.kind != kSkMesh)
                continue;
            // Coordinates over the original image, through the packed part (whitespace
            // stripped) to the page.
            const SkAtlasRegion& r = *m.region;
            const float W = float(r.originalWidth), H = float(r.originalHeight);
            const float w = float(r.width), h = float(r.height);
            for (size_t i = 0; i + 1 < m.meshUVs.size(); i += 2) {
                const float s = w > 0 ? (m.meshUVs[i] * W - r.offsetX) / w : m.meshUVs[i];
                const float t = h > 0 ? (m.meshUVs[i + 1] * H - (H - r.offsetY - h)) / h : m.meshUVs[i + 1];
                SkRegion_PageUV(r, s, t, &m.meshUVs[i], &m.meshUVs[i + 1]);
            }
        }
}

}  // namespace skjson
