// One fuzzing input as the achievement cache file: the bytes are read into a queue, the queue
// written back and read again, and the second queue must equal the first (kind, name and value
// of every record, at most 2,049). Shared by the libFuzzer target and the corpus replay.
#pragma once

#include <cstddef>
#include <cstdint>

#include "services/achievements.h"

namespace achievement_fuzz {

inline void RunOne(const uint8_t* data, size_t size)
{
    const std::vector<AchievementReport> first = Achievement_Decode(data, size);
    const std::vector<uint8_t> saved = Achievement_Encode(first);
    const std::vector<AchievementReport> again = Achievement_Decode(saved.data(), saved.size());
    if (first.size() > size_t(kAchievementQueueMax) || again.size() != first.size())
        __builtin_trap();
    for (size_t i = 0; i < first.size(); ++i)
        if (first[i].kind != again[i].kind || first[i].name != again[i].name || first[i].value != again[i].value)
            __builtin_trap();
}

}  // namespace achievement_fuzz
