// The contacts of one update: the listener pushes each notification into the stack, which
// merges the notifications of one fixture pair into one record (at most 8 manifolds), and the
// filter that decides which fixtures touch by the runner's 32-bit categories.
#include <cstring>

#include "core/system/console.h"
#include "sim/physics/physics_world.h"

namespace {

// The fixture that stands for a library fixture in the records (a chain's first edge).
b2Fixture* Representative(b2Fixture* f)
{
    // Fixtures with no data, or whose data names no representative, stand for themselves. Mapping
    // a chain's edges to one fixture lets contacts on several edges merge into one record.
    const PhysicsFixtureData* d = Physics_FixtureData(f);
    return d != nullptr && d->representative != nullptr ? d->representative : f;
}

}  // namespace

// Ordering the two addresses first makes the key the same for (a, b) and (b, a). Different pairs
// may still share a key, so Push compares the fixtures themselves before merging.
uint64_t PhysicsContactStack::Key(const b2Fixture* a, const b2Fixture* b)
{
    uint64_t x = reinterpret_cast<uintptr_t>(a), y = reinterpret_cast<uintptr_t>(b);
    if (x > y)
        std::swap(x, y);
    return x * 0x9E3779B97F4A7C15ull ^ y;
}

void PhysicsContactStack::Push(b2Contact* contact)
{
    b2Fixture* a = Representative(contact->GetFixtureA());
    b2Fixture* b = Representative(contact->GetFixtureB());
    b2WorldManifold wm;
    const b2Manifold* manifold = contact->GetManifold();
    contact->GetWorldManifold(&wm);
    const float entry[6] = {wm.normal.x, wm.normal.y, wm.points[0].x, wm.points[0].y, wm.points[1].x, wm.points[1].y};

    const uint64_t key = Key(a, b);
    size_t slot = Find(key);
    // Pop lowers count_ without touching the index, so an entry may name a record that is gone or
    // has been reused. The range test here and the pair test below reject such entries.
    if (index_[slot].record >= 0 && index_[slot].record < count_) {
        PhysicsContactRecord& r = records_[size_t(index_[slot].record)];
        if ((r.fixtureA == a && r.fixtureB == b) || (r.fixtureA == b && r.fixtureB == a)) {
            // A record with 8 manifolds is full; the ninth is dropped with a warning.
            if (r.manifoldCount > 7) {
                DebugConsole->Output("WARNING: Too many manifolds in collision\n");
                return;
            }
            r.manifolds[r.manifoldCount] = *manifold;
            std::memcpy(r.worldPoints[r.manifoldCount], entry, sizeof entry);
            r.manifoldCount++;
            return;
        }
    }
    // Resizing may move the records, so a pointer obtained from Pop must not be kept across a
    // Push.
    if (count_ == int32_t(records_.size()))
        records_.resize(records_.size() + 10);
    PhysicsContactRecord& r = records_[size_t(count_)];
    r.manifoldCount = 1;
    r.fixtureA = a;
    r.fixtureB = b;
    r.manifolds[0] = *manifold;
    std::memcpy(r.worldPoints[0], entry, sizeof entry);
    // used_ lists each occupied slot once, which lets Pop clear only those slots and not the whole
    // index.
    if (index_[slot].record < 0)
        used_.push_back(slot);
    index_[slot] = {key, count_++};
    // Find stops at an empty slot when a key is absent, so the index must not fill up. With 64
    // slots, the 33rd record doubles them to 128.
    if (size_t(count_) * 2 > index_.size())
        Grow();
}

// Linear probing: returns the slot holding the key or the first empty one after its home position.
// The mask works only while the index size is a power of two, which doubling in Grow preserves.
size_t PhysicsContactStack::Find(uint64_t key) const
{
    const size_t mask = index_.size() - 1;
    size_t slot = size_t(key ^ (key >> 29)) & mask;
    while (index_[slot].record >= 0 && index_[slot].key != key)
        slot = (slot + 1) & mask;
    return slot;
}

void PhysicsContactStack::Grow()
{
    std::vector<IndexSlot> old(index_.size() * 2);
    old.swap(index_);
    used_.clear();
    for (const IndexSlot& e : old) {
        if (e.record < 0)
            continue;
        // The mask has changed with the size, so each entry has to be placed afresh.
        const size_t slot = Find(e.key);
        index_[slot] = e;
        used_.push_back(slot);
    }
}

// Hands out the newest record first and null when none is left. The record stays in the vector, so
// its contents last until a later Push overwrites them.
PhysicsContactRecord* PhysicsContactStack::Pop()
{
    if (count_ == 0)
        return nullptr;
    PhysicsContactRecord* r = &records_[size_t(--count_)];
    if (count_ == 0) {
        for (size_t slot : used_)
            index_[slot] = {};
        used_.clear();
    }
    return r;
}

// Clears a fixture out of the pending records. Whoever pops them must expect null on either side,
// and a new fixture at the same address can't merge into an old record.
void PhysicsContactStack::RemoveFixture(const b2Fixture* fixture)
{
    for (int32_t i = 0; i < count_; ++i) {
        PhysicsContactRecord& r = records_[size_t(i)];
        if (r.fixtureA == fixture)
            r.fixtureA = nullptr;
        if (r.fixtureB == fixture)
            r.fixtureB = nullptr;
    }
}

// The library never solves sensor contacts, so they get no PostSolve and are recorded when they
// begin. Solid pairs are left to PostSolve, which avoids recording them twice.
void CRunnerContactListener::BeginContact(b2Contact* contact)
{
    if (contact->GetFixtureA()->IsSensor() || contact->GetFixtureB()->IsSensor())
        world_->contacts.Push(contact);
}

void CRunnerContactListener::PostSolve(b2Contact* contact, const b2ContactImpulse*) { world_->contacts.Push(contact); }

bool CRunnerContactFilter::ShouldCollide(b2Fixture* a, b2Fixture* b)
{
    const PhysicsFixtureData* da = Physics_FixtureData(a);
    const PhysicsFixtureData* db = Physics_FixtureData(b);
    if (da == nullptr || db == nullptr)
        return false;
    // A shared non-zero group overrides the masks: two fixtures in group 3 always touch, two in
    // group -3 never do. Otherwise each side's mask must accept the other's category.
    if (da->group == db->group && da->group != 0)
        return da->group > 0;
    return (da->mask & db->category) != 0 && (da->category & db->mask) != 0;
}
