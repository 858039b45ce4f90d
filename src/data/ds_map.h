// The map: key/value cells in hash buckets (the key hash masked by the bucket count - 1),
// each bucket a chain in insertion order. Iteration, writing and copying follow the buckets
// in order, so the hash is part of what games see. Only values may carry nested marks.
#pragma once

#include <cstdint>

#include "data/ds_sequences.h"
#include "script/value.h"

struct CDS_MapEntry {
    ScriptValue key;
    ScriptValue value;
};

class CDS_Map
{
public:
    // 256 buckets, or the given count (a count below 1 gives 256).
    explicit CDS_Map(int32_t buckets = 256);
    ~CDS_Map();
    CDS_Map(const CDS_Map&) = delete;
    CDS_Map& operator=(const CDS_Map&) = delete;

    static uint32_t KeyHash(const ScriptValue& key);

    CDS_MapEntry* Find(const ScriptValue& key) const;
    bool Exists(const ScriptValue& key) const { return Find(key) != nullptr; }
    // False, map unchanged, when the key is present.
    bool Add(const ScriptValue& key, const ScriptValue& value);
    // A string key with the text when it is not null, else the real.
    bool AddPair(const char* key, double real, const char* text);
    // AddPair, false only when memory was refused: a repeated key keeps its first value and
    // answers true.
    bool PutPair(const char* key, double real, const char* text);
    // Appends the pair without looking for an equal key (the legacy text form's reading).
    bool AppendDuplicate(const ScriptValue& key, const ScriptValue& value) { return Append(key, value, KeyHash(key)); }
    // A present entry gets the new key and value (out receives the old value); else the pair
    // is added (out receives the new value).
    void Set(const ScriptValue& key, const ScriptValue& value, ScriptValue* out);
    // True when a present entry's value was replaced; false when the pair was added.
    bool Replace(const ScriptValue& key, const ScriptValue& value);
    bool Delete(const ScriptValue& key);
    // Destroys the nested structures named by the values, then removes every entry.
    void Clear();
    // Empties this map (nested structures left alone) and copies every source entry.
    void Assign(const CDS_Map* source);

    CDS_MapEntry* FindFirst() const;
    CDS_MapEntry* FindLast() const;
    CDS_MapEntry* FindNext(const ScriptValue& key) const;
    CDS_MapEntry* FindPrevious(const ScriptValue& key) const;
    bool Empty() const { return m_count == 0; }
    int32_t Size() const { return m_count; }

    char* Write() const;
    int Read(const char* text);
    // Keys and values in iteration order.
    void Visit(DsValueVisitor visitor, void* context) const;
    // Every entry in iteration order.
    template <class F>
    void ForEach(F f) const
    {
        for (int32_t b = 0; b < m_bucketCount; ++b)
            for (Node* n = m_buckets[b].head; n != nullptr; n = n->next)
                f(n->entry);
    }
    template <class F>
    void ForEachMutable(F f)
    {
        for (int32_t b = 0; b < m_bucketCount; ++b)
            for (Node* n = m_buckets[b].head; n != nullptr; n = n->next)
                f(n->entry);
    }
    // A walk over the entries one at a time, in iteration order, for walks that cannot take a
    // callback: a cursor starts cleared; null at the end. The map must not change meanwhile.
    struct Cursor {
        int32_t bucket;
        const void* node;
    };
    const CDS_MapEntry* Next(Cursor& c) const
    {
        const Node* n = c.node ? static_cast<const Node*>(c.node)->next : nullptr;
        while (n == nullptr && c.bucket < m_bucketCount)
            n = m_buckets[c.bucket++].head;
        c.node = n;
        return n ? &n->entry : nullptr;
    }
    int32_t BucketCount() const { return m_bucketCount; }
    // Exchanges the contents of two maps (their serials stay).
    void SwapContents(CDS_Map& other);

    uint32_t serial;        // which structure a mark names (ds_tables.h)
    bool busy = false;      // being cleared or destroyed: a mark naming it is skipped

private:
    struct Node {
        Node* prev;
        Node* next;
        Node* sameHash;     // the next node with the same full hash, in insertion order
        uint32_t hash;
        CDS_MapEntry entry;
    };
    struct Bucket {
        Node* head;
        Node* tail;
    };

    Node* FindNode(const ScriptValue& key, uint32_t hash) const;
    // The node of the first entry in iteration order whose key compares equal to the key, when
    // the key's own hash chain can tell: true, with null when no entry matches. False when a
    // key of another hash might compare equal to it (only the walk can tell).
    bool OwnNode(const ScriptValue& key, Node** node) const;
    // The neighbours of a node in iteration order, or null.
    Node* After(const Node* node) const;
    Node* Before(const Node* node) const;
    // A numeric key other than a whole real (or bool) that is not -0: such keys may compare
    // equal to keys of other hashes.
    static bool LooseNumber(const ScriptValue& key);
    bool Append(const ScriptValue& key, const ScriptValue& value, uint32_t hash);
    void Unlink(Node* node);
    void RemoveAll();

    // The index by full hash: for each hash present, its first node. The nodes of one hash sit
    // in one bucket in insertion order, so the index finds the same first match as a walk of
    // the bucket's chain. Open addressing with linear probing; null when it could not be had
    // (lookups then walk the chains).
    Node* IndexFirst(uint32_t hash) const;
    void IndexAdd(Node* node);
    void IndexRemove(Node* node);
    bool IndexGrow();
    void IndexClear();
    uint32_t IndexSlot(uint32_t hash) const { return (hash * 2654435769u) >> (32 - m_indexBits); }

    Bucket* m_buckets = nullptr;
    int32_t m_bucketCount = 0;
    int32_t m_count = 0;
    int32_t m_looseNumbers = 0;   // keys for which LooseNumber holds
    Node** m_index = nullptr;
    int32_t m_indexBits = 0;
    int32_t m_indexUsed = 0;
    bool m_indexLost = false;   // an allocation failed: the chains are walked from then on
};
