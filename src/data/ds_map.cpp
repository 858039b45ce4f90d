// The map's buckets, lookup and iteration.
#include "data/ds_map.h"

#include <cmath>
#include <cstring>
#include <utility>

#include "core/digests/crc32.h"
#include "core/memory/memory.h"
#include "core/system/console.h"
#include "data/ds_tables.h"
#include "data/ds_value.h"
#include "vm/calls/builtin_table.h"
#include "vm/variables/gone_instance.h"

// Stores each key and value in a node of its own, linked into a hash bucket in insertion order;
// the buckets in sequence give the iteration order. A second table, indexed by full hash, speeds
// up lookups and can be given up when memory runs short, without changing any answer. Writers hash
// the key, look for an equal one, then overwrite it or append a node. Append, Unlink and RemoveAll
// must keep the chains, the index, the entry count and the count of loose numbers in step. The
// bucket is picked by masking with the bucket count minus 1, so only a power of two reaches every
// bucket.
CDS_Map::CDS_Map(int32_t buckets) : serial(Ds_NextSerial())
{
    if (buckets < 1)
        buckets = 256;
    // The heads and tails are not set here, so the code relies on this memory coming back zeroed,
    // as IndexGrow does for its slots.
    m_buckets = static_cast<Bucket*>(MEMORY_ALLOC(sizeof(Bucket) * size_t(buckets)));
    // A count of 0 makes every walk empty and every lookup fail, and Append then refuses new
    // entries.
    m_bucketCount = m_buckets != nullptr ? buckets : 0;
}

CDS_Map::~CDS_Map()
{
    Clear();
    IndexClear();
    MEMORY_FREE(m_buckets);
}

uint32_t CDS_Map::KeyHash(const ScriptValue& key)
{
    double number;
    switch (ValueKind(key)) {
    case VALUE_REAL: number = key.real; break;
    case VALUE_STRING: return CRC32_String(key.str != nullptr ? key.str->text : nullptr);
    case VALUE_OBJECT: {
        // An instance hashes by the id its equality goes by, so a key stays found whatever
        // became of its instance (carried, loaded, destroyed).
        int32_t id = 0;
        if (Object_InstanceId(key.obj, &id)) {
            number = double(id);
            break;
        }
        // An object without an instance id is hashed by the bits of its pointer, so it is found
        // again only through the same object.
        return CRC32_Buffer(&key.i64, sizeof key.i64);
    }
    case VALUE_ARRAY:
    case VALUE_PTR:
    case VALUE_VEC3:
    case VALUE_VEC4:
    case VALUE_VEC44:
    case VALUE_ACCESSOR: return CRC32_Buffer(&key.i64, sizeof key.i64);
    case VALUE_UNDEFINED:
    case VALUE_UNSET: return 0;
    case VALUE_INT32: number = double(key.i32); break;
    case VALUE_INT64: number = double(key.i64); break;
    case VALUE_BOOL: number = key.real; break;
    default: number = 0.0; break;   // kinds without a number hash as 0
    }
    // All numbers are hashed as the bytes of a double, so int32 5, int64 5 and real 5.0 share a
    // hash. By the same rule 0.0 and -0.0 differ, since their sign bits do, even though they
    // compare equal.
    return CRC32_Buffer(&number, sizeof number);
}

CDS_Map::Node* CDS_Map::IndexFirst(uint32_t hash) const
{
    const uint32_t mask = (1u << m_indexBits) - 1;
    // The loop ends because IndexAdd keeps at least half of the slots empty. Only hashes are
    // compared here, so the caller must still compare the keys along sameHash.
    for (uint32_t i = IndexSlot(hash);; i = (i + 1) & mask) {
        Node* n = m_index[i];
        if (n == nullptr || n->hash == hash)
            return n;
    }
}

bool CDS_Map::IndexGrow()
{
    // Starts with 16 slots and doubles each time.
    const int32_t bits = m_indexBits == 0 ? 4 : m_indexBits + 1;
    Node** old = m_index;
    const int32_t oldSize = m_indexBits == 0 ? 0 : 1 << m_indexBits;
    m_index = static_cast<Node**>(MEMORY_ALLOC(sizeof(Node*) << bits));
    if (m_index == nullptr) {
        m_index = old;
        return false;
    }
    // IndexSlot takes its shift from m_indexBits, so the new size must be in place before any node
    // is placed again.
    m_indexBits = bits;
    const uint32_t mask = (1u << bits) - 1;
    for (int32_t i = 0; i < oldSize; ++i)
        if (old[i] != nullptr) {
            // Each old slot holds the first node of a different hash, so any free slot will do,
            // and the nodes chained behind it through sameHash come along untouched.
            uint32_t j = IndexSlot(old[i]->hash);
            while (m_index[j] != nullptr)
                j = (j + 1) & mask;
            m_index[j] = old[i];
        }
    MEMORY_FREE(old);
    return true;
}

void CDS_Map::IndexClear()
{
    MEMORY_FREE(m_index);
    m_index = nullptr;
    m_indexBits = 0;
    m_indexUsed = 0;
}

void CDS_Map::IndexAdd(Node* node)
{
    node->sameHash = nullptr;
    if (m_indexLost)
        return;
    // Keeps the table at most half full: with 16 slots in use for eight hashes, the next gives 9 *
    // 2 = 18 > 16 and the table grows to 32.
    if (m_index == nullptr || int64_t(m_indexUsed + 1) * 2 > (int64_t(1) << m_indexBits)) {
        if (!IndexGrow()) {
            IndexClear();
            // An index begun later would lack the entries already in the map, so it stays off
            // until RemoveAll has emptied the map.
            m_indexLost = true;
            DebugConsole->Output("ds_map: out of memory for the look-up index of a map of %d entries; the map "
                                 "goes on without it, more slowly\n", m_count);
            return;
        }
    }
    const uint32_t mask = (1u << m_indexBits) - 1;
    uint32_t i = IndexSlot(node->hash);
    while (m_index[i] != nullptr && m_index[i]->hash != node->hash)
        i = (i + 1) & mask;
    if (m_index[i] == nullptr) {
        m_index[i] = node;
        ++m_indexUsed;
        return;
    }
    // Joining at the end keeps nodes of one hash in insertion order, which lets an index lookup
    // find the same first match as a walk of the bucket.
    Node* last = m_index[i];
    while (last->sameHash != nullptr)
        last = last->sameHash;
    last->sameHash = node;
}

void CDS_Map::IndexRemove(Node* node)
{
    if (m_index == nullptr)
        return;
    const uint32_t mask = (1u << m_indexBits) - 1;
    uint32_t i = IndexSlot(node->hash);
    while (m_index[i] != nullptr && m_index[i]->hash != node->hash)
        i = (i + 1) & mask;
    Node* first = m_index[i];
    if (first != node) {
        // The node is not the first of its hash, so it is only unhooked from the chain; the slot
        // stays as it is.
        while (first != nullptr && first->sameHash != node)
            first = first->sameHash;
        if (first != nullptr)
            first->sameHash = node->sameHash;
        return;
    }
    // The next node of the same hash takes over the slot, so the number of used slots does not
    // change.
    if (node->sameHash != nullptr) {
        m_index[i] = node->sameHash;
        return;
    }
    // Backward-shift deletion keeps every probe sequence unbroken.
    m_index[i] = nullptr;
    --m_indexUsed;
    for (uint32_t j = (i + 1) & mask; m_index[j] != nullptr; j = (j + 1) & mask) {
        const uint32_t home = IndexSlot(m_index[j]->hash);
        // Tells whether the entry's home slot lies after the gap i and up to j, going round the
        // end of the table. If so, a probe for it does not cross the gap and it stays. Otherwise
        // it must fill the gap: with i = 15 and j = 0, an entry whose home is 15 moves back to 15,
        // while one whose home is 0 stays.
        const bool between = i <= j ? (home > i && home <= j) : (home > i || home <= j);
        if (!between) {
            m_index[i] = m_index[j];
            m_index[j] = nullptr;
            i = j;
        }
    }
}

// The hash must be KeyHash of this key. Only keys with that same full hash are compared, so a key
// that is equal within the precision but hashes differently is not found.
CDS_Map::Node* CDS_Map::FindNode(const ScriptValue& key, uint32_t hash) const
{
    if (m_bucketCount == 0)
        return nullptr;
    if (m_index != nullptr) {
        for (Node* n = IndexFirst(hash); n != nullptr; n = n->sameHash)
            if (Ds_Equal(&n->entry.key, &key))
                return n;
        return nullptr;
    }
    // Without an index the bucket chain is walked; testing the hash first avoids most key
    // comparisons.
    for (Node* n = m_buckets[hash & uint32_t(m_bucketCount - 1)].head; n != nullptr; n = n->next)
        if (n->hash == hash && Ds_Equal(&n->entry.key, &key))
            return n;
    return nullptr;
}

CDS_MapEntry* CDS_Map::Find(const ScriptValue& key) const
{
    Node* n = FindNode(key, KeyHash(key));
    // The pointer goes into the node, which is not moved when the map grows, so it holds until
    // that entry is removed.
    return n != nullptr ? &n->entry : nullptr;
}

// Does not look for an equal key, so callers that want unique keys must check first. The hash
// passed in must be the key's own.
bool CDS_Map::Append(const ScriptValue& key, const ScriptValue& value, uint32_t hash)
{
    Node* node = m_bucketCount != 0 ? static_cast<Node*>(MEMORY_ALLOC(sizeof(Node))) : nullptr;
    if (node == nullptr) {
        Function_ReportRefusal();
        return false;
    }
    node->hash = hash;
    // Ds_CopyInto writes over an existing cell, so the fresh memory is first made a valid value.
    SetUndefined(node->entry.key);
    SetUndefined(node->entry.value);
    Ds_CopyInto(node->entry.key, key);
    Ds_CopyInto(node->entry.value, value);
    Bucket& bucket = m_buckets[hash & uint32_t(m_bucketCount - 1)];
    // Joining at the tail is what makes a chain follow insertion order.
    node->prev = bucket.tail;
    node->next = nullptr;
    if (bucket.tail != nullptr)
        bucket.tail->next = node;
    else
        bucket.head = node;
    bucket.tail = node;
    ++m_count;
    m_looseNumbers += LooseNumber(key) ? 1 : 0;
    IndexAdd(node);
    return true;
}

// Hashes the key once for both the search and the append. False can also mean that the node could
// not be allocated.
bool CDS_Map::Add(const ScriptValue& key, const ScriptValue& value)
{
    const uint32_t hash = KeyHash(key);
    if (FindNode(key, hash) != nullptr)
        return false;
    return Append(key, value, hash);
}

bool CDS_Map::AddPair(const char* key, double real, const char* text)
{
    ScriptValue k, v;
    InitValueString(&k, key);
    if (text != nullptr)
        InitValueString(&v, text);
    else
        SetReal(v, real);
    const bool added = Add(k, v);
    // The map holds its own copies by now, so the temporary key and value are released whether or
    // not the pair was added.
    ReleaseValue(k);
    ReleaseValue(v);
    return added;
}

bool CDS_Map::PutPair(const char* key, double real, const char* text)
{
    if (AddPair(key, real, text))
        return true;
    ScriptValue k;
    InitValueString(&k, key);
    // AddPair returns false both for a repeated key and for refused memory; looking the key up
    // tells the two apart.
    const bool present = Exists(k);
    ReleaseValue(k);
    return present;
}

void CDS_Map::Set(const ScriptValue& key, const ScriptValue& value, ScriptValue* out)
{
    const uint32_t hash = KeyHash(key);
    Node* n = FindNode(key, hash);
    if (n == nullptr) {
        if (out != nullptr)
            Ds_CopyOutAsStored(out, value);
        Append(key, value, hash);
        return;
    }
    if (out != nullptr)
        Ds_CopyOutAsStored(out, n->entry.value);
    // The key keeps hashing alike: it compared equal and had the same hash.
    m_looseNumbers += (LooseNumber(key) ? 1 : 0) - (LooseNumber(n->entry.key) ? 1 : 0);
    // The loose count above reads the old key, so it has to be updated before this. Storing real
    // 5.0 over int32 5 finds the same node and lowers that count by one.
    Ds_CopyInto(n->entry.key, key);
    Ds_CopyInto(n->entry.value, value);
}

bool CDS_Map::Replace(const ScriptValue& key, const ScriptValue& value)
{
    const uint32_t hash = KeyHash(key);
    Node* n = FindNode(key, hash);
    if (n == nullptr) {
        Append(key, value, hash);
        return false;
    }
    // Only the value changes; unlike Set, the stored key keeps its original kind.
    Ds_CopyInto(n->entry.value, value);
    return true;
}

void CDS_Map::Unlink(Node* node)
{
    // The index must let go of the node while its hash and sameHash link can still be read.
    IndexRemove(node);
    Bucket& bucket = m_buckets[node->hash & uint32_t(m_bucketCount - 1)];
    if (node->prev != nullptr)
        node->prev->next = node->next;
    else
        bucket.head = node->next;
    if (node->next != nullptr)
        node->next->prev = node->prev;
    else
        bucket.tail = node->prev;
    // LooseNumber looks at the key, so the count is corrected before the key is released.
    m_looseNumbers -= LooseNumber(node->entry.key) ? 1 : 0;
    Ds_Release(node->entry.key);
    Ds_Release(node->entry.value);
    MEMORY_FREE(node);
    --m_count;
}

bool CDS_Map::Delete(const ScriptValue& key)
{
    Node* n = FindNode(key, KeyHash(key));
    if (n == nullptr)
        return false;
    Unlink(n);
    return true;
}

void CDS_Map::RemoveAll()
{
    for (int32_t b = m_bucketCount - 1; b >= 0; --b) {
        Node* n = m_buckets[b].head;
        while (n != nullptr) {
            // Read before the node is freed, since the link goes with it.
            Node* next = n->next;
            Ds_Release(n->entry.key);
            Ds_Release(n->entry.value);
            MEMORY_FREE(n);
            n = next;
        }
        m_buckets[b].head = m_buckets[b].tail = nullptr;
    }
    m_count = 0;
    m_looseNumbers = 0;
    IndexClear();
    // With no entries left, a new index can be complete again, so the next Append may try to build
    // one.
    m_indexLost = false;
}

void CDS_Map::Clear()
{
    DsMutexHold hold;
    // The marks sit in the values, so the nested structures are destroyed before RemoveAll
    // releases them.
    Ds_DestroyNestedOf(this);
    RemoveAll();
}

void CDS_Map::Assign(const CDS_Map* source)
{
    // A null source leaves this map as it is, whereas CDS_List::Assign empties the list.
    if (source == this || source == nullptr)
        return;
    RemoveAll();
    // This map keeps its own bucket count, so its order can differ from the source's. Hashes 0x105
    // and 0x006 fall in buckets 5 and 6 of 256, but in 261 and 6 of 512, which swaps them.
    source->ForEach([this](const CDS_MapEntry& e) { Append(e.key, e.value, KeyHash(e.key)); });
}

// First means the head of the lowest bucket in use, which need not be the entry added first.
CDS_MapEntry* CDS_Map::FindFirst() const
{
    for (int32_t b = 0; b < m_bucketCount; ++b)
        if (m_buckets[b].head != nullptr)
            return &m_buckets[b].head->entry;
    return nullptr;
}

CDS_MapEntry* CDS_Map::FindLast() const
{
    for (int32_t b = m_bucketCount - 1; b >= 0; --b)
        if (m_buckets[b].tail != nullptr)
            return &m_buckets[b].tail->entry;
    return nullptr;
}

bool CDS_Map::LooseNumber(const ScriptValue& key)
{
    switch (ValueKind(key)) {
    case VALUE_REAL:
    case VALUE_BOOL:
        // Any set sign bit counts, so every negative real is loose, not only -0: 3.0 is not loose,
        // while -3.0, 2.5 and infinity are.
        return !std::isfinite(key.real) || std::trunc(key.real) != key.real || std::signbit(key.real);
    case VALUE_INT32:
    case VALUE_INT64:
        // Integer kinds count as loose whatever their value, so a single one in the map sends
        // FindNext and FindPrevious to the full walk for real keys.
        return true;
    default:
        return false;
    }
}

// Texts, arrays, pointers, objects and undefined compare equal only to keys of their own kind
// that hash alike. A whole real compares equal, under a precision below 1, only to a key of the same
// value, when every numeric key of the map is a whole real: all of them hash alike. The nodes
// of one hash share a bucket in insertion order, so the first match of the chain is the first
// of the iteration order.
bool CDS_Map::OwnNode(const ScriptValue& key, Node** node) const
{
    switch (ValueKind(key)) {
    case VALUE_STRING:
    case VALUE_ARRAY:
    case VALUE_PTR:
    case VALUE_OBJECT:
    case VALUE_UNDEFINED:
        break;
    case VALUE_REAL:
    case VALUE_BOOL:
        // From a precision of 1 upwards, neighbouring whole numbers such as 3 and 4 could compare
        // equal despite different hashes, and one hash chain could not settle the match.
        if (LooseNumber(key) || m_looseNumbers > 0 || !(DsPrecision < 1.0))
            return false;
        break;
    default:
        return false;
    }
    *node = FindNode(key, KeyHash(key));
    return true;
}

CDS_Map::Node* CDS_Map::After(const Node* node) const
{
    if (node->next != nullptr)
        return node->next;
    // The bucket is worked out again from the hash, since the node does not store it. With 256
    // buckets, hash 0x1FE lies in bucket 254, so only bucket 255 is left to try.
    for (int32_t b = int32_t(node->hash & uint32_t(m_bucketCount - 1)) + 1; b < m_bucketCount; ++b)
        if (m_buckets[b].head != nullptr)
            return m_buckets[b].head;
    return nullptr;
}

CDS_Map::Node* CDS_Map::Before(const Node* node) const
{
    if (node->prev != nullptr)
        return node->prev;
    // Goes down through the buckets and takes the tail, the last entry of a bucket in iteration
    // order.
    for (int32_t b = int32_t(node->hash & uint32_t(m_bucketCount - 1)) - 1; b >= 0; --b)
        if (m_buckets[b].tail != nullptr)
            return m_buckets[b].tail;
    return nullptr;
}

// Both answer as the walk of the iteration order does; a key whose own node tells where the
// walk would stop is answered from there, in one step.
CDS_MapEntry* CDS_Map::FindNext(const ScriptValue& key) const
{
    Node* own = nullptr;
    if (OwnNode(key, &own)) {
        // A null own node here means that no key matches, so the answer is null without a walk.
        Node* next = own != nullptr ? After(own) : nullptr;
        return next != nullptr ? &next->entry : nullptr;
    }
    bool found = false;
    for (int32_t b = 0; b < m_bucketCount; ++b)
        for (Node* n = m_buckets[b].head; n != nullptr; n = n->next) {
            // Tested before the comparison, so the entry right after the first match is returned,
            // even when it lies in a later bucket.
            if (found)
                return &n->entry;
            if (Ds_Equal(&key, &n->entry.key))
                found = true;
        }
    return nullptr;
}

CDS_MapEntry* CDS_Map::FindPrevious(const ScriptValue& key) const
{
    Node* own = nullptr;
    if (OwnNode(key, &own)) {
        Node* previous = own != nullptr ? Before(own) : nullptr;
        return previous != nullptr ? &previous->entry : nullptr;
    }
    CDS_MapEntry* previous = nullptr;
    for (int32_t b = 0; b < m_bucketCount; ++b)
        for (Node* n = m_buckets[b].head; n != nullptr; n = n->next) {
            // When the first entry matches, previous is still null, which is the right answer for
            // an entry with nothing before it.
            if (Ds_Equal(&key, &n->entry.key))
                return previous;
            previous = &n->entry;
        }
    return nullptr;
}

void CDS_Map::Visit(DsValueVisitor visitor, void* context) const
{
    ForEach([&](const CDS_MapEntry& e) {
        // The visitor is called twice per entry, with the key and then its value.
        visitor(context, &e.key);
        visitor(context, &e.value);
    });
}

void CDS_Map::SwapContents(CDS_Map& other)
{
    // These members describe one another and must be exchanged together: the index points at nodes
    // in the buckets, and its bit count fits only its own table. The serial and busy stay, so
    // marks go on naming the same map object.
    std::swap(m_buckets, other.m_buckets);
    std::swap(m_bucketCount, other.m_bucketCount);
    std::swap(m_count, other.m_count);
    std::swap(m_looseNumbers, other.m_looseNumbers);
    std::swap(m_index, other.m_index);
    std::swap(m_indexBits, other.m_indexBits);
    std::swap(m_indexUsed, other.m_indexUsed);
    std::swap(m_indexLost, other.m_indexLost);
}
