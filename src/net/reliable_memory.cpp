// A receiver's memory of one sender's sequence numbers: a set with the order of arrival and of
// confirmation beside it, and a floor for what the bound made it fold.
#include "net/reliable_memory.h"

namespace {

// Sequence numbers wrap: a is at or below b when it lies less than half the range before it.
bool AtOrBelow(uint32_t a, uint32_t b) { return int32_t(a - b) <= 0; }

}  // namespace

bool RelyMemory::Knows(uint32_t number) const
{
    return (hasFloor_ && AtOrBelow(number, floor_)) || seen_.count(number) != 0;
}

void RelyMemory::Remember(uint32_t number)
{
    const uint64_t stamp = nextStamp_++;
    seen_[number] = Entry{stamp, false};
    arrival_.emplace_back(stamp, number);
    if (seen_.size() > kRelyMaxRemembered && !EvictOldestConfirmed())
        EvictOldest();
    Compact();
}

void RelyMemory::Confirm(uint32_t number, int64_t now)
{
    auto it = seen_.find(number);
    if (it == seen_.end() || it->second.confirmed)
        return;
    it->second.confirmed = true;
    confirmed_.emplace_back(now, number);
    Compact();
}

void RelyMemory::ForgetConfirmedBefore(int64_t cutoff)
{
    while (!confirmed_.empty() && confirmed_.front().first < cutoff) {
        Forget(confirmed_.front().second);
        confirmed_.pop_front();
    }
}

// Forgets a confirmed number; one that came again since and is not confirmed stays.
void RelyMemory::Forget(uint32_t number)
{
    auto it = seen_.find(number);
    if (it != seen_.end() && it->second.confirmed)
        seen_.erase(it);
}

void RelyMemory::Fold(uint32_t number)
{
    if (!hasFloor_ || !AtOrBelow(number, floor_))
        floor_ = number;
    hasFloor_ = true;
}

bool RelyMemory::EvictOldestConfirmed()
{
    while (!confirmed_.empty()) {
        const uint32_t number = confirmed_.front().second;
        confirmed_.pop_front();
        auto it = seen_.find(number);
        if (it != seen_.end() && it->second.confirmed) {
            seen_.erase(it);
            return true;
        }
    }
    return false;
}

void RelyMemory::EvictOldest()
{
    while (!arrival_.empty()) {
        const auto [stamp, number] = arrival_.front();
        arrival_.pop_front();
        auto it = seen_.find(number);
        if (it != seen_.end() && it->second.stamp == stamp) {
            seen_.erase(it);
            Fold(number);
            return;
        }
    }
}

// Drops the entries of numbers gone since, once they outnumber the live ones, so the two orders
// stay within twice the bound whatever the sender does.
void RelyMemory::Compact()
{
    const size_t limit = 2 * seen_.size() + 64;
    if (arrival_.size() > limit) {
        std::deque<std::pair<uint64_t, uint32_t>> kept;
        for (const auto& [stamp, number] : arrival_) {
            auto it = seen_.find(number);
            if (it != seen_.end() && it->second.stamp == stamp)
                kept.emplace_back(stamp, number);
        }
        arrival_.swap(kept);
    }
    if (confirmed_.size() > limit) {
        std::deque<std::pair<int64_t, uint32_t>> kept;
        for (const auto& [time, number] : confirmed_) {
            auto it = seen_.find(number);
            if (it != seen_.end() && it->second.confirmed)
                kept.emplace_back(time, number);
        }
        confirmed_.swap(kept);
    }
}
