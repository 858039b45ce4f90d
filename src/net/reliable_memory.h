// What the receiving side of the reliable-UDP layer remembers of one sender's sequence numbers,
// so that no copy of a datagram is delivered twice. A number is kept until its sender can send
// no more copies of it: an acknowledgement of ours that carried it was itself acknowledged (the
// sender had freed its record before it answered), and a margin for a copy still on the wire
// has passed since. At most kRelyMaxRemembered numbers are kept for one sender; past that the
// oldest confirmed one is forgotten, or, when none is confirmed, the oldest is folded into a
// floor: every number up to the floor (in sequence order) counts as received from then on, so
// a copy of an old datagram is still dropped, and a datagram numbered below it that never came
// is dropped too. Nothing is forgotten by time alone: a sender that stalls for any time and
// then resends still has its copies dropped.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <unordered_map>
#include <utility>

constexpr size_t kRelyMaxRemembered = 4096;

class RelyMemory {
public:
    // True when the number was received before (or lies at or below the floor).
    bool Knows(uint32_t number) const;
    // Remembers a number not known before; past the bound the oldest goes as above.
    void Remember(uint32_t number);
    // An acknowledgement of ours that carried the number was acknowledged, at the given time.
    void Confirm(uint32_t number, int64_t now);
    // Forgets the confirmed numbers whose confirmation came before the cutoff.
    void ForgetConfirmedBefore(int64_t cutoff);

    size_t Count() const { return seen_.size(); }
    // Nothing remembered and no floor: the sender can be forgotten without a copy coming through.
    bool Empty() const { return seen_.empty() && !hasFloor_; }

private:
    struct Entry {
        uint64_t stamp = 0;   // matches the entry's place in arrival_
        bool confirmed = false;
    };
    void Forget(uint32_t number);
    void Fold(uint32_t number);
    bool EvictOldestConfirmed();
    void EvictOldest();
    void Compact();

    std::unordered_map<uint32_t, Entry> seen_;
    // Numbers in the order they came and in the order they were confirmed, oldest first; an
    // entry whose number has gone since (or came again) is skipped when met.
    std::deque<std::pair<uint64_t, uint32_t>> arrival_;
    std::deque<std::pair<int64_t, uint32_t>> confirmed_;
    uint64_t nextStamp_ = 0;
    bool hasFloor_ = false;
    uint32_t floor_ = 0;
};
