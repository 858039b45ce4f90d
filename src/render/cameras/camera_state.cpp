// The saved camera block: every camera's record behind a count, written through the save
// format's typed buffer items and read back in place of the cameras there were.
#include "render/cameras/camera.h"

#include "vm/values/value_save.h"

#include <algorithm>
#include <memory>
#include <vector>

namespace {

constexpr int64_t kRecordBytes = 448;                 // one camera's fields
constexpr int64_t kEntryBytes = 4 + kRecordBytes;     // with its present word

CMatrix* Matrices(CCamera& c, int i)
{
    CMatrix* all[6] = {&c.projMat, &c.viewMat, &c.viewProjMat, &c.invProjMat, &c.invViewMat, &c.invViewProjMat};
    return all[i];
}

// The count as read, cut to the entries the bytes left can hold, so that a huge count
// allocates nothing.
int32_t ReadCount(IValueBuffer* buffer, bool* fits)
{
    const int32_t count = ReadS32(buffer);
    const int64_t room = buffer->BytesLeft() / kEntryBytes;
    *fits = count >= 0 && count <= room;
    return count < 0 ? 0 : int32_t(std::min<int64_t>(count, room));
}

// The block's cameras in the order stored (none past the bytes left); false when an entry did
// not fit.
bool ReadCameras(IValueBuffer* buffer, std::vector<std::unique_ptr<CCamera>>* out)
{
    bool fits = true;
    const int32_t count = ReadCount(buffer, &fits);
    for (int32_t i = 0; i < count; i++) {
        if (buffer->BytesLeft() < 4) return false;
        if (!ReadS32AsBool(buffer)) continue;
        if (buffer->BytesLeft() < kRecordBytes) return false;
        auto camera = std::make_unique<CCamera>();
        camera->ReadState(buffer);
        if (out) out->push_back(std::move(camera));
    }
    return fits;
}

}  // namespace

void CCamera::WriteState(IValueBuffer* buffer) const
{
    WriteS32(buffer, id);
    CCamera& self = const_cast<CCamera&>(*this);
    for (int i = 0; i < 6; i++)
        for (float f : Matrices(self, i)->m) WriteF32(buffer, f);
    for (float f : {viewX, viewY, viewWidth, viewHeight, speedX, speedY, borderX, borderY, angle})
        WriteF32(buffer, f);
    for (int32_t n : {target, beginScript, endScript, updateScript}) WriteS32(buffer, n);
    WriteS32(buffer, is2D ? 1 : 0);
    WriteS32(buffer, changed ? 1 : 0);
}

void CCamera::ReadState(IValueBuffer* buffer)
{
    id = ReadS32(buffer);
    for (int i = 0; i < 6; i++)
        for (float& f : Matrices(*this, i)->m) f = ReadF32(buffer);
    for (float* f : {&viewX, &viewY, &viewWidth, &viewHeight, &speedX, &speedY, &borderX, &borderY, &angle})
        *f = ReadF32(buffer);
    for (int32_t* n : {&target, &beginScript, &endScript, &updateScript}) *n = ReadS32(buffer);
    is2D = ReadS32AsBool(buffer);
    changed = ReadS32AsBool(buffer);
}

void CCameraManager::WriteState(IValueBuffer* buffer)
{
    const int32_t count = Count();
    WriteS32(buffer, count);
    for (int32_t i = 0; i < count; i++) {
        WriteS32(buffer, 1);
        At(i)->WriteState(buffer);
    }
}

// Cameras with stored ids go in first, each at its place in id order (a repeated id is dropped);
// the ones saved without an id then get fresh ids past all of them.
bool CCameraManager::ReadState(IValueBuffer* buffer)
{
    while (Count() > 0) DestroyCamera(At(0)->id);
    std::vector<std::unique_ptr<CCamera>> loaded;
    ReadCameras(buffer, &loaded);
    std::stable_partition(loaded.begin(), loaded.end(), [](const auto& c) { return c->id != -1; });
    for (auto& camera : loaded)
        if (AddLoaded(camera.get())) camera.release();
    return true;
}

bool CCameraManager::CheckState(IValueBuffer* buffer) { return ReadCameras(buffer, nullptr); }
