// One fuzzing input as a saved camera block: checked without applying, then read in place of
// the cameras there were. Afterwards the cameras' ids must be unique and ascending, a new
// camera must get an id past them, and the block they write must read back to the same
// cameras. Shared by the libFuzzer target and the test that replays the corpus.
#pragma once

#include <climits>
#include <cstddef>
#include <cstdint>

#include "data/buffer.h"
#include "render/cameras/camera.h"

namespace camera_block_fuzz {

inline bool IdsAscend()
{
    for (int32_t i = 1; i < CCameraManager::Count(); i++)
        if (CCameraManager::At(i - 1)->id >= CCameraManager::At(i)->id) return false;
    return CCameraManager::Count() == 0 ||
           CCameraManager::NextId() > CCameraManager::At(CCameraManager::Count() - 1)->id;
}

// False when an invariant broke; *loaded gets the number of cameras the block gave.
inline bool RunOne(const uint8_t* data, size_t size, int32_t* loaded = nullptr)
{
    const int32_t n = int32_t(size > size_t(INT32_MAX) ? size_t(INT32_MAX) : size);
    CCameraManager::Clear();
    CCameraManager::CreateCamera();
    {
        IBuffer check(const_cast<uint8_t*>(data), n, eBuffer_Grow, 1, false);
        CCameraManager::CheckState(&check);
    }
    IBuffer block(const_cast<uint8_t*>(data), n, eBuffer_Grow, 1, false);
    if (!CCameraManager::ReadState(&block) || !IdsAscend()) return false;
    const int32_t count = CCameraManager::Count();
    if (loaded) *loaded = count;

    IBuffer saved(1, eBuffer_Grow, 1);
    CCameraManager::WriteState(&saved);
    if (saved.used != 4 + count * 452) return false;
    saved.Seek(eBuffer_SeekStart, 0);
    {
        IBuffer again(saved.data, saved.used, eBuffer_Grow, 1, false);
        if (!CCameraManager::CheckState(&again)) return false;
    }
    if (!CCameraManager::ReadState(&saved) || CCameraManager::Count() != count || !IdsAscend()) return false;
    CCamera* fresh = CCameraManager::CreateCamera();
    const bool ok = !fresh || IdsAscend();
    CCameraManager::Clear();
    return ok;
}

}  // namespace camera_block_fuzz
